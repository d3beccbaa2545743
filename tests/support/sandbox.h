#pragma once
// A sandbox of SQLite files for tests that go through the real ODBC driver:
// <path>/<server>/<db>.sqlite, made and inspected with the SQLite3 driver
// directly (not through the code under test).
//
//   SandboxDir sb;                       // ZENOWA_SANDBOX = sb.path() meanwhile
//   sb.add_master(L"SV01");              // logins with the built-in login
//   sb.run(L"SV01", L"mstori", L"CREATE TABLE t(a); INSERT INTO t VALUES (1);");
//   EXPECT_EQ(sb.rows(L"SV01", L"mstori", L"SELECT a FROM t"), Rows{L"1"});
#include "support/test_support.h"

#include <string>
#include <vector>

using Rows = std::vector<std::wstring>;

// The main connection of the tool (MSKYAK with the built-in login) on the
// server that add_main_server prepares.
constexpr const wchar_t* kMainConnection =
    L"Provider=SQLOLEDB;server=SV01;uid=KNGJ-EVE-TUFRBA;pwd=HVD629;database=MSKYAK";

class SandboxDir {
  public:
    // A fresh, empty folder under the Unix /tmp (which both Wine's file
    // functions and the native driver reach by the same name), set as
    // ZENOWA_SANDBOX for the life of the object and removed afterwards.
    SandboxDir();
    ~SandboxDir();
    SandboxDir(const SandboxDir&) = delete;
    SandboxDir& operator=(const SandboxDir&) = delete;

    const std::wstring& path() const { return path_; }
    // <path>/<server>/<db>.sqlite; db is taken as given (use lower case).
    std::wstring file(const std::wstring& server, const std::wstring& db) const;

    // Runs statements separated by ";" on the file, creating it (and its
    // server folder) when missing. Fails the test with the driver's message.
    void run(const std::wstring& server, const std::wstring& db, const std::wstring& sql);
    // Every row of a query: fields joined by "|", a null as "<null>".
    Rows rows(const std::wstring& server, const std::wstring& db, const std::wstring& sql);
    // master.sqlite with logins (the built-in login) and server_info.
    void add_master(const std::wstring& server);
    // add_master and an mskyak.sqlite, so that kMainConnection opens.
    void add_main_server(const std::wstring& server = L"SV01");

  private:
    std::wstring path_;
    ScopedEnv env_;
};
