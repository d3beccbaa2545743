#include "window/error_report.h"

#include "host/globals.h"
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
    // cancelled and has rolled back before anything here touches it. One
    // held waiting for this thread commits nothing; the end of the program
    // drops its connection, and the server rolls back.
    if (Cancel_Work() && G_CN && G_CN->In_Transaction()) {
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

std::wstring Lost_Commit_Text(const RunRecord& record) {
    std::wstring text = L"処理の最後にサーバーとの接続が切れました。\r\n";
    switch (record.outcome) {
    case Outcome::FoundIn:
        text += L"データベースを読み直し、変更が反映されていることを確認しました。";
        for (const TableRecord& t : record.tables)
            text += L"\r\n" + std::wstring(Table_Name(t.table)) + L"：" + std::to_wstring(t.rows) +
                    L"件";
        break;
    case Outcome::FoundOut:
        text +=
            L"データベースを読み直したところ、変更は反映されていません。データは変更前のままです。";
        break;
    default:
        text += L"変更が反映されたかどうか確認できませんでした。\r\n"
                L"確かめるには zenowa.exe /restore を起動してください。確認の画面に、元に戻す"
                L"変更と行の数が表示されます（「いいえ」を選べば何も変わりません）。";
        break;
    }
    if (record.error)
        text += L"\r\n\r\nエラー番号: " + std::to_wstring(record.error->number()) + L"\r\n" +
                record.error->description();
    return text;
}
