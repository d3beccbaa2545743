#pragma once
// The backup file's format, both ways: what the writer (table_backup.h) puts
// into a file and what the reader (backup_reader.h) and the restore take out
// of it. A header line of the column names, then a line per row: fields
// between TABs, CR LF after every line, "#NULL#" for a null, all in the ANSI
// code page (Shift-JIS on the shops' PCs), where a character the code page
// lacks is written as "&#x", its Unicode code point in hexadecimal and ";"
// (an emoji as "&#x1F600;"). Values are written as they are, unquoted: a TAB
// or a line break inside one splits its line. Files, tables and what a
// restore reads are not here.
#include <optional>
#include <string>
#include <vector>

// Between the fields of a line, after every line, and in place of a null.
inline constexpr wchar_t kFieldSep[] = L"\t";
inline constexpr wchar_t kLineEnd[] = L"\r\n";
inline constexpr wchar_t kNullText[] = L"#NULL#";
// The line end as the file's bytes. TAB, CR and LF are ASCII, which the code
// page keeps as the same bytes and never uses inside a character, so a
// file's bytes are split into lines and fields as they are.
inline constexpr char kLineEndBytes[] = "\r\n";

// The header line without its line end: the column names between TABs.
std::wstring Header_Text(const std::vector<std::wstring>& names);

// A line's fields: the pieces between its TABs, one more than it has TABs.
// Of a row's text, or of a line of the file's bytes.
std::vector<std::wstring> Split_Fields(const std::wstring& line);
std::vector<std::string> Split_Fields(const std::string& line);

// Text into the file's bytes, a character the code page lacks as its
// reference, never "?" or a look-alike that would read as a different value.
// Each character is converted once and remembered: the ANSI code pages keep
// no state from one character to the next, so a text converts as its
// characters do, and a table's text holds few distinct characters. One
// encoder serves a whole file.
class AnsiEncoder {
  public:
    // Appends text's bytes to out.
    void append(std::string& out, const std::wstring& text);

  private:
    static constexpr size_t kKept = 4;
    static constexpr unsigned char kUnknown = 0xFF, kNone = 0xFE;
    struct Bytes {
        unsigned char size = kUnknown;
        char data[kKept];
    };

    std::string convert(const std::wstring& text, size_t& i);

    std::vector<Bytes> known_ = std::vector<Bytes>(0x10000);
};

// A field's bytes as text, strictly: nullopt for bytes the code page does
// not define, rather than a replacement character. References stay as they
// are.
std::optional<std::wstring> Decode_Field(const std::string& bytes);

// "&#x...;" references back to the characters they stand for; any other
// text stays as it is.
std::wstring Decode_References(const std::wstring& text);
