// The recordset over ODBC: a read-only result, read unbound,
// bound row by row, or bound in blocks of rows.
#include "database/recordset.h"

#include "database/column_values.h"
#include "database/odbc_connection.h"
#include "basics/text.h"
#include "win32/system.h"

#include <algorithm>
#include <cwchar>
#include <future>
#include <vector>

namespace {

// Bound buffers hold a column's declared size (within these limits); a longer
// value is read again whole.
constexpr SQLULEN kMinBoundChars = 32;
constexpr SQLULEN kMaxBoundChars = 8192;
// Where a row with a longer value can be read again on its own, a column of
// a larger declared size (nvarchar(4000)), or of none (text, varchar(max)),
// is bound this short: such columns mostly hold a name or a remark of a few
// characters, and their declared widths would shrink the blocks.
constexpr SQLULEN kShortBoundChars = 128;

// A block fetch brings up to this many rows at once, within a buffer budget.
// On a server cursor each block is one round trip, which dominates a backup
// over a network; a few tens of MiB of buffers are nothing on any shop PC.
constexpr SQLULEN kMaxBlockRows = 8192;
constexpr size_t kBlockBufferBytes = 16 * 1024 * 1024;

bool is_long_type(SQLSMALLINT type) {
    return type == SQL_LONGVARCHAR || type == SQL_WLONGVARCHAR || type == SQL_LONGVARBINARY;
}

// How a recordset reads its rows, decided once when it opens.
enum class ReadPath {
    // Every column with SQLGetData, one row per SQLFetch.
    Unbound,
    // Columns bound, one row per SQLFetch; a value longer than its buffer
    // is read again whole with SQLGetData.
    RowByRow,
    // Columns bound, a block of rows per SQLFetch (after the first row,
    // which comes alone, as the open reads it). A row with a value longer
    // than its buffer is read again on its own, by its position; then the
    // next block is fetched while the caller reads the one at hand.
    Blocks,
};

struct Column {
    std::wstring name;
    SQLSMALLINT type = 0;
    SQLULEN declared_size = 0;
    // Numbers and dates are bound as narrow text, which spares the driver
    // and this side a wide conversion of most of a table's values; a value
    // with a byte beyond ASCII (SQLite stores anything anywhere) is read
    // again as wide text, as a value longer than its slot is.
    bool narrow = false;
    // Bound to the statement, one slot of `width` characters per row of the
    // block; empty when not bound.
    std::vector<char> buffer;
    std::vector<SQLLEN> indicators;
    size_t width = 0;
    std::wstring text; // the current row's value
    bool null = true;

    size_t slot_bytes() const { return width * (narrow ? sizeof(char) : sizeof(wchar_t)); }

    // A column whose every value fits a buffer of its declared size, up to
    // limit characters.
    bool bounded(SQLULEN limit = kMaxBoundChars) const {
        return !is_long_type(type) && declared_size > 0 && declared_size <= limit;
    }
    // The characters of its slot, terminator included: its declared size
    // (the size of a decimal is its digits: its text adds sign and point)
    // up to limit, or short when it has none within it.
    void set_width(SQLULEN limit) {
        width = (bounded(limit) ? std::clamp(declared_size + 2, kMinBoundChars, limit)
                                : kShortBoundChars) +
                1;
    }
};

} // namespace

struct Recordset::Impl {
    CursorLocation location = CursorLocation::Server;
    std::vector<Column> columns; // declared before stmt: bound buffers outlive it
    unique_hstmt stmt;
    Secrets secrets;
    // The connection's cancellation, seen before every fetch.
    const Connection::Impl* connection = nullptr;
    bool bof = true, eof = true;
    long long record_count = -1;
    ReadPath path = ReadPath::Unbound;
    // The driver can fetch a row again by its position on the cursor.
    bool reread_by_position = false;
    SQLULEN block_rows = 1;           // rows per SQLFetch from the second on
    SQLULEN array_size = 1;           // rows per SQLFetch now
    bool started = false;             // the first row was fetched
    SQLULEN fetched = 0;              // rows the last fetch brought
    SQLULEN block_count = 0;          // rows the block at hand holds
    SQLLEN block_start = 1;           // the cursor position of its first row
    bool repositioned = false;        // a row was read again since its fetch
    SQLULEN row = 0;                  // the current row within the block
    std::vector<SQLUSMALLINT> status; // each row's status in the block
    // Where a row can be read again by its position, the buffers hold two
    // blocks: the one at hand, and the next one, which a helper thread
    // fetches meanwhile (the server's round trip and its work overlap the
    // caller's). Only that thread touches the statement until it is done.
    size_t regions = 1;
    size_t region = 0;         // the region of the block at hand
    std::future<SQLULEN> next; // declared after stmt: done before it goes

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
    void check(SQLRETURN r) const { Check_Odbc(r, SQL_HANDLE_STMT, stmt.get(), secrets); }
    void set_attribute(SQLINTEGER attribute, SQLULEN value) const {
        check(SQLSetStmtAttr(stmt.get(), attribute, reinterpret_cast<SQLPOINTER>(value), 0));
    }

