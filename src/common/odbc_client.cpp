// The database client of platform.h over ODBC.
#include "common/handles.h"
#include "common/platform.h"
#include "common/sandbox.h"

#include <windows.h>

#include <sql.h>
#include <sqlext.h>

#include <cwctype>
#include <optional>
#include <vector>

namespace {

void free_env(SQLHENV h) {
    SQLFreeHandle(SQL_HANDLE_ENV, h);
}
void free_dbc(SQLHDBC h) {
    // Drivers refuse to disconnect inside a transaction, which would leave it
    // open with its locks: what was not committed is given up first.
    SQLEndTran(SQL_HANDLE_DBC, h, SQL_ROLLBACK);
    SQLDisconnect(h);
    SQLFreeHandle(SQL_HANDLE_DBC, h);
}
void free_stmt(SQLHSTMT h) {
    SQLFreeHandle(SQL_HANDLE_STMT, h);
}

using unique_henv = unique_handle<SQLHENV, &free_env>;
using unique_hdbc = unique_handle<SQLHDBC, &free_dbc>;
using unique_hstmt = unique_handle<SQLHSTMT, &free_stmt>;

std::wstring lower(std::wstring s) {
    for (auto& c : s)
        c = static_cast<wchar_t>(std::towlower(c));
    return s;
}

std::wstring replace_all(std::wstring s, const std::wstring& what, const std::wstring& with) {
    if (what.empty())
        return s;
    for (size_t at = 0; (at = s.find(what, at)) != std::wstring::npos; at += with.size())
        s.replace(at, what.size(), with);
    return s;
}

// The error of a failed call: native number of the first diagnostic record
// (kErrDriver when it has none) and every record's SQLSTATE and message.
// The password is masked wherever a driver might echo it.
[[noreturn]] void throw_diag(SQLSMALLINT type, SQLHANDLE handle, const std::wstring& password) {
    long number = 0;
    std::wstring description;
    for (SQLSMALLINT rec = 1;; ++rec) {
        SQLWCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLWCHAR message[1024] = {};
        SQLSMALLINT length = 0;
        const SQLRETURN r = SQLGetDiagRecW(type, handle, rec, state, &native, message,
                                           static_cast<SQLSMALLINT>(std::size(message)), &length);
        if (r != SQL_SUCCESS && r != SQL_SUCCESS_WITH_INFO)
            break;
        if (rec == 1)
            number = native;
        if (!description.empty())
            description += L" ";
        description += L"[" + std::wstring(reinterpret_cast<wchar_t*>(state)) + L"] " +
                       std::wstring(reinterpret_cast<wchar_t*>(message));
    }
    if (number == 0 || number == -1)
        number = kErrDriver;
    if (description.empty())
        description = L"ODBC の呼び出しに失敗しました。";
    if (!password.empty())
        description = replace_all(description, password, L"****");
    throw AppError(number, description);
}

void check(SQLRETURN r, SQLSMALLINT type, SQLHANDLE handle, const std::wstring& password = L"") {
    if (r != SQL_SUCCESS && r != SQL_SUCCESS_WITH_INFO && r != SQL_NO_DATA)
        throw_diag(type, handle, password);
}

SQLHENV environment() {
    static unique_henv env = [] {
        SQLHENV h = SQL_NULL_HENV;
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &h)))
            throw AppError(kErrDriver, L"ODBC 環境を作成できません。");
        unique_henv owner(h);
        check(
            SQLSetEnvAttr(h, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
            SQL_HANDLE_ENV, h);
        return owner;
    }();
    return env.get();
}

SQLWCHAR* sqlw(const std::wstring& s) {
    return reinterpret_cast<SQLWCHAR*>(const_cast<wchar_t*>(s.c_str()));
}

// The attributes of an ADO-form connection string, keys in lower case.
struct ConnectionParts {
    std::wstring server, uid, pwd, database;
};

