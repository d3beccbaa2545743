// Benchmark driver (not a test): exports MSTORI.dbo.MTGIJU of the sandbox
// server BENCH through Backup_Giju into the folder given as the argument and
// prints the seconds the export took.
#include "backup/table_backup.h"
#include "common/error.h"

#include <chrono>
#include <cstdio>

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: backup_bench FOLDER\n");
        return 2;
    }
    try {
        Connection cn;
        cn.Set_ConnectionString(
            L"Provider=SQLOLEDB;server=BENCH;uid=KNGJ-EVE-TUFRBA;pwd=HVD629;database=MSKYAK");
        cn.Open();
        const auto start = std::chrono::steady_clock::now();
        Backup_Giju(cn, argv[1]);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        std::printf("%.3f\n", took.count());
        cn.Close();
        return 0;
    } catch (const AppError& e) {
        std::fprintf(stderr, "error %ld\n", e.number());
        return 1;
    }
}
