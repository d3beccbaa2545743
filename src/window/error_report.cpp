#include "window/error_report.h"

#include "win32/work.h"
#include "win32/taskbar.h"
#include "win32/system.h"
#include "window/layout.h"

#include <windows.h>

#include <new>

namespace {

constexpr long kErrOutOfMemory = 7;
constexpr long kErrInternal = 51;

} // namespace

void Report_Error(const AppError& error) {
    // A run or a restore still working keeps the connection to itself: it is
    // cancelled, and its transaction has rolled back, before the report
    // shows. One held waiting for this thread commits nothing; the end of the
    // program drops its connection, and the server rolls back.
    Cancel_Work();
    Show_Progress(TaskbarState::Error);
    Show_Message(L"エラーが発生したため終了します。\r\n\r\nエラー番号: " +
                     std::to_wstring(error.number()) + L"\r\n" + error.description(),
                 kFormCaption, MB_OK | MB_ICONERROR);
}

AppError Current_Error() {
    try {
        throw;
    } catch (const AppError& e) {
        return e;
    } catch (const std::bad_alloc&) {
        return AppError(kErrOutOfMemory, L"メモリが不足しています。");
    } catch (const std::exception& e) {
        return AppError(kErrInternal, L"内部エラーです。(" + From_Ansi(e.what()) + L")");
    } catch (...) {
        return AppError(kErrInternal, L"内部エラーです。");
    }
}

void End_On_Error() {
    Report_Error(Current_Error());
    ExitProcess(1);
}
