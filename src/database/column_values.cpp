#include "database/column_values.h"

#include <cwchar>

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

} // namespace

bool Ascii_Text_Type(SQLSMALLINT type) {
    return is_number_type(type) || is_date_type(type);
}

FieldValue Typed_Value(SQLSMALLINT type, const std::wstring& text) {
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

void Append_Row_Value_Text(std::wstring& out, SQLSMALLINT type, const std::wstring& s) {
    if (is_exact_number_type(type) && Append_Exact_Number_Text(out, s))
        return;
    if (printed_as_stored(type, s))
        out += s;
    else
        out += Value_Text(Typed_Value(type, s));
}