ConnectionParts parse_connection_string(const std::wstring& text) {
    ConnectionParts parts;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(L';', start);
        if (end == std::wstring::npos)
            end = text.size();
        const std::wstring item = text.substr(start, end - start);
        const size_t eq = item.find(L'=');
        if (eq != std::wstring::npos) {
            const std::wstring key = lower(item.substr(0, eq));
            const std::wstring value = item.substr(eq + 1);
            if (key == L"server")
                parts.server = value;
            else if (key == L"uid")
                parts.uid = value;
            else if (key == L"pwd")
                parts.pwd = value;
            else if (key == L"database")
                parts.database = value;
        }
        start = end + 1;
    }
    return parts;
}

std::wstring env_or(const wchar_t* name, const wchar_t* fallback) {
    const std::wstring value = Get_Env(name);
    return value.empty() ? fallback : value;
}

std::wstring sql_quote(const std::wstring& s) {
    return L"'" + replace_all(s, L"'", L"''") + L"'";
}

} // namespace

// ---- Connection ---------------------------------------------------------

struct Connection::Impl {
    std::wstring connection_string;
    long connection_timeout = 15;
    long command_timeout = 30;
    unique_hdbc dbc;
    bool open = false;
    bool in_transaction = false;
    std::wstring password; // masked out of every error text
    bool sandbox = false;
    std::wstring own_db; // lower-case database name on a sandbox connection

    SQLHSTMT new_statement(unique_hstmt& owner) {
        if (!open)
            throw AppError(kErrNotOpen, L"接続が開いていません。");
        SQLHSTMT h = SQL_NULL_HSTMT;
        check(SQLAllocHandle(SQL_HANDLE_STMT, dbc.get(), &h), SQL_HANDLE_DBC, dbc.get(), password);
        owner.reset(h);
        // Drivers that cannot honour a time-out say so; the statement still runs.
        SQLSetStmtAttr(h, SQL_ATTR_QUERY_TIMEOUT,
                       reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(command_timeout)), 0);
        return h;
    }

    void run(SQLHSTMT stmt, const std::wstring& text) {
        check(SQLExecDirectW(stmt, sqlw(text), SQL_NTS), SQL_HANDLE_STMT, stmt, password);
    }

    void connect(const std::wstring& odbc_string) {
        SQLHDBC h = SQL_NULL_HDBC;
        check(SQLAllocHandle(SQL_HANDLE_DBC, environment(), &h), SQL_HANDLE_ENV, environment());
        dbc.reset(h);
        SQLSetConnectAttr(h, SQL_ATTR_LOGIN_TIMEOUT,
                          reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(connection_timeout)),
                          0);
        SQLSMALLINT out_length = 0;
        const SQLRETURN r = SQLDriverConnectW(h, nullptr, sqlw(odbc_string), SQL_NTS, nullptr, 0,
                                              &out_length, SQL_DRIVER_NOPROMPT);
        if (!SQL_SUCCEEDED(r)) {
            // Take the diagnostics before the handle goes.
            try {
                throw_diag(SQL_HANDLE_DBC, h, password);
            } catch (...) {
                dbc.reset();
                throw;
            }
        }
        open = true;
    }

    void execute_direct(const std::wstring& text) {
        unique_hstmt stmt;
        run(new_statement(stmt), text);
    }

    // The sandbox file of server S and database D: <sandbox>/<S>/<d>.sqlite,
    // the other files of that folder attached, the logins table honoured.
    void open_sandbox(const std::wstring& folder, const ConnectionParts& parts) {
        own_db = lower(parts.database);
        const std::wstring server_dir = folder + L"/" + parts.server;
        const std::wstring file = server_dir + L"/" + own_db + L".sqlite";
        connect(L"DRIVER={" + env_or(L"ZENOWA_SANDBOX_DRIVER", L"SQLite3") + L"};Database=" + file +
                L";NoCreat=1;StepAPI=1;Timeout=" + std::to_wstring(connection_timeout * 1000));
        try {
            attach_neighbours(server_dir);
            check_login(parts);
        } catch (...) {
            dbc.reset();
            open = false;
            throw;
        }
    }

    void attach_neighbours(const std::wstring& server_dir) {
        WIN32_FIND_DATAW found;
        const HANDLE first = FindFirstFileW((server_dir + L"/*.sqlite").c_str(), &found);
        unique_handle<HANDLE, &FindClose> search(first == INVALID_HANDLE_VALUE ? nullptr : first);
        if (!search)
            return;
        do {
            const std::wstring name = found.cFileName;
            const std::wstring base = lower(name.substr(0, name.size() - 7));
            if (base != own_db)
                execute_direct(L"ATTACH DATABASE " + sql_quote(server_dir + L"/" + name) +
                               L" AS \"" + base + L"\"");
        } while (FindNextFileW(search.get(), &found));
    }

    void check_login(const ConnectionParts& parts) {
        const std::wstring master = own_db == L"master" ? L"main" : L"master";
        unique_hstmt stmt;
        SQLHSTMT h = new_statement(stmt);
        run(h, L"SELECT count(*) FROM " + master +
                   L".sqlite_master WHERE type = 'table' AND name = 'logins'");
        SQLINTEGER has_table = 0;
        SQLLEN indicator = 0;
        if (SQLFetch(h) == SQL_SUCCESS)
            SQLGetData(h, 1, SQL_C_SLONG, &has_table, 0, &indicator);
        SQLCloseCursor(h);
        if (!has_table)
            return;
        run(h, L"SELECT count(*) FROM " + master + L".logins WHERE name = " + sql_quote(parts.uid) +
                   L" AND password = " + sql_quote(parts.pwd));
        SQLINTEGER matches = 0;
        if (SQLFetch(h) == SQL_SUCCESS)
            SQLGetData(h, 1, SQL_C_SLONG, &matches, 0, &indicator);
        if (!matches)
            throw AppError(kErrLoginFailed,
                           L"[28000] ユーザー '" + parts.uid + L"' はログインできませんでした。");
    }
};

