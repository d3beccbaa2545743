#pragma once
// A connection that remembers the text of every statement it is given,
// before the sandbox adaptation, and then sends it as usual.
#include "database/connection.h"

#include <string>
#include <vector>

class RecordingConnection : public Connection {
  public:
    std::wstring Statement_Text(const std::wstring& sql) override {
        sent.push_back(sql);
        return Connection::Statement_Text(sql);
    }
    std::vector<std::wstring> sent;
};
