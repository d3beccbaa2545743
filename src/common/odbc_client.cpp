// The database client of platform.h over ODBC.
#include "common/odbc_connection.h"
#include "common/sandbox.h"

#include <windows.h>

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cwchar>
#include <cwctype>
#include <vector>

namespace {

// The error of a failed call: native number of the first diagnostic record
// (kErrDriver when it has none) and every record's SQLSTATE and message.
// The secrets are masked wherever a driver might echo them. Call it before
// anything else is called on the handle: every ODBC call clears them.
AppError diag_error(SQLSMALLINT type, SQLHANDLE handle, const Secrets& secrets) {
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

[[noreturn]] void throw_diag(SQLSMALLINT type, SQLHANDLE handle, const Secrets& secrets) {
    throw diag_error(type, handle, secrets);
}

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
            const std::wstring key = Lower_Text(item.substr(0, eq));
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

} // namespace

void Check_Odbc(SQLRETURN r, SQLSMALLINT type, SQLHANDLE handle, const Secrets& secrets) {
    if (r != SQL_SUCCESS && r != SQL_SUCCESS_WITH_INFO && r != SQL_NO_DATA)
        throw_diag(type, handle, secrets);
}

std::wstring Lower_Text(std::wstring s) {
    for (auto& c : s)
        c = static_cast<wchar_t>(std::towlower(c));
    return s;
}

std::wstring Replace_All(std::wstring s, const std::wstring& what, const std::wstring& with) {
    if (what.empty())
        return s;
    for (size_t at = 0; (at = s.find(what, at)) != std::wstring::npos; at += with.size())
        s.replace(at, what.size(), with);
    return s;
}

std::wstring Env_Or(const wchar_t* name, const wchar_t* fallback) {
    const std::wstring value = Get_Env(name);
    return value.empty() ? fallback : value;
}

// ---- Connection ---------------------------------------------------------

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

void Connection::Impl::run(SQLHSTMT stmt, const std::wstring& text) {
    Check_Odbc(SQLExecDirectW(stmt, Sql_Text(text), SQL_NTS), SQL_HANDLE_STMT, stmt, secrets);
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
        const AppError error = diag_error(SQL_HANDLE_DBC, h, secrets);
        dbc.reset();
        throw error;
    }
    open = true;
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
    // Extra attributes for the driver (ODBC Driver 18's encryption, say).
    const std::wstring options = Get_Env(L"ZENOWA_ODBC_OPTIONS");
    impl_->secrets = {parts.pwd, options};
    const std::wstring sandbox = Get_Env(L"ZENOWA_SANDBOX");
    impl_->sandbox = !sandbox.empty();
    if (impl_->sandbox) {
        Open_Sandbox(*impl_, sandbox, parts);
        return;
    }
    impl_->connect(L"DRIVER={" + Env_Or(L"ZENOWA_ODBC_DRIVER", L"SQL Server") + L"};SERVER=" +
                   parts.server + L";UID=" + parts.uid + L";PWD=" + parts.pwd + L";DATABASE=" +
                   parts.database + (options.empty() ? L"" : L";" + options));
}

void Connection::Close() {
    if (!impl_->open)
        throw AppError(kErrNotOpen, L"接続が開いていません。");
    impl_->disconnect();
}

std::wstring Connection::Statement_Text(const std::wstring& sql) {
    return impl_->sandbox ? Adapt_Sandbox_Statement(sql, impl_->own_db) : sql;
}

void Connection::Execute(const std::wstring& sql) {
    unique_hstmt stmt;
    SQLHSTMT h = impl_->new_statement(stmt);
    impl_->run(h, Statement_Text(sql));
    // Release whatever further results a batch produced, unread. An error
    // among them (a trigger failing after the row count) fails the statement.
    for (SQLRETURN r; (r = SQLMoreResults(h)) != SQL_NO_DATA;)
        Check_Odbc(r, SQL_HANDLE_STMT, h, impl_->secrets);
}