Connection::Connection() : impl_(std::make_unique<Impl>()) {}
Connection::~Connection() = default;

void Connection::Set_ConnectionString(const std::wstring& text) {
    impl_->connection_string = text;
}
const std::wstring& Connection::ConnectionString() const {
    return impl_->connection_string;
}
void Connection::Set_ConnectionTimeout(long seconds) {
    impl_->connection_timeout = seconds;
}
void Connection::Set_CommandTimeout(long seconds) {
    impl_->command_timeout = seconds;
}
bool Connection::Is_Open() const {
    return impl_->open;
}
bool Connection::In_Transaction() const {
    return impl_->in_transaction;
}

void Connection::Open() {
    if (impl_->open)
        throw AppError(kErrNotOpen, L"接続は既に開いています。");
    const ConnectionParts parts = parse_connection_string(impl_->connection_string);
    impl_->password = parts.pwd;
    const std::wstring sandbox = Get_Env(L"ZENOWA_SANDBOX");
    impl_->sandbox = !sandbox.empty();
    if (impl_->sandbox) {
        impl_->open_sandbox(sandbox, parts);
        return;
    }
    impl_->connect(L"DRIVER={" + env_or(L"ZENOWA_ODBC_DRIVER", L"SQL Server") + L"};SERVER=" +
                   parts.server + L";UID=" + parts.uid + L";PWD=" + parts.pwd + L";DATABASE=" +
                   parts.database);
}

void Connection::Close() {
    if (!impl_->open)
        throw AppError(kErrNotOpen, L"接続が開いていません。");
    impl_->in_transaction = false;
    impl_->open = false;
    impl_->dbc.reset();
}

std::wstring Connection::Statement_Text(const std::wstring& sql) {
    return impl_->sandbox ? Adapt_Sandbox_Statement(sql, impl_->own_db) : sql;
}

void Connection::Execute(const std::wstring& sql) {
    unique_hstmt stmt;
    SQLHSTMT h = impl_->new_statement(stmt);
    impl_->run(h, Statement_Text(sql));
    // Release whatever further results a batch produced, unread.
    while (SQL_SUCCEEDED(SQLMoreResults(h)))
        ;
}

void Connection::BeginTrans() {
    if (!impl_->open)
        throw AppError(kErrNotOpen, L"接続が開いていません。");
    check(SQLSetConnectAttr(impl_->dbc.get(), SQL_ATTR_AUTOCOMMIT,
                            reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0),
          SQL_HANDLE_DBC, impl_->dbc.get(), impl_->password);
    impl_->in_transaction = true;
}

