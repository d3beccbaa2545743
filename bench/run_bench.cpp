// Benchmark driver (not a test): one run's database work (menus inclusive,
// shop 12) on the server named by the second argument, backups and the
// record into the folder of the first, and prints the seconds it took. MODE
// "window" runs it on the calling thread, as the window's thread once did;
// "worker" through Run_Work, as the window runs it now; "unflushed" as
// "worker" with FlushFileBuffers made a no-op, to tell what making the
// backups and the record durable costs.
#include "common/error.h"
#include "jobs/tax_run.h"
#include "support/import_patch.h"

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

namespace {

BOOL WINAPI no_flush(HANDLE) {
    return TRUE;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    const std::wstring mode = argc == 4 ? argv[3] : L"";
    if (mode != L"window" && mode != L"worker" && mode != L"unflushed") {
        std::fprintf(stderr, "usage: run_bench FOLDER SERVER window|worker|unflushed\n");
        return 2;
    }
    std::unique_ptr<ImportPatch> patch;
    if (mode == L"unflushed")
        patch = std::make_unique<ImportPatch>("FlushFileBuffers",
                                              reinterpret_cast<void*>(&no_flush), "kernel32.dll");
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
        std::printf("%.3f\n", took.count());
        cn.Close();
        return 0;
    } catch (const AppError& e) {
        std::fprintf(stderr, "error %ld\n", e.number());
        return 1;
    }
}
