#pragma once
// The one place where tests catch the AppError they expect an action to
// raise.
#include "basics/error.h"

#include <functional>
#include <optional>

// The AppError the action raised; nothing when it returned normally. Other
// exceptions pass through.
std::optional<AppError> Raised_By(const std::function<void()>& action);
// The number of the AppError the action raised; 0 when it raised none.
long Error_Number(const std::function<void()>& action);