namespace {
void end_transaction(Connection::Impl& c, SQLSMALLINT completion) {
    if (!c.open || !c.in_transaction)
        throw AppError(kErrNotOpen, L"トランザクションが開始されていません。");
    c.in_transaction = false;
    const SQLRETURN r = SQLEndTran(SQL_HANDLE_DBC, c.dbc.get(), completion);
    SQLSetConnectAttr(c.dbc.get(), SQL_ATTR_AUTOCOMMIT,
                      reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
    check(r, SQL_HANDLE_DBC, c.dbc.get(), c.password);
}
} // namespace

void Connection::CommitTrans() {
    end_transaction(*impl_, SQL_COMMIT);
}
void Connection::RollbackTrans() {
    end_transaction(*impl_, SQL_ROLLBACK);
}

// ---- Recordset ----------------------------------------------------------

struct Recordset::Impl {
    CursorLocation location = CursorLocation::Server;
    unique_hstmt stmt;
    std::wstring password;
    std::vector<std::wstring> names;
    std::vector<SQLSMALLINT> types;
    std::vector<FieldValue> row; // the current row
    bool bof = true, eof = true;

    void require_open() const {
        if (!stmt)
            throw AppError(kErrNotOpen, L"レコードセットが開いていません。");
    }
    void require_row() const {
        require_open();
        if (eof)
            throw AppError(kErrNoCurrentRow, L"BOF と EOF のいずれかが True になっているか、"
                                             L"または現在のレコードが削除されています。");
    }

    // Reads one column of the fetched row as text, in chunks of any length.
    std::optional<std::wstring> column_text(SQLUSMALLINT column) {
        std::wstring text;
        wchar_t chunk[2048];
        for (;;) {
            SQLLEN indicator = 0;
            const SQLRETURN r =
                SQLGetData(stmt.get(), column, SQL_C_WCHAR, chunk, sizeof chunk, &indicator);
            if (r == SQL_NO_DATA)
                break;
            check(r, SQL_HANDLE_STMT, stmt.get(), password);
            if (indicator == SQL_NULL_DATA)
                return std::nullopt;
            const size_t room = std::size(chunk) - 1;
            const bool more = r == SQL_SUCCESS_WITH_INFO &&
                              (indicator == SQL_NO_TOTAL ||
                               static_cast<size_t>(indicator) / sizeof(wchar_t) > room);
            text.append(chunk, more ? room : static_cast<size_t>(indicator) / sizeof(wchar_t));
            if (!more)
                break;
        }
        return text;
    }

    FieldValue typed(SQLSMALLINT type, std::wstring text) {
        switch (type) {
        case SQL_TINYINT:
        case SQL_SMALLINT:
        case SQL_INTEGER:
        case SQL_BIGINT:
        case SQL_BIT:
        case SQL_REAL:
        case SQL_FLOAT:
        case SQL_DOUBLE:
        case SQL_DECIMAL:
        case SQL_NUMERIC: {
            wchar_t* end = nullptr;
            const double d = std::wcstod(text.c_str(), &end);
            if (end && *end == L'\0' && !text.empty())
                return d;
            return text;
        }
        case SQL_TYPE_DATE:
        case SQL_TYPE_TIMESTAMP:
        case SQL_DATE:
        case SQL_TIMESTAMP:
            if (auto t = Parse_DateText(text))
                return *t;
            return text;
        default:
            return text;
        }
    }

    void fetch() {
        const SQLRETURN r = SQLFetch(stmt.get());
        if (r == SQL_NO_DATA) {
            eof = true;
            row.clear();
            return;
        }
        check(r, SQL_HANDLE_STMT, stmt.get(), password);
        row.clear();
        for (size_t i = 0; i < names.size(); ++i) {
            auto text = column_text(static_cast<SQLUSMALLINT>(i + 1));
            row.push_back(text ? typed(types[i], std::move(*text)) : FieldValue(Null{}));
        }
    }

