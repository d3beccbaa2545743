// The command line that asks for a restore instead of the window.
#include "window/program.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

namespace {

TEST(RestoreRequestedTest, EitherSwitchInAnyCase) {
    const std::pair<const wchar_t*, bool> cases[] = {
        {L"/restore", true}, {L"-RESTORE", true},   {L"  /Restore  ", true}, {L"x /restore", true},
        {L"", false},        {L"/restorex", false}, {L"restore", false},     {L"/re store", false},
    };
    for (const auto& [arguments, requested] : cases)
        EXPECT_EQ(Restore_Requested(arguments), requested) << Utf8(arguments);
}

} // namespace