    // Blocks where every column is bounded, or where a row with a longer
    // value can be fetched again by its position (one round trip to a
    // server for many rows); otherwise one row per call, a value longer than
    // its buffer (SQLite does not hold values to their declared size) read
    // again whole with SQLGetData, which the driver must allow on bound
    // columns. Without that, every column is read with SQLGetData.
    void choose_path(SQLHDBC dbc, bool sandbox) {
        // Tests make the sandbox read as the SQL Server drivers do.
        if (!Get_Env(L"ZENOWA_TEST_UNBOUND").empty()) {
            path = ReadPath::Unbound;
            return;
        }
        SQLULEN cursor = SQL_CURSOR_FORWARD_ONLY;
        if (!SQL_SUCCEEDED(SQLGetStmtAttr(stmt.get(), SQL_ATTR_CURSOR_TYPE, &cursor, 0, nullptr)))
            cursor = SQL_CURSOR_FORWARD_ONLY;
        reread_by_position = cursor == SQL_CURSOR_STATIC &&
                             (info(dbc, SQL_STATIC_CURSOR_ATTRIBUTES1) & SQL_CA1_ABSOLUTE);
        // SQLite holds no value to its declared size, and its driver cannot
        // read a longer value again within a block: the sandbox fetches in
        // blocks only when tests ask for it, on tables that keep to their sizes.
        const bool bounded = std::all_of(columns.begin(), columns.end(),
                                         [](const Column& c) { return c.bounded(); });
        if ((!sandbox || !Get_Env(L"ZENOWA_TEST_BLOCKS").empty()) &&
            (bounded || reread_by_position))
            path = ReadPath::Blocks;
        else
            path = row_by_row_path(dbc);
    }

    // One row per fetch: bound where the driver reads a longer value again
    // from a bound column.
    static ReadPath row_by_row_path(SQLHDBC dbc) {
        return info(dbc, SQL_GETDATA_EXTENSIONS) & SQL_GD_BOUND ? ReadPath::RowByRow
                                                                : ReadPath::Unbound;
    }

    static SQLUINTEGER info(SQLHDBC dbc, SQLUSMALLINT type) {
        SQLUINTEGER value = 0;
        if (!SQL_SUCCEEDED(SQLGetInfoW(dbc, type, &value, sizeof value, nullptr)))
            value = 0;
        return value;
    }

    // The rows per block the driver takes, up to rows: 1 when it takes no
    // row arrays, or cannot say how many rows a fetch brought and how each
    // fared. A driver may take fewer rows than asked (01S02): what it took
    // is read back. The first row comes alone, as the open reads it.
    SQLULEN take_row_array(SQLULEN rows) {
        const SQLRETURN r = SQLSetStmtAttr(stmt.get(), SQL_ATTR_ROW_ARRAY_SIZE,
                                           reinterpret_cast<SQLPOINTER>(rows), 0);
        if (!SQL_SUCCEEDED(r))
            return 1;
        if (r == SQL_SUCCESS_WITH_INFO)
            check(SQLGetStmtAttr(stmt.get(), SQL_ATTR_ROW_ARRAY_SIZE, &rows, 0, nullptr));
        set_attribute(SQL_ATTR_ROW_ARRAY_SIZE, 1);
        if (rows <= 1)
            return 1;
        status.resize(rows);
        if (!SQL_SUCCEEDED(SQLSetStmtAttr(stmt.get(), SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0)) ||
            !SQL_SUCCEEDED(SQLSetStmtAttr(stmt.get(), SQL_ATTR_ROW_STATUS_PTR, status.data(), 0)))
            return 1;
        return rows;
    }

