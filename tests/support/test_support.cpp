#include "support/test_support.h"

#include "host/install.h"
#include "win32/system.h"

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

void Remove_Tree(const std::wstring& path) {
    std::error_code ec;
    fs::remove_all(fs::path(path), ec);
}

bool Exists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void Remove_Installations() {
    for (const InstallRoot& root : kInstallRoots)
        for (const std::wstring& path : {Root_Folder(root), L"C:" + std::wstring(root.app_dir)}) {
            SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            Remove_Tree(path);
        }
}

ScopedDir::ScopedDir(std::wstring path) : path_(std::move(path)) {
    created_ = !fs::exists(fs::path(path_));
    fs::create_directories(fs::path(path_));
}

ScopedDir::~ScopedDir() {
    if (created_)
        Remove_Tree(path_);
}

void Write_Bytes(const std::wstring& path, const std::string& bytes) {
    const fs::path p(path);
    if (p.has_parent_path())
        fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string Read_Bytes(const std::wstring& path) {
    std::ifstream in(fs::path(path), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

size_t Crlf_Lines(const std::string& text) {
    size_t lines = 0;
    for (size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos; at += 2)
        ++lines;
    return lines;
}

void Write_Ini(const std::wstring& path, const std::vector<std::wstring>& lines) {
    std::string bytes;
    for (const auto& line : lines)
        bytes += To_Ansi(line) + "\r\n";
    Write_Bytes(path, bytes);
}

ScopedEnv::ScopedEnv(std::wstring name, const std::wstring* value)
    : name_(std::move(name)), old_(Get_Env(name_)),
      had_old_(GetEnvironmentVariableW(name_.c_str(), nullptr, 0) != 0) {
    SetEnvironmentVariableW(name_.c_str(), value ? value->c_str() : nullptr);
}

ScopedEnv::~ScopedEnv() {
    SetEnvironmentVariableW(name_.c_str(), had_old_ ? old_.c_str() : nullptr);
}

std::string Utf8(const std::wstring& text) {
    if (text.empty())
        return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                      nullptr, 0, nullptr, nullptr);
    std::string out(n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                        nullptr, nullptr);
    return out;
}

std::ostream& operator<<(std::ostream& os, const ShownMessage& m) {
    return os << "{\"" << Utf8(m.text) << "\", \"" << Utf8(m.title) << "\", 0x" << std::hex
              << m.flags << std::dec << "}";
}

MessageRecorder::MessageRecorder(int answer) : answer_(answer) {
    Set_MessageHook([this](const std::wstring& text, const std::wstring& title, unsigned flags) {
        shown_.push_back({text, title, flags});
        return answer_;
    });
}

MessageRecorder::~MessageRecorder() {
    Set_MessageHook(nullptr);
}
