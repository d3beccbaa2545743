#pragma once
// Shared fixtures for tests: files and folders in the prefix's C: that
// remove themselves, ini files in the ANSI code page, environment variables
// restored afterwards, and message boxes answered and recorded.

#include <ostream>
#include <string>
#include <vector>

// Creates a folder (and its parents) and removes it with all it holds.
class ScopedDir {
  public:
    explicit ScopedDir(std::wstring path);
    ~ScopedDir();
    ScopedDir(const ScopedDir&) = delete;
    ScopedDir& operator=(const ScopedDir&) = delete;
    const std::wstring& path() const { return path_; }

  private:
    std::wstring path_;
    bool created_ = false;
};

// Removes a file or folder tree; missing is fine.
void Remove_Tree(const std::wstring& path);
// Whether a file or folder of that path exists.
bool Exists(const std::wstring& path);
// Removes every installation root the tool probes and their ini folders,
// hidden ones too.
void Remove_Installations();
// Writes bytes exactly; creates the parent folders.
void Write_Bytes(const std::wstring& path, const std::string& bytes);
std::string Read_Bytes(const std::wstring& path);
// The lines of a text that end in CR LF.
size_t Crlf_Lines(const std::string& text);
// Writes an ini file in the ANSI code page with CRLF line ends.
void Write_Ini(const std::wstring& path, const std::vector<std::wstring>& lines);

// Sets (or with unset, removes) an environment variable for the scope.
class ScopedEnv {
  public:
    ScopedEnv(std::wstring name, const std::wstring* value);
    ScopedEnv(std::wstring name, const std::wstring& value) : ScopedEnv(name, &value) {}
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    std::wstring name_;
    std::wstring old_;
    bool had_old_;
};

struct ShownMessage {
    std::wstring text;
    std::wstring title;
    unsigned int flags;
};
std::ostream& operator<<(std::ostream& os, const ShownMessage& m);

// Answers every message box with `answer` and records what was shown.
class MessageRecorder {
  public:
    explicit MessageRecorder(int answer = 1 /* IDOK */);
    ~MessageRecorder();
    MessageRecorder(const MessageRecorder&) = delete;
    MessageRecorder& operator=(const MessageRecorder&) = delete;
    void set_answer(int answer) { answer_ = answer; }
    const std::vector<ShownMessage>& shown() const { return shown_; }

  private:
    int answer_;
    std::vector<ShownMessage> shown_;
};

// UTF-8 for printing wide texts in failure messages.
std::string Utf8(const std::wstring& text);
