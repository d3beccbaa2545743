#include "support/read_lock.h"

#include <chrono>

ReadLock::ReadLock(const std::wstring& connection_string, const std::wstring& sql) {
    cn_.Set_ConnectionString(connection_string);
    cn_.Open();
    rs_.Open(sql, cn_, CursorType::ForwardOnly);
}

ReadLock::~ReadLock() {
    if (releaser_.joinable())
        releaser_.join();
    release();
}

void ReadLock::release_after(unsigned milliseconds) {
    releaser_ = std::thread([this, milliseconds] {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
        release();
    });
}

void ReadLock::release() {
    if (rs_.Is_Open())
        rs_.Close();
    if (cn_.Is_Open())
        cn_.Close();
}
