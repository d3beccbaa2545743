#include "backup/backup_format.h"

#include "win32/system.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <cwchar>

namespace {

template <class Char>
std::vector<std::basic_string<Char>> split_fields(const std::basic_string<Char>& line) {
    const Char sep = static_cast<Char>(kFieldSep[0]);
    std::vector<std::basic_string<Char>> fields;
    size_t start = 0;
    for (size_t tab; (tab = line.find(sep, start)) != line.npos; start = tab + 1)
        fields.push_back(line.substr(start, tab - start));
    fields.push_back(line.substr(start));
    return fields;
}

bool high_surrogate(wchar_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}

std::string reference(unsigned long code) {
    char text[16];
    std::snprintf(text, sizeof text, "&#x%lX;", code);
    return text;
}

} // namespace

std::wstring Header_Text(const std::vector<std::wstring>& names) {
    std::wstring line;
    for (const auto& name : names) {
        if (!line.empty())
            line += kFieldSep;
        line += name;
    }
    return line;
}

std::vector<std::wstring> Split_Fields(const std::wstring& line) {
    return split_fields(line);
}

std::vector<std::string> Split_Fields(const std::string& line) {
    return split_fields(line);
}

void AnsiEncoder::append(std::string& out, const std::wstring& text) {
    // Room for every character's bytes as the table keeps them; a longer
    // piece makes more.
    size_t at = out.size();
    out.resize(at + text.size() * kKept);
    for (size_t i = 0; i < text.size(); ++i) {
        const Bytes& bytes = known_[text[i]];
        if (bytes.size <= kKept) {
            std::memcpy(out.data() + at, bytes.data, kKept);
            at += bytes.size;
            continue;
        }
        const std::string piece = convert(text, i);
        const size_t room = at + piece.size() + (text.size() - i - 1) * kKept;
        if (room > out.size())
            out.resize(room);
        piece.copy(out.data() + at, piece.size());
        at += piece.size();
    }
    out.resize(at);
}

// The bytes of the character at i that the table does not give yet: a
// surrogate pair (i then on its second half) or a high surrogate alone
// (never kept), a character the code page lacks, or one seen first.
std::string AnsiEncoder::convert(const std::wstring& text, size_t& i) {
    const wchar_t c = text[i];
    Bytes& bytes = known_[c];
    if (bytes.size == kNone)
        return reference(c);
    const bool pair =
        high_surrogate(c) && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF;
    const unsigned long code =
        pair ? 0x10000 + ((c - 0xD800ul) << 10) + (text[i + 1] - 0xDC00ul) : c;
    const auto exact = To_Ansi_Exact(text.substr(i, pair ? 2 : 1));
    if (pair)
        ++i;
    if (high_surrogate(c))
        return exact ? *exact : reference(code);
    if (!exact) {
        bytes.size = kNone;
        return reference(code);
    }
    if (exact->size() <= kKept) {
        exact->copy(bytes.data, exact->size());
        bytes.size = static_cast<unsigned char>(exact->size());
    }
    return *exact;
}

std::optional<std::wstring> Decode_Field(const std::string& bytes) {
    if (bytes.empty())
        return std::wstring();
    const int n = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, bytes.data(),
                                      static_cast<int>(bytes.size()), nullptr, 0);
    if (n <= 0)
        return std::nullopt;
    std::wstring text(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()),
                        text.data(), n);
    return text;
}

std::wstring Decode_References(const std::wstring& text) {
    std::wstring out;
    size_t i = 0;
    while (i < text.size()) {
        const size_t at = text.find(L"&#x", i);
        const size_t end = at == std::wstring::npos ? at : text.find(L';', at + 3);
        const size_t digits = end == std::wstring::npos ? 0 : end - (at + 3);
        const bool hex = digits >= 1 && digits <= 6 &&
                         text.find_first_not_of(L"0123456789ABCDEFabcdef", at + 3) == end;
        const unsigned long code =
            hex ? std::wcstoul(text.substr(at + 3, digits).c_str(), nullptr, 16) : 0;
        if (at == std::wstring::npos) {
            out.append(text, i, std::wstring::npos);
            break;
        }
        out.append(text, i, at - i);
        if (!hex || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            out += L'&';
            i = at + 1;
            continue;
        }
        if (code >= 0x10000) {
            out += static_cast<wchar_t>(0xD800 + ((code - 0x10000) >> 10));
            out += static_cast<wchar_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            out += static_cast<wchar_t>(code);
        }
        i = end + 1;
    }
    return out;
}
