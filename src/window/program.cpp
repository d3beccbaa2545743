#include "window/program.h"

#include "win32/taskbar.h"
#include "window/error_report.h"
#include "window/frm_zeik.h"

#include <windows.h>

#include <cwctype>
#include <string>

int Run_Program(bool restore) {
    // The taskbar button's progress needs COM on the window's thread.
    Com_Thread com;
    try {
        frm_ZEIK form;
        if (!form.Form_Load())
            return 0;
        if (restore)
            return form.Restore_From_Backups();
        form.Show();
        MSG msg{};
        while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        return static_cast<int>(msg.wParam);
    } catch (...) {
        // Start-up failed: the window goes without being shown or unloaded.
        Report_Error(Current_Error());
        return 1;
    }
}

bool Restore_Requested(const wchar_t* arguments) {
    std::wstring word;
    for (const wchar_t* c = arguments;; ++c) {
        if (*c && !std::iswspace(*c)) {
            word += static_cast<wchar_t>(std::towlower(*c));
            continue;
        }
        if (word == L"/restore" || word == L"-restore")
            return true;
        if (!*c)
            return false;
        word.clear();
    }
}
