// The built zenowa.exe started twice on a sandbox shop: the second copy ends
// at once without a message or a window, and the first goes on untouched.
#include "support/shop_install.h"

#include "common/handles.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using unique_process = unique_handle<HANDLE, &CloseHandle>;

// zenowa.exe beside this test or one folder up (the build folder).
std::wstring zenowa_exe() {
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    namespace fs = std::filesystem;
    for (fs::path dir = fs::path(self).parent_path(); dir.has_relative_path();
         dir = dir.parent_path())
        if (fs::exists(dir / L"zenowa.exe"))
            return (dir / L"zenowa.exe").wstring();
    return L"";
}

// A started copy; one still running when the test leaves is ended, so that
// it does not hold the instance mutex for the tests after this one.
struct Started {
    Started() = default;
    Started(Started&&) = default;
    Started& operator=(Started&&) = default;
    ~Started() {
        if (process && WaitForSingleObject(process.get(), 0) == WAIT_TIMEOUT)
            TerminateProcess(process.get(), 99);
    }
    unique_process process;
    DWORD id = 0;
};

Started start(const std::wstring& exe) {
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    std::wstring command = L"\"" + exe + L"\"";
    if (!CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &si, &pi))
        return {};
    CloseHandle(pi.hThread);
    Started started;
    started.process.reset(pi.hProcess);
    started.id = pi.dwProcessId;
    return started;
}

// The visible top-level windows of a process.
std::vector<HWND> windows_of(DWORD process_id) {
    struct Search {
        DWORD id;
        std::vector<HWND> found;
    } search{process_id, {}};
    EnumWindows(
        [](HWND hwnd, LPARAM p) {
            auto* s = reinterpret_cast<Search*>(p);
            DWORD owner = 0;
            GetWindowThreadProcessId(hwnd, &owner);
            if (owner == s->id && IsWindowVisible(hwnd))
                s->found.push_back(hwnd);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND wait_for_window(const Started& p, DWORD timeout_ms) {
    for (DWORD start = GetTickCount(); GetTickCount() - start < timeout_ms; Sleep(100)) {
        for (HWND hwnd : windows_of(p.id)) {
            wchar_t caption[32] = {};
            GetWindowTextW(hwnd, caption, 32);
            wchar_t window_class[64] = {};
            GetClassNameW(hwnd, window_class, 64);
            if (std::wstring(caption) == L"ゼノワ" && std::wstring(window_class) != L"#32770")
                return hwnd;
        }
        if (WaitForSingleObject(p.process.get(), 0) == WAIT_OBJECT_0)
            return nullptr;
    }
    return nullptr;
}

DWORD exit_code(const Started& p) {
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(p.process.get(), &code);
    return code;
}

TEST(SingleInstance, SecondCopyEndsSilentlyAndTheFirstGoesOn) {
    const std::wstring exe = zenowa_exe();
    ASSERT_FALSE(exe.empty()) << "zenowa.exe is built beside the tests";
    ShopInstall shop;
    shop.add_shop_row(L"'2026/12/12'", L"1", L"2");

    Started first = start(exe);
    ASSERT_TRUE(first.process);
    const HWND window = wait_for_window(first, 60000);
    ASSERT_TRUE(window) << "the first copy shows its window";

    Started second = start(exe);
    ASSERT_TRUE(second.process);
    bool second_showed_something = false;
    for (DWORD start = GetTickCount();
         WaitForSingleObject(second.process.get(), 100) == WAIT_TIMEOUT &&
         GetTickCount() - start < 60000;)
        second_showed_something |= !windows_of(second.id).empty();
    EXPECT_EQ(exit_code(second), 0u);
    EXPECT_FALSE(second_showed_something);

    EXPECT_EQ(WaitForSingleObject(first.process.get(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_TRUE(IsWindowEnabled(window));

    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(WaitForSingleObject(first.process.get(), 60000), static_cast<DWORD>(WAIT_OBJECT_0));
    EXPECT_EQ(exit_code(first), 0u);
}

} // namespace
