#include "command/command_report.h"

#include "basics/text.h"

namespace {

// One line each, whatever the text holds, a CR LF as one space: the /out
// file's lines have always read so (the record's lines, with One_Line alone,
// have two).
std::wstring one_line(const std::wstring& text) {
    return One_Line(Replace_All(text, L"\r\n", L" "));
}

} // namespace

bool Command_Report::Open(const std::wstring& out) {
    to_file_ = !out.empty();
    return !to_file_ || file_.create(out);
}

void Command_Report::Text(const std::wstring& text) {
    Write_Standard_Output(text + L"\r\n\r\n");
    texts_.push_back(one_line(text));
}

void Command_Report::Value(const std::wstring& key, const std::wstring& value) {
    values_.emplace_back(key, one_line(value));
}

int Command_Report::Finish(int exit_code) {
    std::wstring message;
    for (const std::wstring& text : texts_)
        message += (message.empty() ? L"" : L" / ") + text;
    std::wstring lines;
    for (const auto& [key, value] : values_)
        lines += key + L"=" + value + L"\r\n";
    lines += L"message=" + message + L"\r\nexit_code=" + std::to_wstring(exit_code) + L"\r\n";
    Write_Standard_Output(lines);
    if (to_file_ && !file_.write(To_Utf8(lines)))
        Write_Standard_Output(L"結果をファイルに書き込めませんでした\r\n");
    return exit_code;
}

bool Unattended_Operator::Confirm(const std::wstring& question) {
    report_.Text(question + L"\r\n→ はい（コマンドラインで指定されたため）");
    return true;
}