    void bind_columns(SQLHDBC dbc) {
        // Short slots only where a row with a longer value is read again.
        const SQLULEN limit =
            path == ReadPath::Blocks && reread_by_position ? kShortBoundChars : kMaxBoundChars;
        size_t row_bytes = 0;
        for (Column& c : columns) {
            c.set_width(limit);
            c.narrow = Ascii_Text_Type(c.type);
            row_bytes += c.slot_bytes();
        }
        if (path == ReadPath::Blocks) {
            block_rows = take_row_array(std::clamp<SQLULEN>(
                kBlockBufferBytes / std::max<size_t>(row_bytes, 1), 1, kMaxBlockRows));
            // Without row arrays a table whose values fit their slots is
            // still read bound, one row at a time.
            if (block_rows == 1)
                path = std::all_of(columns.begin(), columns.end(),
                                   [limit](const Column& c) { return c.bounded(limit); })
                           ? ReadPath::RowByRow
                           : row_by_row_path(dbc);
            if (path == ReadPath::Unbound)
                return;
        }
        regions = path == ReadPath::Blocks && reread_by_position ? 2 : 1;
        for (Column& c : columns) {
            c.buffer.resize(c.slot_bytes() * block_rows * regions);
            c.indicators.resize(block_rows * regions);
        }
        bind(region);
    }

    // The columns bound to the slots of one region.
    void bind(size_t into) {
        for (size_t i = 0; i < columns.size(); ++i) {
            Column& c = columns[i];
            check(SQLBindCol(
                stmt.get(), static_cast<SQLUSMALLINT>(i + 1), c.narrow ? SQL_C_CHAR : SQL_C_WCHAR,
                c.buffer.data() + into * block_rows * c.slot_bytes(),
                static_cast<SQLLEN>(c.slot_bytes()), c.indicators.data() + into * block_rows));
        }
    }

    void wait_for_next() const {
        if (next.valid())
            next.wait();
    }

