#include "basics/error.h"

#include <windows.h>

namespace {

std::string utf8(const std::wstring& text) {
    if (text.empty())
        return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                      nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                        nullptr, nullptr);
    return out;
}

} // namespace

AppError::AppError(long number, std::wstring description, std::wstring sqlstate)
    : number_(number), description_(std::move(description)), sqlstate_(std::move(sqlstate)),
      what_(utf8(description_)) {}
