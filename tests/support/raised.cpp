#include "support/raised.h"

std::optional<AppError> Raised_By(const std::function<void()>& action) {
    try {
        action();
    } catch (const AppError& e) {
        return e;
    }
    return std::nullopt;
}

long Error_Number(const std::function<void()>& action) {
    const auto e = Raised_By(action);
    return e ? e->number() : 0;
}
