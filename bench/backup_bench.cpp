// Benchmark driver (not a test): exports MSTORI.dbo.MTGIJU through
// Backup_Giju into the folder given as the first argument and prints the
// seconds the export took. The server is the sandbox server BENCH, or the one
// named by the second argument (e.g. "127.0.0.1,PORT" through FreeTDS).
#include "backup/table_backup.h"
#include "basics/error.h"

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
