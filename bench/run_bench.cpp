// Benchmark driver (not a test): one run's database work (menus inclusive,
// shop 12) on the server named by the second argument, backups and the
// record into the folder of the first, and prints the seconds it took. MODE
// "window" runs it on the calling thread, as the window's thread once did;
// "worker" through Run_Work, as the window runs it now; "unflushed" as
// "worker" with FlushFileBuffers made a no-op, to tell what making the
// backups and the record durable costs. With "flushes" after the mode it
// also prints the seconds spent inside FlushFileBuffers.
#include "basics/error.h"
#include "jobs/tax_run.h"
#include "support/import_patch.h"
#include "win32/work.h"

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

namespace {

BOOL WINAPI no_flush(HANDLE) {
    return TRUE;
}

decltype(&FlushFileBuffers) real_flush = nullptr;
double flush_seconds = 0;

BOOL WINAPI timed_flush(HANDLE file) {
    const auto start = std::chrono::steady_clock::now();
    const BOOL flushed = real_flush(file);
    flush_seconds +=
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return flushed;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    const std::wstring mode = argc >= 4 ? argv[3] : L"";
    const bool flushes = argc == 5 && std::wstring(argv[4]) == L"flushes";
    if ((mode != L"window" && mode != L"worker" && mode != L"unflushed") || argc > 5) {
        std::fprintf(stderr, "usage: run_bench FOLDER SERVER window|worker|unflushed [flushes]\n");
        return 2;
    }
    std::unique_ptr<ImportPatch> patch;
    if (mode == L"unflushed" || flushes)
        patch = std::make_unique<ImportPatch>(
            "FlushFileBuffers",
            reinterpret_cast<void*>(mode == L"unflushed" ? &no_flush : &timed_flush),
            "kernel32.dll");
    if (patch)
        real_flush = reinterpret_cast<decltype(real_flush)>(patch->original());
    try {
        Connection cn;
        cn.Set_ConnectionString(L"Provider=SQLOLEDB;server=" + std::wstring(argv[2]) +
                                L";uid=KNGJ-EVE-TUFRBA;pwd=HVD629;database=MSKYAK");
        cn.Open();
        const std::wstring folder = argv[1];
        const auto work = [&] {
            Run_Tax_Change(cn, 12, {1, kNoChoice, 0, 0}, L"2026/12/12", folder);
        };
        const auto start = std::chrono::steady_clock::now();
        if (mode == L"window")
            work();
        else
            Run_Work(work);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        if (flushes)
            std::printf("%.3f %.3f\n", took.count(), flush_seconds);
        else
            std::printf("%.3f\n", took.count());
        cn.Close();
        return 0;
    } catch (const AppError& e) {
        std::fprintf(stderr, "error %ld\n", e.number());
        return 1;
    }
}
