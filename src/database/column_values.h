#pragma once
// A column's value from the text a driver gives for it, and the text a row
// shows it as.
#include "basics/value.h"

#include <windows.h>

#include <sql.h>
#include <sqlext.h>

#include <string>

// A column of a type whose text every driver gives in ASCII (numbers and
// dates), which can be read as narrow text.
bool Ascii_Text_Type(SQLSMALLINT type);
// The value of a column of the given SQL type whose driver text is text.
FieldValue Typed_Value(SQLSMALLINT type, const std::wstring& text);
// Appends to out what Value_Text prints for that value, spared where the
// driver's text already reads so, and exact numbers with every digit the
// driver gives.
void Append_Row_Value_Text(std::wstring& out, SQLSMALLINT type, const std::wstring& text);
