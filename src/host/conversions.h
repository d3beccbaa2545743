#pragma once
// The host's conversions of field values and text, which every part above
// uses: byte lengths in the ANSI code page, dates, numbers, splitting and
// trimming. Booleans are 16-bit integers: -1 true, 0 false.
#include "basics/value.h"

#include <cstdint>
#include <string>

constexpr int16_t kTrue = -1;
constexpr int16_t kFalse = 0;

constexpr int16_t kSplitFirst = 0;
constexpr int16_t kSplitLast = -1;

int16_t Get_ByteLen(const std::wstring& text);
std::wstring Cut_ByteLen(const FieldValue& value, int16_t length, int16_t fill);
std::wstring Fmt_Date(const FieldValue& value, const std::wstring& format);
int16_t To_Int(const FieldValue& value);
int16_t Split_Str(const std::wstring& text, const std::wstring& separator, std::wstring& left,
                  std::wstring& right, int16_t mode);
std::wstring Trim_Char(const FieldValue& value, const std::wstring& find,
                       const std::wstring& replacement);

// Decimal text of a 16-bit integer as statements carry it: "-12", "0", "7".
std::wstring Int_Text(int16_t n);
