#pragma once
// A fixture for a run's database work on a sandbox shop: the shop row of
// 2026/12/12 (rounding 1 and 2), the menus and products, an empty backup
// folder, and a connection open to the shop's main database. Message boxes
// go back to the real ones afterwards.
#include "database/connection.h"
#include "support/shop_install.h"

#include <gtest/gtest.h>

#include <memory>

class RunShopTest : public testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    ShopInstall shop;
    Connection cn;

  private:
    std::unique_ptr<ScopedDir> backups_;
};
