#include "database/odbc_diagnostics.h"

#include "basics/text.h"

#include <iterator>

AppError Diag_Error(SQLSMALLINT type, SQLHANDLE handle, const Secrets& secrets) {
    long number = 0;
    std::wstring description, sqlstate;
    for (SQLSMALLINT rec = 1;; ++rec) {
        SQLWCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLWCHAR message[1024] = {};
        SQLSMALLINT length = 0;
        const SQLRETURN r = SQLGetDiagRecW(type, handle, rec, state, &native, message,
                                           static_cast<SQLSMALLINT>(std::size(message)), &length);
        if (r != SQL_SUCCESS && r != SQL_SUCCESS_WITH_INFO)
            break;
        if (rec == 1) {
            number = native;
            sqlstate = reinterpret_cast<wchar_t*>(state);
        }
        if (!description.empty())
            description += L" ";
        description += L"[" + std::wstring(reinterpret_cast<wchar_t*>(state)) + L"] " +
                       std::wstring(reinterpret_cast<wchar_t*>(message));
    }
    if (number == 0 || number == -1)
        number = kErrDriver;
    if (description.empty())
        description = L"ODBC の呼び出しに失敗しました。";
    for (const std::wstring& secret : secrets)
        description = Replace_All(description, secret, L"****");
    return AppError(number, description, sqlstate);
}

void Throw_Diag(SQLSMALLINT type, SQLHANDLE handle, const Secrets& secrets) {
    throw Diag_Error(type, handle, secrets);
}

void Check_Odbc(SQLRETURN r, SQLSMALLINT type, SQLHANDLE handle, const Secrets& secrets) {
    if (r != SQL_SUCCESS && r != SQL_SUCCESS_WITH_INFO && r != SQL_NO_DATA)
        Throw_Diag(type, handle, secrets);
}
