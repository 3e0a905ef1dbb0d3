// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/run_catching_failures.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>

namespace vellumark {
namespace {

// Whatever escapes a tool's work ends it with one line and exit 1, not an abort.
TEST(RunCatchingFailuresTest, SaysWhatEscapedInOneLineAndExitsOne) {
    struct Case {
        std::function<int()> work;
        int exit_code;
        std::string said;
    };
    const Case cases[] = {
        {[] { return 0; }, 0, ""},
        {[] { return 3; }, 3, ""},
        {[]() -> int { throw std::bad_alloc(); }, 1, "vellumark-x: out of memory\n"},
        {[]() -> int { throw std::runtime_error("disk gone"); }, 1,
         "vellumark-x: unexpected failure: disk gone\n"},
        {[]() -> int { throw 42; }, 1, "vellumark-x: unexpected failure\n"},
    };
    for (const Case& c : cases) {
        std::ostringstream err;
        EXPECT_EQ(RunCatchingFailures("vellumark-x", err, c.work), c.exit_code);
        EXPECT_EQ(err.str(), c.said);
    }
}

}  // namespace
}  // namespace vellumark
