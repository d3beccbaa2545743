// Benchmark driver (not a test): one run's database work (menus inclusive,
// shop 12) on the server named by the second argument, backups into the
// folder of the first, and prints the seconds it took. MODE "window" runs it
// on the calling thread, as the window's thread once did; "worker" through
// Run_Work, as the window runs it now. Either keeps the run's record and
// appends it to ZENOWA.LOG, as the window does between the operator's
// answer and "終了しました".
#include "common/error.h"
#include "jobs/run_record.h"
#include "jobs/tax_run.h"

#include <chrono>
#include <cstdio>
#include <string>

int wmain(int argc, wchar_t** argv) {
    const std::wstring mode = argc == 4 ? argv[3] : L"";
    if (mode != L"window" && mode != L"worker") {
        std::fprintf(stderr, "usage: run_bench FOLDER SERVER window|worker\n");
        return 2;
    }
    try {
        Connection cn;
        cn.Set_ConnectionString(L"Provider=SQLOLEDB;server=" + std::wstring(argv[2]) +
                                L";uid=KNGJ-EVE-TUFRBA;pwd=HVD629;database=MSKYAK");
        cn.Open();
        const std::wstring folder = argv[1];
        const RunChoices choices{1, kNoChoice, 0, 0};
        const auto start = std::chrono::steady_clock::now();
        RunRecord record = Begin_Record(12, Choices_Text(choices));
        const auto work = [&] {
            Run_Tax_Change(cn, 12, choices, L"2026/12/12", folder, &record.tables);
        };
        if (mode == L"worker")
            Run_Work(work);
        else
            work();
        Append_Record(folder, record);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        std::printf("%.3f\n", took.count());
        cn.Close();
        return 0;
    } catch (const AppError& e) {
        std::fprintf(stderr, "error %ld\n", e.number());
        return 1;
    }
}
