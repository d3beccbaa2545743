// The run through FreeTDS and the TDS test server, failed at every request
// of its connection in turn: with the connection dropped there, and with
// that request refused. Whatever fails, the run is all or nothing (every
// change, or the shop as before with the error reported or found after a
// lost commit), and each backup file under its final name holds its whole
// table.
#include "basics/error.h"
#include "jobs/tax_run.h"
#include "support/shop_install.h"
#include "win32/system.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

namespace {

const RunChoices kChoices = {1, 2, 1, 2};
const wchar_t kDate[] = L"2026/12/12";

struct Outcome {
    bool completed = false;
    long number = 0;
    Rows menus, products, shop;
};

// The run on a fresh shop whose server has the given faults; the requests
// of its busiest connection when stats is set.
class Sweep {
  public:
    Sweep() {
        Remove_Tree(ShopInstall::kBackupDir);
        tmp_ = std::make_unique<ScopedDir>(ShopInstall::kBackupDir);
        shop_.add_shop_row(L"'2026/12/12'", L"1", L"2");
        shop_.add_menus_and_products();
    }
    ~Sweep() { Set_MessageHook(nullptr); }

    Outcome run(const std::vector<std::wstring>& faults) {
        shop_.sandbox().restart_server(ShopInstall::kServer, faults, stats_file());
        Set_MessageHook([](const std::wstring&, const std::wstring&, unsigned) { return IDOK; });
        Outcome out;
        try {
            Connection cn;
            cn.Set_ConnectionString(shop_.sandbox().main_connection());
            cn.Open();
            // A commit whose answer is lost is looked into: in counts as
            // completed, not in as failed.
            const RunRecord record =
                Run_Tax_Change(cn, ShopInstall::kMiseID, kChoices, kDate, ShopInstall::kBackupDir);
            out.completed = Committed(record.outcome);
            out.number = record.error ? record.error->number() : 0;
        } catch (const AppError& e) {
            out.number = e.number();
        }
        // The server ends its connections before the database is looked at.
        shop_.sandbox().restart_server(ShopInstall::kServer, {});
        out.menus = shop_.menus();
        out.products = shop_.products();
        out.shop = shop_.shop_row();
        return out;
    }

    // The most requests one connection of the last run made.
    int requests() const {
        const std::string stats = Read_Bytes(stats_file());
        int most = 0;
        for (size_t at = 0; (at = stats.find(" requests ", at)) != std::string::npos; ++at)
            most = std::max(most, std::atoi(stats.c_str() + at + 10));
        return most;
    }

    // Each backup under its final name ends with a whole line and holds the
    // header and every row of its table; none is left half written.
    void expect_whole_backups() const {
        const std::pair<const wchar_t*, size_t> tables[] = {
            {L"MTGIJU10%.CSV", 4}, {L"MTTENP10%.CSV", 2}, {L"MTMISE10%.CSV", 1}};
        for (const auto& [name, rows] : tables) {
            EXPECT_FALSE(Exists(ShopInstall::Backup_File(name) + L".tmp")) << Utf8(name);
            if (!Exists(ShopInstall::Backup_File(name)))
                continue;
            const std::string text = Read_Bytes(ShopInstall::Backup_File(name));
            EXPECT_EQ(Crlf_Lines(text), rows + 1) << Utf8(name);
            EXPECT_TRUE(text.ends_with("\r\n")) << Utf8(name);
        }
    }

  private:
    std::wstring stats_file() const { return stats_; }

    ShopInstall shop_;
    std::wstring stats_ = shop_.sandbox().path() + L"/stats";
    std::unique_ptr<ScopedDir> tmp_;
};

TEST(RunSweep, EveryRequestDroppedOrRefusedLeavesAllOrNothing) {
    if (!SandboxDir::tds())
        GTEST_SKIP() << "faults of the TDS test server";
    Outcome done;
    int requests = 0;
    {
        Sweep clean;
        done = clean.run({});
        ASSERT_TRUE(done.completed) << "error " << done.number;
        requests = clean.requests();
    }
    ASSERT_GT(requests, 5);
    std::printf("the run's connection made %d requests\n", requests);
    ASSERT_NE(done.menus, ShopInstall::kMenusBefore);
    for (const wchar_t* fault : {L"drop:request=", L"error:number=50000,request="}) {
        for (int n = 1; n <= requests; ++n) {
            const std::wstring faults = fault + std::to_wstring(n);
            SCOPED_TRACE(Utf8(faults));
            Sweep sweep;
            const Outcome out = sweep.run({faults});
            if (out.completed) {
                EXPECT_EQ(out.menus, done.menus);
                EXPECT_EQ(out.products, done.products);
                EXPECT_EQ(out.shop, done.shop);
            } else {
                EXPECT_NE(out.number, 0);
                EXPECT_EQ(out.menus, ShopInstall::kMenusBefore);
                EXPECT_EQ(out.products, ShopInstall::kProductsBefore);
                EXPECT_EQ(out.shop, ShopInstall::kShopBefore);
            }
            sweep.expect_whole_backups();
        }
    }
}

} // namespace
