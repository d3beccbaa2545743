#include "window/error_report.h"

#include "common/globals.h"
#include "common/platform.h"
#include "window/layout.h"

#include <windows.h>

#include <new>

namespace {

constexpr long kErrOutOfMemory = 7;
constexpr long kErrInternal = 51;

} // namespace

void Report_Error(const AppError& error) {
    if (G_CN && G_CN->In_Transaction()) {
        try {
            G_CN->RollbackTrans();
        } catch (const AppError&) {
            // The server drops the transaction with the connection anyway.
        }
    }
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
