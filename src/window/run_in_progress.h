#pragma once
// The guard of a run or a restore: marks the work as in progress and tells
// Windows why the session must not end meanwhile; both go when the work ends,
// however it ends.
#include "window/frm_zeik.h"

class frm_ZEIK::RunInProgress {
  public:
    explicit RunInProgress(frm_ZEIK& form) : form_(form) {
        form_.running_ = true;
        ShutdownBlockReasonCreate(form_.hwnd_, L"処理中です");
    }
    ~RunInProgress() {
        ShutdownBlockReasonDestroy(form_.hwnd_);
        form_.running_ = false;
    }
    RunInProgress(const RunInProgress&) = delete;
    RunInProgress& operator=(const RunInProgress&) = delete;

  private:
    frm_ZEIK& form_;
};
