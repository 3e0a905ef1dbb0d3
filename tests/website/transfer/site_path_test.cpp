// SPDX-License-Identifier: GPL-3.0-or-later
#include "website/transfer/site_path.h"

#include <gtest/gtest.h>

#include <string>

namespace vellumark::website {
namespace {

// Checks which paths CheckSitePath lets through and how JoinSitePath puts a root in front of one.
// Each row pairs a path and the root_allowed flag with the expected verdict, and the parameterized
// test turns that into either a success or a kBadName failure with a message.
struct PathRow {
    // Becomes the test's name through the lambda below, so it must be unique and hold only
    // letters, digits and underscores.
    const char* name;
    // A std::string, because the NulByte row holds a zero byte: its length of 3 is given
    // explicitly, or the text would end after "a".
    std::string path;
    bool root_allowed;
    bool safe;
};

class CheckSitePathTest : public ::testing::TestWithParam<PathRow> {};

TEST_P(CheckSitePathTest, AcceptsOnlyNamesThatCannotBecomeAnotherCommand) {
    const SiteResult result = CheckSitePath(GetParam().path, GetParam().root_allowed);
    if (GetParam().safe) {
        EXPECT_TRUE(result.ok()) << result.message;
    } else {
        EXPECT_EQ(result.failure, SiteFailure::kBadName);
        EXPECT_FALSE(result.message.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, CheckSitePathTest,
    ::testing::Values(
        PathRow{"Plain", "pics/a.jpg", false, true},
        PathRow{"OddButHarmless", "a b/it's 100%#?.jpg", false, true},
        PathRow{"LeadingDash", "-rf", false, true}, PathRow{"NotUtf8", "caf\xE9.jpg", false, true},
        PathRow{"DotsInsideAName", "a..b/.hidden", false, true},
        PathRow{"RootWhereAllowed", "", true, true}, PathRow{"RootWhereNot", "", false, false},
        PathRow{"FtpCommandInjection", "x\r\nDELE y", false, false},
        PathRow{"LineFeedAlone", "x\nDELE y", false, false},
        PathRow{"NulByte", std::string("a\0b", 3), false, false},
        PathRow{"Delete", "a\x7F", false, false}, PathRow{"Tab", "a\tb", false, false},
        PathRow{"Absolute", "/etc/passwd", false, false},
        PathRow{"ParentPart", "a/../../b", false, false},
        PathRow{"ParentAlone", "..", false, false}, PathRow{"DotPart", "./a", false, false},
        PathRow{"EmptyPart", "a//b", false, false}, PathRow{"TrailingSlash", "a/", false, false}),
    [](const ::testing::TestParamInfo<PathRow>& info) { return std::string(info.param.name); });

// The second case shows that the slash is added whatever the root, so the result is absolute.
TEST(JoinSitePathTest, JoinsWithOneSlash) {
    EXPECT_EQ(JoinSitePath("/var/www", "a/b.jpg"), "/var/www/a/b.jpg");
    EXPECT_EQ(JoinSitePath("", "a.jpg"), "/a.jpg");
}

}  // namespace
}  // namespace vellumark::website
