#include "support/program_driver.h"

#include <cstdio>
#include <filesystem>

namespace {

std::wstring class_of(HWND hwnd) {
    wchar_t name[64] = {};
    GetClassNameW(hwnd, name, 64);
    return name;
}

std::wstring text_of(HWND hwnd) {
    wchar_t text[1024] = {};
    GetWindowTextW(hwnd, text, 1024);
    return text;
}

struct WindowSearch {
    DWORD id;
    std::vector<HWND> found;
};

BOOL CALLBACK note_visible_window_of(HWND hwnd, LPARAM p) {
    auto* s = reinterpret_cast<WindowSearch*>(p);
    DWORD owner = 0;
    GetWindowThreadProcessId(hwnd, &owner);
    if (owner == s->id && IsWindowVisible(hwnd))
        s->found.push_back(hwnd);
    return TRUE;
}

// The longest static text of a message box is its message (the icon is a
// static without text).
BOOL CALLBACK note_longest_static(HWND child, LPARAM p) {
    auto* longest = reinterpret_cast<std::wstring*>(p);
    if (class_of(child) == L"Static") {
        const std::wstring text = text_of(child);
        if (text.size() > longest->size())
            *longest = text;
    }
    return TRUE;
}

} // namespace

std::wstring Zenowa_Exe() {
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    namespace fs = std::filesystem;
    for (fs::path dir = fs::path(self).parent_path(); dir.has_relative_path();
         dir = dir.parent_path())
        if (fs::exists(dir / L"zenowa.exe"))
            return (dir / L"zenowa.exe").wstring();
    return L"";
}

Program::Program(const std::wstring& exe, const std::wstring& arguments, HANDLE output) {
    STARTUPINFOW si{};
    si.cb = sizeof si;
    if (output) {
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdOutput = si.hStdError = output;
    }
    PROCESS_INFORMATION pi{};
    std::wstring command = L"\"" + exe + L"\"" + (arguments.empty() ? L"" : L" " + arguments);
    if (!CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, output != nullptr, 0,
                        nullptr, nullptr, &si, &pi))
        return;
    CloseHandle(pi.hThread);
    process_.reset(pi.hProcess);
    id_ = pi.dwProcessId;
}

Program::~Program() {
    if (process_ && WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT)
        kill();
}

void Program::kill() {
    TerminateProcess(process_.get(), 99);
    WaitForSingleObject(process_.get(), 10000);
}

std::vector<HWND> Program::windows() const {
    WindowSearch search{id_, {}};
    EnumWindows(note_visible_window_of, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND Program::wait_for_main_window(DWORD timeout_ms) const {
    for (DWORD start = GetTickCount(); GetTickCount() - start < timeout_ms; Sleep(100)) {
        for (HWND hwnd : windows())
            if (text_of(hwnd) == L"ゼノワ" && class_of(hwnd) != L"#32770")
                return hwnd;
        if (WaitForSingleObject(process_.get(), 0) == WAIT_OBJECT_0)
            return nullptr;
    }
    return nullptr;
}

HWND Program::wait_for_message_box(DWORD timeout_ms) const {
    for (DWORD start = GetTickCount(); GetTickCount() - start < timeout_ms; Sleep(100)) {
        for (HWND hwnd : windows())
            if (class_of(hwnd) == L"#32770")
                return hwnd;
        if (WaitForSingleObject(process_.get(), 0) == WAIT_OBJECT_0)
            return nullptr;
    }
    return nullptr;
}

bool Program::wait_for_end(DWORD timeout_ms) const {
    return WaitForSingleObject(process_.get(), timeout_ms) == WAIT_OBJECT_0;
}

DWORD Program::exit_code() const {
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(process_.get(), &code);
    return code;
}

std::unique_ptr<Program> Start_Program(const std::wstring& exe, const std::wstring& arguments,
                                       HANDLE output) {
    // Wine now and then fails to start a process just after another one was
    // ended (seen once in some 140 starts of the kill sweep): tried again,
    // and said so.
    for (int attempt = 1;; ++attempt) {
        auto program = std::make_unique<Program>(exe, arguments, output);
        if (program->started() || attempt == 3)
            return program;
        std::printf("%ls did not start (error %lu); trying again\n", exe.c_str(), GetLastError());
        Sleep(500);
    }
}

Unattended Run_Unattended(const std::wstring& arguments, DWORD timeout_ms) {
    Unattended result;
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE read_end = nullptr, write_end = nullptr;
    if (!CreatePipe(&read_end, &write_end, &inherited, 0)) {
        result.output = L"(no pipe for the output: error " + std::to_wstring(GetLastError()) + L")";
        return result;
    }
    const unique_hkernel reading(read_end);
    SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
    // What the pipe holds now, never waiting for its end: a process that Wine
    // starts on the program's behalf (a service) may inherit the write end
    // and keep it open long after the program has ended.
    std::string bytes;
    const auto read_waiting = [&] {
        DWORD waiting = 0;
        if (!PeekNamedPipe(read_end, nullptr, 0, nullptr, &waiting, nullptr) || !waiting)
            return false;
        std::string chunk(waiting, '\0');
        DWORD got = 0;
        if (ReadFile(read_end, chunk.data(), waiting, &got, nullptr))
            bytes.append(chunk.data(), got);
        return true;
    };
    {
        unique_hkernel writing(write_end);
        const std::wstring exe = Zenowa_Exe();
        const auto program = Start_Program(exe, arguments, write_end);
        if (!program->started()) {
            // Said in the output, which every failing check prints.
            result.output =
                L"(\"" + exe + L"\" did not start: error " + std::to_wstring(GetLastError()) + L")";
            return result;
        }
        writing.reset();
        for (DWORD start = GetTickCount(); GetTickCount() - start < timeout_ms;) {
            result.showed_window |= !program->windows().empty();
            if (read_waiting())
                continue;
            if (program->wait_for_end(50)) {
                result.ended = true;
                break;
            }
        }
        result.exit_code = program->exit_code();
    }
    while (read_waiting()) {
    }
    const int n =
        MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    result.output.resize(static_cast<size_t>(n));
    MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()),
                        result.output.data(), n);
    return result;
}

std::wstring Message_Text(HWND box) {
    std::wstring longest;
    EnumChildWindows(box, note_longest_static, reinterpret_cast<LPARAM>(&longest));
    return longest;
}

void Press(HWND box, int button_id) {
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(button_id, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(box, button_id)));
}

void Click(HWND control) {
    SendMessageTimeoutW(control, BM_CLICK, 0, 0, SMTO_NORMAL, 30000, nullptr);
}

void Click_Later(HWND control) {
    PostMessageW(control, BM_CLICK, 0, 0);
}
