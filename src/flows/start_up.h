#pragma once
// Start-up, before the window or the restore: whether the tool may run at
// all, the installation and its settings, the main connection and what the
// shop row holds.
#include "basics/error.h"
#include "database/connection.h"
#include "flows/operator.h"
#include "host/install.h"
#include "host/settings.h"
#include "jobs/shop_context.h"

#include <memory>
#include <optional>

// What start-up found.
struct Shop {
    Install install;
    DBSetting setting; // setting.MiseID is the shop's number
    ShopSettings mise; // the processing date and rounding; empty when there is no shop row
    std::unique_ptr<Connection> CN;
};

// What start-up raises when the host ini file lacks database settings and
// the shop row then cannot be read: the reading's own error, for the error
// report as before, which the exit code counts as a refusal.
class SettingsMissing : public AppError {
  public:
    explicit SettingsMissing(const AppError& error) : AppError(error) {}
};

// nullopt when the program ends here, refused: another copy runs, there is
// no installation, or this is the headquarters (the operator was told).
// Raises when the shop row cannot be read (the main connection did not open,
// among others), for the error report: SettingsMissing when settings were.
std::optional<Shop> Start_Up(Operator& op);

// The exit code of the error being handled (call inside a catch block) that
// ended the program before its own flow could: kExitRefused for
// SettingsMissing, kExitFailed for any other.
int Failure_Exit_Code();