void Connection::BeginTrans() {
    if (!impl_->open)
        throw AppError(kErrNotOpen, L"接続が開いていません。");
    Check_Odbc(SQLSetConnectAttr(impl_->dbc.get(), SQL_ATTR_AUTOCOMMIT,
                                 reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0),
               SQL_HANDLE_DBC, impl_->dbc.get(), impl_->secrets);
    impl_->in_transaction = true;
}

namespace {
void end_transaction(Connection::Impl& c, SQLSMALLINT completion) {
    if (!c.open || !c.in_transaction)
        throw AppError(kErrNotOpen, L"トランザクションが開始されていません。");
    if (!SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, c.dbc.get(), completion))) {
        const AppError error = diag_error(SQL_HANDLE_DBC, c.dbc.get(), c.secrets);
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

void Connection::CommitTrans() {
    end_transaction(*impl_, SQL_COMMIT);
}
void Connection::RollbackTrans() {
    end_transaction(*impl_, SQL_ROLLBACK);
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

// ---- Recordset ----------------------------------------------------------

namespace {

bool is_number_type(SQLSMALLINT type) {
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
    case SQL_NUMERIC:
        return true;
    default:
        return false;
    }
}

bool is_date_type(SQLSMALLINT type) {
    return type == SQL_TYPE_DATE || type == SQL_TYPE_TIMESTAMP || type == SQL_DATE ||
           type == SQL_TIMESTAMP;
}

// A column's value from the text the driver gives for it.
FieldValue typed(SQLSMALLINT type, const std::wstring& text) {
    if (is_number_type(type)) {
        wchar_t* end = nullptr;
        const double d = std::wcstod(text.c_str(), &end);
        if (end && *end == L'\0' && !text.empty())
            return d;
    } else if (is_date_type(type)) {
        if (auto t = Parse_DateText(text))
            return *t;
    }
    return text;
}

// True when Value_Text prints the value exactly as the driver's text reads,
// which spares reading and printing again the bulk of a table's values.
bool printed_as_stored(SQLSMALLINT type, const std::wstring& s) {
    if (is_number_type(type))
        return Prints_As_Number_Text(s);
    if (is_date_type(type))
        return Prints_As_Date_Text(s);
    return true;
}

bool is_exact_number_type(SQLSMALLINT type) {
    return is_number_type(type) && type != SQL_REAL && type != SQL_FLOAT && type != SQL_DOUBLE;
}

std::wstring row_value_text(SQLSMALLINT type, const std::wstring& s) {
    if (is_exact_number_type(type))
        if (auto exact = Exact_Number_Text(s))
            return *exact;
    return printed_as_stored(type, s) ? s : Value_Text(typed(type, s));
}

// Bound buffers hold a column's declared size (within these limits); a longer
// value is read again whole.
constexpr SQLULEN kMinBoundChars = 32;
constexpr SQLULEN kMaxBoundChars = 8192;

// A block fetch brings up to this many rows at once, within a buffer budget.
// On a server cursor each block is one round trip, which dominates a backup
// over a network; a few MiB of buffers are nothing on any shop PC.
constexpr SQLULEN kMaxBlockRows = 4096;
constexpr size_t kBlockBufferBytes = 4 * 1024 * 1024;

bool is_long_type(SQLSMALLINT type) {
    return type == SQL_LONGVARCHAR || type == SQL_WLONGVARCHAR || type == SQL_LONGVARBINARY;
}

struct Column {
    std::wstring name;
    SQLSMALLINT type = 0;
    SQLULEN declared_size = 0;
    // Bound to the statement, one slot of `width` characters per row of the
    // block; empty when not bound.
    std::vector<wchar_t> buffer;
    std::vector<SQLLEN> indicators;
    size_t width = 0;
    std::wstring text; // the current row's value
    bool null = true;

    // A column whose every value fits a buffer of its declared size.
    bool bounded() const {
        return !is_long_type(type) && declared_size > 0 && declared_size <= kMaxBoundChars;
    }
};

} // namespace

struct Recordset::Impl {
    CursorLocation location = CursorLocation::Server;
    std::vector<Column> columns; // declared before stmt: bound buffers outlive it
    unique_hstmt stmt;
    Secrets secrets;
    bool bof = true, eof = true;
    long long record_count = -1;
    SQLULEN block_rows = 1;           // rows per SQLFetch from the second on
    SQLULEN array_size = 1;           // rows per SQLFetch now
    bool started = false;             // the first row was fetched
    SQLULEN fetched = 0;              // rows the last block brought
    SQLULEN row = 0;                  // the current row within the block
    std::vector<SQLUSMALLINT> status; // each row's status in the block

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

    // Binds every column. Where every column is bounded, SQLFetch brings a
    // block of rows at once (one round trip to a server for many rows);
    // otherwise one row per call, a value longer than its buffer (SQLite
    // does not hold values to their declared size) read again whole with
    // SQLGetData, which the driver must allow on bound columns. Without that,
    // every column is read with SQLGetData.
    void bind_columns(SQLHDBC dbc, bool sandbox) {
        // Tests make the sandbox read as the SQL Server drivers do.
        if (!Get_Env(L"ZENOWA_TEST_UNBOUND").empty())
            return;
        // SQLite holds no value to its declared size, and its driver cannot
        // read a longer value again within a block: the sandbox fetches in
        // blocks only when tests ask for it, on tables that keep to their sizes.
        const bool blocks = (!sandbox || !Get_Env(L"ZENOWA_TEST_BLOCKS").empty()) &&
                            std::all_of(columns.begin(), columns.end(),
                                        [](const Column& c) { return c.bounded(); });
        SQLUINTEGER extensions = 0;
        if (!SQL_SUCCEEDED(
                SQLGetInfoW(dbc, SQL_GETDATA_EXTENSIONS, &extensions, sizeof extensions, nullptr)))
            extensions = 0;
        if (!blocks && !(extensions & SQL_GD_BOUND))
            return;
        size_t row_bytes = 0;
        for (Column& c : columns) {
            // The size of a decimal is its digits: its text adds sign and point.
            c.width = std::clamp(c.declared_size + 2, kMinBoundChars, kMaxBoundChars) + 1;
            row_bytes += c.width * sizeof(wchar_t);
        }
        SQLULEN rows = 1;
        if (blocks) {
            rows = std::clamp<SQLULEN>(kBlockBufferBytes / std::max<size_t>(row_bytes, 1), 1,
                                       kMaxBlockRows);
            // A driver that takes no row arrays fetches one row at a time.
            // The first row comes alone, as the open reads it; the blocks
            // follow from the second fetch on.
            if (!SQL_SUCCEEDED(SQLSetStmtAttr(stmt.get(), SQL_ATTR_ROW_ARRAY_SIZE,
                                              reinterpret_cast<SQLPOINTER>(rows), 0)) ||
                !SQL_SUCCEEDED(SQLSetStmtAttr(stmt.get(), SQL_ATTR_ROW_ARRAY_SIZE,
                                              reinterpret_cast<SQLPOINTER>(SQLULEN{1}), 0)))
                rows = 1;
            status.resize(rows);
            SQLSetStmtAttr(stmt.get(), SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
            SQLSetStmtAttr(stmt.get(), SQL_ATTR_ROW_STATUS_PTR, status.data(), 0);
        }
        block_rows = rows;
        for (size_t i = 0; i < columns.size(); ++i) {
            Column& c = columns[i];
            c.buffer.resize(c.width * rows);
            c.indicators.resize(rows);
            Check_Odbc(SQLBindCol(stmt.get(), static_cast<SQLUSMALLINT>(i + 1), SQL_C_WCHAR,
                                  c.buffer.data(), static_cast<SQLLEN>(c.width * sizeof(wchar_t)),
                                  c.indicators.data()),
                       SQL_HANDLE_STMT, stmt.get(), secrets);
        }
    }

    // Reads one column of the fetched row into text, in chunks of any
    // length; false for a null.
    bool get_data(SQLUSMALLINT column, std::wstring& text) {
        text.clear();
        wchar_t chunk[2048];
        for (;;) {
            SQLLEN indicator = 0;
            const SQLRETURN r =
                SQLGetData(stmt.get(), column, SQL_C_WCHAR, chunk, sizeof chunk, &indicator);
            if (r == SQL_NO_DATA)
                break;
            Check_Odbc(r, SQL_HANDLE_STMT, stmt.get(), secrets);
            if (indicator == SQL_NULL_DATA)
                return false;
            // The length is the driver's, so that a NUL inside the value stays;
            // a piece that filled the buffer holds the buffer less its
            // terminator. Only a last piece without any length ends at its NUL.
            const size_t room = std::size(chunk) - 1;
            const bool more = r == SQL_SUCCESS_WITH_INFO &&
                              (indicator == SQL_NO_TOTAL ||
                               static_cast<size_t>(indicator) / sizeof(wchar_t) > room);
            const size_t length =
                more ? room
                : indicator == SQL_NO_TOTAL
                    ? std::wcslen(chunk)
                    : std::min(static_cast<size_t>(indicator) / sizeof(wchar_t), room);
            text.append(chunk, length);
            if (!more)
                break;
        }
        return true;
    }

    void read_column(size_t index) {
        Column& c = columns[index];
        const SQLLEN indicator = c.buffer.empty() ? 0 : c.indicators[row];
        const bool whole_in_buffer =
            !c.buffer.empty() &&
            (indicator == SQL_NULL_DATA ||
             (indicator >= 0 && static_cast<size_t>(indicator) < c.width * sizeof(wchar_t)));
        if (!whole_in_buffer) {
            // Within a block, SQLGetData reads the row the cursor is set to.
            if (array_size > 1)
                Check_Odbc(SQLSetPos(stmt.get(), static_cast<SQLSETPOSIROW>(row + 1), SQL_POSITION,
                                     SQL_LOCK_NO_CHANGE),
                           SQL_HANDLE_STMT, stmt.get(), secrets);
            c.null = !get_data(static_cast<SQLUSMALLINT>(index + 1), c.text);
            return;
        }
        c.null = indicator == SQL_NULL_DATA;
        if (!c.null)
            c.text.assign(c.buffer.data() + row * c.width,
                          static_cast<size_t>(indicator) / sizeof(wchar_t));
    }

    // The next row: from the block at hand, or from the driver.
    void fetch() {
        if (array_size > 1 && row + 1 < fetched) {
            ++row;
        } else {
            if (started && array_size != block_rows) {
                Check_Odbc(SQLSetStmtAttr(stmt.get(), SQL_ATTR_ROW_ARRAY_SIZE,
                                          reinterpret_cast<SQLPOINTER>(block_rows), 0),
                           SQL_HANDLE_STMT, stmt.get(), secrets);
                array_size = block_rows;
            }
            started = true;
            fetched = 0;
            row = 0;
            const SQLRETURN r = SQLFetch(stmt.get());
            if (r == SQL_NO_DATA || (r != SQL_ERROR && block_rows > 1 && fetched == 0)) {
                eof = true;
                return;
            }
            Check_Odbc(r, SQL_HANDLE_STMT, stmt.get(), secrets);
            // A row of the block that could not be read fails the fetch.
            if (array_size > 1 && r == SQL_SUCCESS_WITH_INFO &&
                std::any_of(status.begin(), status.begin() + static_cast<ptrdiff_t>(fetched),
                            [](SQLUSMALLINT s) { return s == SQL_ROW_ERROR; }))
                throw_diag(SQL_HANDLE_STMT, stmt.get(), secrets);
        }
        for (size_t i = 0; i < columns.size(); ++i)
            read_column(i);
    }

    FieldValue value(size_t index) const {
        const Column& c = columns[index];
        return c.null ? FieldValue(Null{}) : typed(c.type, c.text);
    }

    [[noreturn]] static void no_field() {
        throw AppError(kErrFieldNotFound,
                       L"要求された名前、または序数に対応する項目がコレクションで見つかりません。");
    }
    size_t index_of(const std::wstring& name) const {
        for (size_t i = 0; i < columns.size(); ++i)
            if (Lower_Text(columns[i].name) == Lower_Text(name))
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
    Check_Odbc(SQLSetStmtAttr(h, SQL_ATTR_CURSOR_TYPE,
                              reinterpret_cast<SQLPOINTER>(server_static ? SQL_CURSOR_STATIC
                                                                         : SQL_CURSOR_FORWARD_ONLY),
                              0),
               SQL_HANDLE_STMT, h, c.secrets);
    c.run(h, cn.Statement_Text(sql));
    SQLSMALLINT count = 0;
    Check_Odbc(SQLNumResultCols(h, &count), SQL_HANDLE_STMT, h, c.secrets);
    std::vector<Column> columns(count);
    for (SQLSMALLINT i = 1; i <= count; ++i) {
        SQLWCHAR name[256] = {};
        SQLSMALLINT name_length = 0, digits = 0, nullable = 0;
        Column& column = columns[i - 1];
        Check_Odbc(SQLDescribeColW(h, i, name, 256, &name_length, &column.type,
                                   &column.declared_size, &digits, &nullable),
                   SQL_HANDLE_STMT, h, c.secrets);
        column.name = reinterpret_cast<wchar_t*>(name);
    }
    // The static cursor's size as the server told it when it opened; a
    // driver that does not pass it on leaves 0 (or fails).
    SQLLEN record_count = 0;
    if (!SQL_SUCCEEDED(SQLGetDiagFieldW(SQL_HANDLE_STMT, h, 0, SQL_DIAG_CURSOR_ROW_COUNT,
                                        &record_count, 0, nullptr)) ||
        record_count <= 0)
        record_count = -1;
    impl_->record_count = record_count;
    impl_->columns = std::move(columns);
    impl_->secrets = c.secrets;
    impl_->stmt = std::move(stmt);
    impl_->eof = false;
    try {
        impl_->bind_columns(c.dbc.get(), c.sandbox);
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
    impl_->columns.clear();
    impl_->bof = impl_->eof = true;
    impl_->record_count = -1;
}

bool Recordset::At_BOF() const {
    impl_->require_open();
    return impl_->bof;
}
bool Recordset::At_EOF() const {
    impl_->require_open();
    return impl_->eof;
}
long long Recordset::Record_Count() const {
    impl_->require_open();
    return impl_->record_count;
}
int Recordset::Field_Count() const {
    impl_->require_open();
    return static_cast<int>(impl_->columns.size());
}
std::wstring Recordset::Field_Name(int index) const {
    impl_->require_open();
    if (index < 0 || index >= static_cast<int>(impl_->columns.size()))
        impl_->no_field();
    return impl_->columns[index].name;
}
FieldValue Recordset::Field(int index) const {
    impl_->require_row();
    if (index < 0 || index >= static_cast<int>(impl_->columns.size()))
        impl_->no_field();
    return impl_->value(index);
}
FieldValue Recordset::Field(const std::wstring& name) const {
    impl_->require_row();
    return impl_->value(impl_->index_of(name));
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
    for (size_t i = 0; i < impl_->columns.size(); ++i) {
        const Column& c = impl_->columns[i];
        if (i)
            text += column_sep;
        if (c.null)
            text += null_text;
        else
            text += row_value_text(c.type, c.text);
    }
    text += row_sep;
    MoveNext();
    return text;
}
