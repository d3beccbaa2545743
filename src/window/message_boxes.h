#pragma once
// The operator through message boxes under "ゼノワ": what the restore has,
// and what the window adds its working state to for a run.
#include "flows/operator.h"

#include <string>

class Message_Boxes : public Operator {
  public:
    bool Confirm(const std::wstring& question) override;
    void Notice(const std::wstring& text) override;
    void Report(const std::wstring& text, Severity severity) override;
    // Without a window there is nothing to hold: the end of the program
    // meanwhile leaves a transaction to the server to roll back.
    void Working(bool) override {}
};
