#include "jobs/run_record.h"

#include "common/handles.h"
#include "common/platform.h"

#include <windows.h>

#include <lmcons.h>

#include <cwchar>

namespace {

constexpr const wchar_t* kLogName = L"\\ZENOWA.LOG";

std::wstring short_name(MasterTable table) {
    const std::wstring name = Table_Name(table);
    return name.substr(name.rfind(L'.') + 1);
}

std::wstring one_line(std::wstring text) {
    for (wchar_t& c : text)
        if (c == L'\r' || c == L'\n' || c == L'\t')
            c = L' ';
    return text;
}

} // namespace

RunRecord Begin_Record(int16_t shop, std::wstring what) {
    RunRecord record;
    SYSTEMTIME t{};
    GetLocalTime(&t);
    wchar_t started[32];
    std::swprintf(started, 32, L"%04u/%02u/%02u %02u:%02u:%02u", t.wYear, t.wMonth, t.wDay, t.wHour,
                  t.wMinute, t.wSecond);
    record.started = started;
    wchar_t computer[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    if (GetComputerNameW(computer, &size))
        record.computer = computer;
    wchar_t user[UNLEN + 1] = {};
    size = UNLEN + 1;
    if (GetUserNameW(user, &size))
        record.user = user;
    record.shop = shop;
    record.what = std::move(what);
    return record;
}

std::wstring Record_Line(const RunRecord& r) {
    std::wstring line = r.started + L" " + r.what + L" 店舗=" + std::to_wstring(r.shop) +
                        L" コンピューター=" + r.computer + L" ユーザー=" + r.user;
    for (const TableRecord& t : r.tables)
        line +=
            L" " + short_name(t.table) + L"=" + std::to_wstring(t.rows) + L"件(" + t.note + L")";
    if (r.error)
        line += L" エラー " + std::to_wstring(r.error->number()) + L": " +
                one_line(r.error->description());
    else
        line += L" 完了";
    return line;
}

void Append_Record(const std::wstring& folder, const RunRecord& record) noexcept {
    try {
        const std::string bytes = To_Ansi(Record_Line(record) + L"\r\n");
        // FILE_APPEND_DATA alone: every write goes to the end, whoever else
        // appends meanwhile, and nothing before it can be overwritten.
        unique_hfile file(CreateFileW((folder + kLogName).c_str(), FILE_APPEND_DATA,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file)
            return;
        DWORD written = 0;
        WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    } catch (...) {
        // The record never fails what it records.
    }
}

std::wstring Last_Run_Line(const std::wstring& folder) {
    unique_hfile file(CreateFileW((folder + kLogName).c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file)
        return L"";
    std::string bytes;
    char buffer[64 * 1024];
    for (DWORD got = 0; ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr) && got;)
        bytes.append(buffer, got);
    // A run's line: its start time, then the word.
    const std::wstring marker = std::wstring(L" ") + kRunWord + L" ";
    constexpr size_t kTimeChars = 19;
    std::wstring last;
    for (size_t start = 0; start < bytes.size();) {
        size_t end = bytes.find("\r\n", start);
        if (end == std::string::npos)
            end = bytes.size();
        std::wstring line = From_Ansi(bytes.substr(start, end - start));
        if (line.compare(kTimeChars, marker.size(), marker) == 0)
            last = std::move(line);
        start = end + 2;
    }
    return last;
}
