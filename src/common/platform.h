#pragma once
// Everything the tool takes from the platform, in one place: files, the
// environment, the ini reader, ANSI conversion, message boxes, the
// previous-instance test, pumping pending messages, work beside the window's
// thread, the taskbar button's progress and the database client.
// The Win32 implementation sits beside this header.
#include "common/error.h"
#include "common/value.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

// ---- files and folders --------------------------------------------------
// An existing file or folder that is neither hidden nor a system item.
bool Path_Exists(const std::wstring& path);
// As Path_Exists, but a folder of that name does not count.
bool File_Exists(const std::wstring& path);
// An existing folder (attributes play no part).
bool Folder_Exists(const std::wstring& path);

// ---- environment and ini ------------------------------------------------
// An undefined variable reads as the empty text.
std::wstring Get_Env(const std::wstring& name);
// GetPrivateProfileStringA: the buffer is filled as the platform fills it.
unsigned long Ini_ReadA(const std::string& section, const std::string& key,
                        const std::string& default_text, std::string& buffer,
                        const std::string& file);
// GetSystemDirectoryA into a buffer of buffer.size() characters.
unsigned int System_DirA(std::string& buffer);

// ---- ANSI code page -----------------------------------------------------
std::string To_Ansi(const std::wstring& text);
// The text in the ANSI code page only when every character has a form of
// its own there; nullopt when one would come out as "?" or as a look-alike.
std::optional<std::string> To_Ansi_Exact(const std::wstring& text);
std::wstring From_Ansi(const std::string& bytes);

// ---- message boxes ------------------------------------------------------
// Flags and results are MessageBoxW's (MB_OK, MB_YESNO, IDYES ...).
int Show_Message(const std::wstring& text, const std::wstring& title, unsigned int flags);
// Tests answer message boxes through this hook; an empty hook restores
// the real MessageBoxW.
using MessageHook =
    std::function<int(const std::wstring& text, const std::wstring& title, unsigned int flags)>;
void Set_MessageHook(MessageHook hook);

// ---- process ------------------------------------------------------------
// True when another copy of the tool already holds the instance mutex.
// The first call takes the mutex for the life of the process.
bool Previous_Instance();
// Lets the window thread run what is waiting (paint, timer ticks).
void Do_Events();

// ---- work beside the window ---------------------------------------------
// Runs work on a thread of its own while this thread, the window's, keeps
// answering its messages, so that Windows never takes the window for hung.
// Returns once the work has ended, and raises again here, unchanged, what
// the work raised. The work never touches the window: message boxes and
// whatever else it needs of the window's thread go through On_Window_Thread.
//
// Only the work touches what it is given. When this thread fails meanwhile
// (a posted call, or a message handled while waiting, raised), cancel is
// called here to make the work end soon (Connection::Cancel), and Run_Work
// waits for the work's end before it raises that failure.
void Run_Work(const std::function<void()>& work, const std::function<void()>& cancel = {});
// From the window's thread, while a work of Run_Work runs (a message handler
// that fails inside it): cancels the work as above and returns true once it
// has ended. Calls the work hands to the window's thread from then on are
// not run: they raise in the work. True at once when no work runs; false,
// without waiting, when the work waits for this thread (the handler failed
// inside a message box of the work): the work is then held there and still
// owns what it was given.
bool Cancel_Work();
// Runs call on the window's thread and returns when it has: at once when
// called there; from the work of Run_Work the window's thread runs it while
// the work waits. What call raises is raised again in the caller.
void On_Window_Thread(const std::function<void()>& call);

// ---- taskbar button -----------------------------------------------------
// What the window's taskbar button shows of a run: nothing, work of unknown
// extent, done of total, or the error state.
enum class TaskbarState { None, Indeterminate, Normal, Error };
// Shows it on the button (done and total count for Normal only). Any thread
// may call it; the window's thread shows it, from the work of Run_Work as
// soon as it is free, the latest state only.
void Show_Progress(TaskbarState state, unsigned long long done = 0, unsigned long long total = 0);
// The shell's "TaskbarButtonCreated" message, registered once.
unsigned int Taskbar_Button_Message();
// The window (its HWND) whose button shows the progress, on that message;
// null when the window goes. Needs COM on the window's thread (Com_Thread).
void Taskbar_Button_Created(void* window);
// Tests watch the progress through this hook, called on the window's thread
// instead of the taskbar; an empty hook restores the taskbar.
using ProgressHook =
    std::function<void(TaskbarState state, unsigned long long done, unsigned long long total)>;
