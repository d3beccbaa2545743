#pragma once
// The built zenowa.exe as a separate process, driven as an operator drives
// it: its window found, its buttons clicked, its message boxes read and
// answered, its end awaited.
#include "win32/handles.h"

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

// zenowa.exe beside the running test or in a folder above it (the build
// folder); empty when it is not built.
std::wstring Zenowa_Exe();

class Program {
  public:
    // Starts the exe with the arguments, its standard output and error given
    // output when that is not null; started() tells whether that worked.
    explicit Program(const std::wstring& exe, const std::wstring& arguments = {},
                     HANDLE output = nullptr);
    // A copy still running when the test leaves is ended, so that it holds
    // neither the instance mutex nor a database for the tests after it.
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    bool started() const { return static_cast<bool>(process_); }
    DWORD id() const { return id_; }
    HANDLE handle() const { return process_.get(); }
    // Visible top-level windows of the process.
    std::vector<HWND> windows() const;
    // The main window (caption "ゼノワ", not a message box), or null when
    // none showed within the time or the process ended.
    HWND wait_for_main_window(DWORD timeout_ms) const;
    // The message box on show, or null when none showed within the time.
    HWND wait_for_message_box(DWORD timeout_ms) const;
    // True when the process ended within the time.
    bool wait_for_end(DWORD timeout_ms) const;
    DWORD exit_code() const;
    void kill();

  private:
    unique_hkernel process_;
    DWORD id_ = 0;
};

// The exe started as Program does, tried again (up to three times, half a
// second apart) when Wine fails to start it; started() tells the outcome.
std::unique_ptr<Program> Start_Program(const std::wstring& exe, const std::wstring& arguments = {},
                                       HANDLE output = nullptr);

// zenowa.exe with switches of the command line, as a desk's script starts
// it: its standard output read through a pipe until it ended.
struct Unattended {
    bool ended = false;
    DWORD exit_code = STILL_ACTIVE;
    std::wstring output;        // standard output, read in the ANSI code page
    bool showed_window = false; // a visible window or message box at any moment
};
Unattended Run_Unattended(const std::wstring& arguments, DWORD timeout_ms = 120000);

// The text a message box shows.
std::wstring Message_Text(HWND box);
// Presses the button with the given id (IDOK, IDYES, IDNO) of a message box.
void Press(HWND box, int button_id);
// A click on a button or check box of the main window, returning once the
// program has handled it (an operator's clicks come one after the other: a
// click that arrives while a handler runs is not taken).
void Click(HWND control);
// A click not awaited, for a button whose handler waits in a message box.
void Click_Later(HWND control);
