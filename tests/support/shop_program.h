#pragma once
// The fixture of the tests that start the built zenowa.exe: the sandbox shop
// with its shop row, menus and products, and an empty backup folder.
#include "support/program_driver.h"
#include "support/shop_install.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

class ShopProgramTest : public testing::Test {
  protected:
    void SetUp() override;
    // Starts zenowa.exe with the arguments as program.
    void start_program(const std::wstring& arguments = {});

    ShopInstall shop;
    std::unique_ptr<Program> program;

  private:
    std::wstring exe_;
    std::unique_ptr<ScopedDir> backups_;
};
