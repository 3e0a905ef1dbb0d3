// SPDX-License-Identifier: GPL-3.0-or-later
// The build conversation against a real server: how the build line is read and compared with the
// own build.

#include <gtest/gtest.h>

#include <string>

#include "tests/support/conversation_runner.h"
#include "tests/support/script_server.h"

namespace vellumark::update {
namespace {

using testing_support::Conversation;
using testing_support::kPatientWait;
using testing_support::RunConversation;
using testing_support::ScriptServer;
using testing_support::Send;

// One reply line and the own build it is held against, with the outcome text that RunConversation
// must give back for the pair.
struct BuildCase {
    std::string name;
    std::string build_line;  // sent after "YES" CR LF, with its own line end
    std::int32_t own_build;
    std::string outcome;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name on failure, not a
// dump of its bytes.
void PrintTo(const BuildCase& c, std::ostream* out) {
    *out << c.name;
}

class BuildConversationTest : public testing::TestWithParam<BuildCase> {};

TEST_P(BuildConversationTest, ComparesWithTheOwnBuild) {
    const BuildCase& c = GetParam();
    // Both lines go out in one send, so the client has to split them itself at the line ends.
    ScriptServer server({Send("YES\r\n" + c.build_line)});
    const auto result =
        RunConversation(Conversation::kBuild, server.port(), kPatientWait, {}, c.own_build);
    EXPECT_EQ(result.outcome, c.outcome);
    EXPECT_TRUE(result.agrees);
}

// Only a strictly greater build is an update: 8 against 7 is one, 7 against 7 is not. Spaces
// before the number are skipped, but a space, a tab or a second CR after it ends in a connection
// error, while an empty line just means no update. $10 is hexadecimal 16, one above the own 15.
// 2147483648 is one past the largest signed 32-bit value, so it is refused, not wrapped.
INSTANTIATE_TEST_SUITE_P(
    BuildLines, BuildConversationTest,
    testing::Values(BuildCase{"Greater", "8\r\n", 7, "update available"},
                    BuildCase{"Equal", "7\r\n", 7, "no update"},
                    BuildCase{"Smaller", "6\r\n", 7, "no update"},
                    BuildCase{"Empty", "\r\n", 7, "no update"},
                    BuildCase{"LfOnly", "8\n", 7, "update available"},
                    BuildCase{"LeadingSpaces", "   8\r\n", 7, "update available"},
                    BuildCase{"TrailingSpace", "8 \r\n", 7, "connection error"},
                    BuildCase{"TrailingTab", "8\t\r\n", 7, "connection error"},
                    BuildCase{"TwoCrs", "8\r\r\n", 7, "connection error"},
                    BuildCase{"Letters", "eight\r\n", 7, "connection error"},
                    BuildCase{"Decimals", "8.0\r\n", 7, "connection error"},
                    BuildCase{"TooBig", "2147483648\r\n", 7, "connection error"},
                    BuildCase{"Hexadecimal", "$10\r\n", 15, "update available"},
                    BuildCase{"Largest", "2147483647\r\n", 2147483646, "update available"},
                    // The comparison is signed: an all-ones pattern is -1, not a huge build.
                    BuildCase{"SignedComparison", "$FFFFFFFF\r\n", 0, "no update"},
                    BuildCase{"NegativeBuild", "-3\r\n", -4, "update available"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace vellumark::update
