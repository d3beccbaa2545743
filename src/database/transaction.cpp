// Transactions of a connection: one at a time, never ended by switching
// autocommit on while one may still be open.
#include "database/odbc_connection.h"
#include "database/recordset.h"
#include "basics/value.h"

namespace {

void end_transaction(Connection::Impl& c, SQLSMALLINT completion) {
    if (!c.open || !c.in_transaction)
        throw AppError(kErrNotOpen, L"トランザクションが開始されていません。");
    if (!SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, c.dbc.get(), completion))) {
        const AppError error = Diag_Error(SQL_HANDLE_DBC, c.dbc.get(), c.secrets);
        // Whether the transaction ended is unknown, and switching autocommit
        // on would commit what is open: roll back once more and drop the
        // connection, so that the server rolls back whatever is left.
        c.disconnect();
        throw error;
    }
    c.in_transaction = false;
    // Nothing is open now. A connection that cannot go back to autocommit
    // would keep later statements in a transaction nobody ends: drop it.
    if (!SQL_SUCCEEDED(SQLSetConnectAttr(c.dbc.get(), SQL_ATTR_AUTOCOMMIT,
                                         reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0)))
        c.disconnect();
}

} // namespace

void Connection::BeginTrans() {
    if (!impl_->open)
        throw AppError(kErrNotOpen, L"接続が開いていません。");
    // ODBC has no nested transactions: a second one would only share the
    // first, and its rollback would undo the first one's work.
    if (impl_->in_transaction)
        throw AppError(kErrTransactionOpen,
                       L"このセッションではトランザクションを 1 つしか開始できません。");
    Check_Odbc(SQLSetConnectAttr(impl_->dbc.get(), SQL_ATTR_AUTOCOMMIT,
                                 reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0),
               SQL_HANDLE_DBC, impl_->dbc.get(), impl_->secrets);
    impl_->in_transaction = true;
}

void Connection::CommitTrans() {
    // A cancelled work never commits what it has done so far.
    impl_->check_cancelled();
    end_transaction(*impl_, SQL_COMMIT);
}
void Connection::RollbackTrans() {
    end_transaction(*impl_, SQL_ROLLBACK);
}

bool Connection::Transaction_Still_Open() {
    if (!impl_->open || !impl_->in_transaction)
        return false;
    if (impl_->sandbox) {
        // SQLite refuses BEGIN inside an open transaction: the refusal is the
        // answer. A BEGIN that succeeds is given up with the rest.
        try {
            impl_->execute_direct(L"BEGIN");
        } catch (const AppError&) {
            return true;
        }
        return false;
    }
    // @@TRANCOUNT starts no transaction of its own.
    Recordset rs;
    rs.Open(L"SELECT @@TRANCOUNT", *this, CursorType::ForwardOnly);
    const FieldValue count = rs.Field(0);
    const auto* number = std::get_if<double>(&count);
    return number && *number > 0;
}

Transaction::Transaction(Connection& cn) : cn_(cn) {
    cn_.BeginTrans();
}

Transaction::~Transaction() {
    if (!cn_.In_Transaction())
        return;
    try {
        cn_.RollbackTrans();
    } catch (...) {
        // The connection is gone, and the server rolls back with it.
    }
}

void Transaction::Commit() {
    cn_.CommitTrans();
}
