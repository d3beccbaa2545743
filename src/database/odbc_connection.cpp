#include "database/odbc_connection.h"

namespace {

SQLHENV environment() {
    static unique_henv env = [] {
        SQLHENV h = SQL_NULL_HENV;
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &h)))
            throw AppError(kErrDriver, L"ODBC 環境を作成できません。");
        unique_henv owner(h);
        Check_Odbc(
            SQLSetEnvAttr(h, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
            SQL_HANDLE_ENV, h);
        return owner;
    }();
    return env.get();
}

} // namespace

SQLHSTMT Connection::Impl::new_statement(unique_hstmt& owner) {
    if (!open)
        throw AppError(kErrNotOpen, L"接続が開いていません。");
    SQLHSTMT h = SQL_NULL_HSTMT;
    Check_Odbc(SQLAllocHandle(SQL_HANDLE_STMT, dbc.get(), &h), SQL_HANDLE_DBC, dbc.get(), secrets);
    owner.reset(h);
    // Drivers that cannot honour a time-out say so; the statement still runs.
    SQLSetStmtAttr(h, SQL_ATTR_QUERY_TIMEOUT,
                   reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(command_timeout)), 0);
    return h;
}

void Connection::Impl::check_cancelled() const {
    if (cancelled)
        throw AppError(kErrCancelled, L"処理が中止されました。");
}

void Connection::Impl::run(SQLHSTMT stmt, const std::wstring& text) {
    check_cancelled();
    {
        std::lock_guard lock(running_mutex);
        running = stmt;
    }
    const SQLRETURN r = SQLExecDirectW(stmt, Sql_Text(text), SQL_NTS);
    {
        std::lock_guard lock(running_mutex);
        running = SQL_NULL_HSTMT;
    }
    check_cancelled();
    Check_Odbc(r, SQL_HANDLE_STMT, stmt, secrets);
}

void Connection::Cancel() {
    impl_->cancelled = true;
    std::lock_guard lock(impl_->running_mutex);
    if (impl_->running)
        SQLCancel(impl_->running);
}

void Connection::Impl::connect(const std::wstring& odbc_string) {
    SQLHDBC h = SQL_NULL_HDBC;
    Check_Odbc(SQLAllocHandle(SQL_HANDLE_DBC, environment(), &h), SQL_HANDLE_ENV, environment());
    dbc.reset(h);
    SQLSetConnectAttr(h, SQL_ATTR_LOGIN_TIMEOUT,
                      reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(connection_timeout)), 0);
    SQLSMALLINT out_length = 0;
    const SQLRETURN r = SQLDriverConnectW(h, nullptr, Sql_Text(odbc_string), SQL_NTS, nullptr, 0,
                                          &out_length, SQL_DRIVER_NOPROMPT);
    if (!SQL_SUCCEEDED(r)) {
        const AppError error = Diag_Error(SQL_HANDLE_DBC, h, secrets);
        dbc.reset();
        throw error;
    }
    open = true;
    cancelled = false;
}

void Connection::Impl::disconnect() {
    in_transaction = false;
    open = false;
    dbc.reset();
}

void Connection::Impl::execute_direct(const std::wstring& text) {
    unique_hstmt stmt;
    run(new_statement(stmt), text);
}
