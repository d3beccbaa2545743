#pragma once
// Another program reading a sandbox database: an unfinished query holds the
// file's read lock, so that nobody can commit a change to it, until the lock
// is let go (at once, or from a thread after a while).
//
//   ReadLock lock(sb.main_connection(), L"SELECT * FROM MSTORI.dbo.MTGIJU");
//   lock.release_after(1500);
#include "database/connection.h"
#include "database/recordset.h"

#include <thread>

class ReadLock {
  public:
    ReadLock(const std::wstring& connection_string, const std::wstring& sql);
    ~ReadLock();
    ReadLock(const ReadLock&) = delete;
    ReadLock& operator=(const ReadLock&) = delete;

    void release_after(unsigned milliseconds);
    void release();

  private:
    Connection cn_;
    Recordset rs_;
    std::thread releaser_;
};
