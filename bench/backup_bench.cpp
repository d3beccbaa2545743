// Benchmark driver (not a test): exports MSTORI.dbo.MTGIJU of the server
// given (the sandbox server BENCH when none is) through Backup_Giju into the
// folder given and prints the seconds the export took.
//   backup_bench FOLDER [SERVER]
#include "backup/table_backup.h"
#include "common/error.h"

#include <chrono>
#include <cstdio>

int wmain(int argc, wchar_t** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: backup_bench FOLDER [SERVER]\n");
        return 2;
    }
    const std::wstring server = argc == 3 ? argv[2] : L"BENCH";
    try {
        Connection cn;
        cn.Set_ConnectionString(L"Provider=SQLOLEDB;server=" + server +
                                L";uid=KNGJ-EVE-TUFRBA;pwd=HVD629;database=MSKYAK");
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
