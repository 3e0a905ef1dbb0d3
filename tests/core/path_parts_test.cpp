// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/path_parts.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string_view>

namespace vellumark {
namespace {

// Checks how a path is cut into folder and name at its last slash, and how the two are joined
// again. Each case feeds the same path to FolderPart and NamePart, so both have to agree on where
// the cut lies. Only "/" separates; the joining test holds to the same rule.
struct PathCase {
    std::string_view path;
    std::string_view folder;
    std::string_view name;
};

std::ostream& operator<<(std::ostream& out, const PathCase& c) {
    return out << '"' << c.path << '"';
}

class PathPartsTest : public testing::TestWithParam<PathCase> {};

TEST_P(PathPartsTest, SplitsAtTheLastSlashOnly) {
    EXPECT_EQ(FolderPart(GetParam().path), GetParam().folder);
    EXPECT_EQ(NamePart(GetParam().path), GetParam().name);
}

// The slash at the cut is dropped from the folder unless nothing or another slash stands before
// it: "/pics/a.jpg" gives "/pics", but "/a.jpg" gives "/" and "/pics//a.jpg" keeps "/pics//".
// Without any slash the folder is empty and the whole path is the name.
INSTANTIATE_TEST_SUITE_P(
    Paths, PathPartsTest,
    testing::Values(PathCase{"/pics/a.jpg", "/pics", "a.jpg"}, PathCase{"/a/b.jpg", "/a", "b.jpg"},
                    PathCase{"/a.jpg", "/", "a.jpg"}, PathCase{"b.jpg", "", "b.jpg"},
                    PathCase{"pics/b.jpg", "pics", "b.jpg"}, PathCase{"/pics/", "/pics", ""},
                    PathCase{"/", "/", ""}, PathCase{"", "", ""},
                    PathCase{"/pics//a.jpg", "/pics//", "a.jpg"},
                    // ":" and "\" are ordinary name characters on Linux.
                    PathCase{"/party/12:30 party.jpg", "/party", "12:30 party.jpg"},
                    PathCase{"/x/C:\\a\\b.jpg", "/x", "C:\\a\\b.jpg"},
                    PathCase{"C:b.jpg", "", "C:b.jpg"}));

// A slash is added only when the folder does not already end in one, so the root gives "/a.jpg"
// and not "//a.jpg". A trailing backslash does not count as one.
TEST(JoinFolderAndNameTest, PutsOneSlashBetween) {
    EXPECT_EQ(JoinFolderAndName("/web/thumbs", "a.jpg"), "/web/thumbs/a.jpg");
    EXPECT_EQ(JoinFolderAndName("/web/thumbs/", "a.jpg"), "/web/thumbs/a.jpg");
    EXPECT_EQ(JoinFolderAndName("/", "a.jpg"), "/a.jpg");
    EXPECT_EQ(JoinFolderAndName("thumbs", "a.jpg"), "thumbs/a.jpg");
    EXPECT_EQ(JoinFolderAndName("/web\\", "a.jpg"), "/web\\/a.jpg");
}

}  // namespace
}  // namespace vellumark