    [[noreturn]] static void no_field() {
        throw AppError(kErrFieldNotFound,
                       L"要求された名前、または序数に対応する項目がコレクションで見つかりません。");
    }
    size_t index_of(const std::wstring& name) const {
        for (size_t i = 0; i < names.size(); ++i)
            if (lower(names[i]) == lower(name))
                return i;
        no_field();
    }
};

Recordset::Recordset() : impl_(std::make_unique<Impl>()) {}
Recordset::~Recordset() = default;

void Recordset::Set_CursorLocation(CursorLocation location) {
    impl_->location = location;
}
bool Recordset::Is_Open() const {
    return static_cast<bool>(impl_->stmt);
}

void Recordset::Open(const std::wstring& sql, Connection& cn, CursorType type) {
    if (impl_->stmt)
        throw AppError(kErrNotOpen, L"レコードセットは既に開いています。");
    auto& c = cn.impl();
    unique_hstmt stmt;
    SQLHSTMT h = c.new_statement(stmt);
    // A static cursor is the server's snapshot on SQL Server; the sandbox
    // driver would build it in memory, so there every cursor is forward-only.
    const bool server_static =
        type == CursorType::Static && impl_->location == CursorLocation::Server && !c.sandbox;
    SQLSetStmtAttr(h, SQL_ATTR_CONCURRENCY, reinterpret_cast<SQLPOINTER>(SQL_CONCUR_READ_ONLY), 0);
    check(SQLSetStmtAttr(h, SQL_ATTR_CURSOR_TYPE,
                         reinterpret_cast<SQLPOINTER>(server_static ? SQL_CURSOR_STATIC
                                                                    : SQL_CURSOR_FORWARD_ONLY),
                         0),
          SQL_HANDLE_STMT, h, c.password);
    c.run(h, cn.Statement_Text(sql));
    SQLSMALLINT columns = 0;
    check(SQLNumResultCols(h, &columns), SQL_HANDLE_STMT, h, c.password);
    impl_->names.clear();
    impl_->types.clear();
    for (SQLSMALLINT i = 1; i <= columns; ++i) {
        SQLWCHAR name[256] = {};
        SQLSMALLINT name_length = 0, data_type = 0, digits = 0, nullable = 0;
        SQLULEN size = 0;
        check(SQLDescribeColW(h, i, name, 256, &name_length, &data_type, &size, &digits, &nullable),
              SQL_HANDLE_STMT, h, c.password);
        impl_->names.emplace_back(reinterpret_cast<wchar_t*>(name));
        impl_->types.push_back(data_type);
    }
    impl_->password = c.password;
    impl_->stmt = std::move(stmt);
    impl_->eof = false;
    try {
        impl_->fetch();
    } catch (...) {
        impl_->stmt.reset();
        throw;
    }
    impl_->bof = impl_->eof;
}

void Recordset::Close() {
    impl_->require_open();
    impl_->stmt.reset();
    impl_->row.clear();
    impl_->bof = impl_->eof = true;
}

bool Recordset::At_BOF() const {
    impl_->require_open();
    return impl_->bof;
}
bool Recordset::At_EOF() const {
    impl_->require_open();
    return impl_->eof;
}
int Recordset::Field_Count() const {
    impl_->require_open();
    return static_cast<int>(impl_->names.size());
}
std::wstring Recordset::Field_Name(int index) const {
    impl_->require_open();
    if (index < 0 || index >= static_cast<int>(impl_->names.size()))
        impl_->no_field();
    return impl_->names[index];
}
FieldValue Recordset::Field(int index) const {
    impl_->require_row();
    if (index < 0 || index >= static_cast<int>(impl_->row.size()))
        impl_->no_field();
    return impl_->row[index];
}
FieldValue Recordset::Field(const std::wstring& name) const {
    impl_->require_row();
    return impl_->row[impl_->index_of(name)];
}

void Recordset::MoveNext() {
    impl_->require_row();
    impl_->bof = false;
    impl_->fetch();
}

std::wstring Recordset::Row_Text(const std::wstring& column_sep, const std::wstring& row_sep,
                                 const std::wstring& null_text) {
    impl_->require_row();
    std::wstring text;
    for (size_t i = 0; i < impl_->row.size(); ++i) {
        if (i)
            text += column_sep;
        text += Is_Null(impl_->row[i]) ? null_text : Value_Text(impl_->row[i]);
    }
    text += row_sep;
    MoveNext();
    return text;
}