void Set_ProgressHook(ProgressHook hook);
// COM on this thread (single-threaded apartment) for the life of the object.
class Com_Thread {
  public:
    Com_Thread();
    ~Com_Thread();
    Com_Thread(const Com_Thread&) = delete;
    Com_Thread& operator=(const Com_Thread&) = delete;

  private:
    bool initialized_;
};

// ---- database client (ODBC) ---------------------------------------------
enum class CursorType { ForwardOnly, Static };
enum class CursorLocation { Server, Client };

class Recordset;

// A connection. The connection string is the ADO form that Make_CNString
// builds; the access layer turns it into an ODBC string for the driver named
// by ZENOWA_ODBC_DRIVER ("SQL Server" by default) or, with ZENOWA_SANDBOX
// set, into the sandbox's SQLite file. Every failure raises AppError; no
// error text ever holds the password.
class Connection {
  public:
    Connection();
    virtual ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void Set_ConnectionString(const std::wstring& text);
    const std::wstring& ConnectionString() const;
    void Set_ConnectionTimeout(long seconds);
    void Set_CommandTimeout(long seconds);

    virtual void Open();
    // Raises when the connection is not open.
    virtual void Close();
    bool Is_Open() const;

    // Runs a statement; any rows it returns are released unread. Returns
    // the rows it changed as the driver tells them (-1 when it does not).
    virtual long long Execute(const std::wstring& sql);
    // Autocommit off. A commit or rollback that fails closes the connection
    // (never switching autocommit back on, which would commit what is
    // open), so that the server rolls back, and then raises.
    virtual void BeginTrans();
    virtual void CommitTrans();
    virtual void RollbackTrans();
    bool In_Transaction() const;
    // Asks the server whether the transaction begun here is still open: a
    // deadlock victim's or a broken connection's is not, and statements
    // would then commit one by one.
    bool Transaction_Still_Open();

    // From another thread, to end the work that uses the connection: the
    // statement being run is cancelled, and every later statement, fetch or
    // commit on the connection raises, until it is opened again.
    void Cancel();

    // The text that goes to the server for a statement: unchanged on SQL
    // Server, adapted on a sandbox connection. Tests override it to record.
    virtual std::wstring Statement_Text(const std::wstring& sql);

    struct Impl;

  private:
    // A recordset runs its statements on the connection's handle.
    friend class Recordset;
    Impl& impl() { return *impl_; }
    std::unique_ptr<Impl> impl_;
};

// A transaction on a connection, begun when made. Commit may raise; what was
// not committed is rolled back when the object goes, without raising.
class Transaction {
  public:
    explicit Transaction(Connection& cn);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void Commit();

  private:
    Connection& cn_;
};

// A read-only result set, row by row.
class Recordset {
  public:
    Recordset();
    ~Recordset();
    Recordset(const Recordset&) = delete;
    Recordset& operator=(const Recordset&) = delete;

    void Set_CursorLocation(CursorLocation location);
    void Open(const std::wstring& sql, Connection& cn, CursorType type);
    void Close();
    bool Is_Open() const;

    bool At_BOF() const;
    bool At_EOF() const;
    // The rows of the result as the driver told them when it opened (a
    // server's static cursor), -1 when it did not (or for none).
    long long Record_Count() const;
    int Field_Count() const;
    std::wstring Field_Name(int index) const;
    FieldValue Field(int index) const;
    FieldValue Field(const std::wstring& name) const;
    void MoveNext();
    // The current row as text: fields joined by column_sep, row_sep after the
    // row, null_text for a null. Moves on one row.
    std::wstring Row_Text(const std::wstring& column_sep, const std::wstring& row_sep,
                          const std::wstring& null_text);
    // The same appended to text, which spares a row's copy where rows are
    // gathered.
    void Append_Row_Text(std::wstring& text, const std::wstring& column_sep,
                         const std::wstring& row_sep, const std::wstring& null_text);

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};