    // Closed: nothing of the result stays, so that the next open reads its
    // own from its first row.
    void close() {
        wait_for_next();
        stmt.reset();
        const CursorLocation kept = location;
        *this = Impl();
        location = kept;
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
            check(r);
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

    // Reads the current row's columns: from the buffers, a longer value with
    // SQLGetData, or the whole row again on its own.
    void read_row() {
        for (size_t i = 0; i < columns.size(); ++i)
            if (!read_column(i)) {
                read_row_again();
                return;
            }
    }

    // The current row fetched again alone by its position, every column
    // unbound meanwhile so that any driver reads them with SQLGetData. The
    // block at hand stays in the buffers; the next block is fetched from
    // its position.
    void read_row_again() {
        wait_for_next();
        check(SQLFreeStmt(stmt.get(), SQL_UNBIND));
        set_attribute(SQL_ATTR_ROW_ARRAY_SIZE, 1);
        array_size = 1;
        repositioned = true;
        const SQLRETURN r =
            SQLFetchScroll(stmt.get(), SQL_FETCH_ABSOLUTE, block_start + static_cast<SQLLEN>(row));
        if (r == SQL_NO_DATA)
            throw AppError(kErrNoCurrentRow, L"読み直す行がカーソルにありません。");
        check(r);
        for (size_t i = 0; i < columns.size(); ++i)
            columns[i].null = !get_data(static_cast<SQLUSMALLINT>(i + 1), columns[i].text);
        bind(region);
    }

    // False when the value is longer than its buffer and the row is to be
    // read again on its own.
    bool read_column(size_t index) {
        Column& c = columns[index];
        const size_t at = region * block_rows + row;
        const SQLLEN indicator = c.buffer.empty() ? 0 : c.indicators[at];
        const char* const slot = c.buffer.data() + at * c.slot_bytes();
        const size_t bytes = indicator > 0 ? static_cast<size_t>(indicator) : 0;
        const bool whole_in_buffer =
            !c.buffer.empty() && (indicator == SQL_NULL_DATA ||
                                  (indicator >= 0 && bytes < c.slot_bytes() &&
                                   (!c.narrow || std::all_of(slot, slot + bytes, [](char b) {
                                       return static_cast<unsigned char>(b) < 0x80;
                                   }))));
        if (!whole_in_buffer && path == ReadPath::Blocks && reread_by_position)
            return false;
        if (!whole_in_buffer) {
            // Within a block, SQLGetData reads the row the cursor is set to.
            if (array_size > 1)
                check(SQLSetPos(stmt.get(), static_cast<SQLSETPOSIROW>(row + 1), SQL_POSITION,
                                SQL_LOCK_NO_CHANGE));
            c.null = !get_data(static_cast<SQLUSMALLINT>(index + 1), c.text);
            return true;
        }
        c.null = indicator == SQL_NULL_DATA;
        if (c.null)
            return true;
        if (c.narrow)
            c.text.assign(slot, slot + bytes);
        else
            c.text.assign(reinterpret_cast<const wchar_t*>(slot), bytes / sizeof(wchar_t));
        return true;
    }

    // The position to fetch the block after the one at hand from: after a
    // row was read again the cursor stands on it, within a block already
    // read. 0 when the block simply follows.
    SQLLEN next_position() {
        const SQLLEN position = repositioned ? block_start + static_cast<SQLLEN>(block_count) : 0;
        repositioned = false;
        return position;
    }

    // Fetches a block (from position, or the next) into the slots of
    // region into; its rows, 0 at the end of the result. A fetch that
    // succeeds must bring rows: a driver that ignored where to count them
    // would otherwise end the result early, unnoticed.
    SQLULEN fetch_rows(size_t into, SQLLEN position) {
        if (started && array_size != block_rows) {
            set_attribute(SQL_ATTR_ROW_ARRAY_SIZE, block_rows);
            array_size = block_rows;
        }
        started = true;
        if (regions > 1)
            bind(into);
        fetched = 0;
        const SQLRETURN r = position ? SQLFetchScroll(stmt.get(), SQL_FETCH_ABSOLUTE, position)
                                     : SQLFetch(stmt.get());
        if (r == SQL_NO_DATA)
            return 0;
        check(r);
        if (fetched == 0 || fetched > array_size)
            throw AppError(
                kErrFetchWithoutRows,
                L"ODBC ドライバーが行の取得に成功しましたが、取得した行数を返しませんでした。");
        // A row of the block that could not be read fails the fetch.
        if (r == SQL_SUCCESS_WITH_INFO &&
            std::any_of(status.begin(), status.begin() + static_cast<ptrdiff_t>(fetched),
                        [](SQLUSMALLINT s) { return s == SQL_ROW_ERROR; }))
            Throw_Diag(SQL_HANDLE_STMT, stmt.get(), secrets);
        return fetched;
    }

    // The next block, fetched already or now; false at the end of the
    // result. A failure of its fetch is raised here, when it is reached.
    bool fetch_block() {
        const size_t into = (region + 1) % regions;
        const SQLULEN rows = next.valid() ? next.get() : fetch_rows(into, next_position());
        region = into;
        row = 0;
        block_start += static_cast<SQLLEN>(block_count);
        block_count = rows;
        if (rows == 0)
            return false;
        if (regions > 1)
            next = std::async(std::launch::async,
                              [this, after = (region + 1) % regions, position = next_position()] {
                                  return fetch_rows(after, position);
                              });
        return true;
    }

    // The next row: from the block at hand, or from the driver.
    void fetch() {
        connection->check_cancelled();
        if (path == ReadPath::Blocks && row + 1 < block_count) {
            ++row;
        } else if (path == ReadPath::Blocks) {
            if (!fetch_block()) {
                eof = true;
                return;
            }
        } else {
            const SQLRETURN r = SQLFetch(stmt.get());
            if (r == SQL_NO_DATA) {
                eof = true;
                return;
            }
            check(r);
        }
        read_row();
    }

    FieldValue value(size_t index) const {
        const Column& c = columns[index];
        return c.null ? FieldValue(Null{}) : Typed_Value(c.type, c.text);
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
    impl_->connection = &c;
    impl_->stmt = std::move(stmt);
    impl_->eof = false;
    try {
        impl_->choose_path(c.dbc.get(), c.sandbox);
        if (impl_->path != ReadPath::Unbound)
            impl_->bind_columns(c.dbc.get());
        impl_->fetch();
    } catch (...) {
        impl_->close();
        throw;
    }
    impl_->bof = impl_->eof;
}

void Recordset::Close() {
    impl_->require_open();
    impl_->close();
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
    std::wstring text;
    Append_Row_Text(text, column_sep, row_sep, null_text);
    return text;
}

void Recordset::Append_Row_Text(std::wstring& text, const std::wstring& column_sep,
                                const std::wstring& row_sep, const std::wstring& null_text) {
    impl_->require_row();
    for (size_t i = 0; i < impl_->columns.size(); ++i) {
        const Column& c = impl_->columns[i];
        if (i)
            text += column_sep;
        if (c.null)
            text += null_text;
        else
            Append_Row_Value_Text(text, c.type, c.text);
    }
    text += row_sep;
    MoveNext();
}
