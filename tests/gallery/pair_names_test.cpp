// SPDX-License-Identifier: GPL-3.0-or-later
#include "gallery/pair_names.h"

#include <gtest/gtest.h>

namespace vellumark {
namespace {

// Checks how thumbnails are matched with pictures by file name once a prefix and suffix shared by
// the thumbnails are set aside. CheckPairs derives that decoration from the whole of both lists
// and reports the pairs that don't fit it; NamesCorrespond and DescribeMismatches then work from
// its result, so it has to run first. Indexes in the result count from 0, while the described
// pairs count from 1.
FileList In(const char* folder, std::initializer_list<const char*> names) {
    FileList paths;
    for (const char* name : names)
        paths.push_back(std::string(folder) + "/" + name);
    return paths;
}

// One call of CheckPairs and what it must give. The indexes are in ascending order, and positions
// that only the longer list has count as mismatches.
struct PairCase {
    const char* what;
    FileList thumbnails;
    FileList pictures;
    std::vector<std::size_t> mismatched;  // indexes
    const char* prefix;
    const char* suffix;
};

TEST(CheckPairsTest, NamesCorrespondOnceTheSharedDecorationIsRemoved) {
    // A decoration needs no majority: in "shifted by one" only the first of three pairs fits "t_",
    // yet that prefix is expected. Once chosen it binds every pair, so c.jpg against c.jpg is a
    // mismatch among thumbnails that start with "t_".
    const PairCase cases[] = {
        {"same names",
         In("/t", {"beach.jpg", "sunset.jpg"}),
         In("/p", {"beach.jpg", "sunset.jpg"}),
         {},
         "",
         ""},
        {"one linked to the wrong picture",
         In("/t", {"beach.jpg", "sunset.jpg"}),
         In("/p", {"beach.jpg", "zebra.jpg"}),
         {1},
         "",
         ""},
        {"prefix",
         In("/t", {"t_beach.jpg", "t_sunset.jpg"}),
         In("/p", {"beach.jpg", "sunset.jpg"}),
         {},
         "t_",
         ""},
        {"suffix",
         In("/t", {"beach_thumb.jpg", "sunset_thumb.jpg"}),
         In("/p", {"beach.jpg", "sunset.jpg"}),
         {},
         "",
         "_thumb"},
        {"prefix and suffix",
         In("/t", {"tn-a-small.jpg", "tn-b-small.jpg"}),
         In("/p", {"a.jpg", "b.jpg"}),
         {},
         "tn-",
         "-small"},
        {"decoration of most pairs; the odd one is a mismatch",
         In("/t", {"t_a.jpg", "t_b.jpg", "c.jpg", "t_d.jpg"}),
         In("/p", {"a.jpg", "b.jpg", "c.jpg", "d.jpg"}),
         {2},
         "t_",
         ""},
        {"shifted by one",
         In("/t", {"t_1.jpg", "t_2.jpg", "t_3.jpg"}),
         In("/p", {"1.jpg", "3.jpg", "4.jpg"}),
         {1, 2},
         "t_",
         ""},
        {"letter case and extension do not count",
         In("/t", {"Beach.JPG", "SUNSET.jpeg"}),
         In("/p", {"beach.jpg", "sunset.JPG"}),
         {},
         "",
         ""},
        {"a name inside another is no match",
         In("/t", {"beach.jpg", "beach2.jpg"}),
         In("/p", {"beach.jpg", "beach.jpg"}),
         {1},
         "",
         ""},
        {"thumbnails left over", In("/t", {"a.jpg", "b.jpg"}), In("/p", {"a.jpg"}), {1}, "", ""},
        {"pictures left over",
         In("/t", {"a.jpg"}),
         In("/p", {"a.jpg", "b.jpg", "c.jpg"}),
         {1, 2},
         "",
         ""},
        {"empty lists", {}, {}, {}, "", ""},
        {"nothing corresponds",
         In("/t", {"x.jpg", "y.jpg"}),
         In("/p", {"a.jpg", "b.jpg"}),
         {0, 1},
         "",
         ""},
    };
    for (const PairCase& c : cases) {
        SCOPED_TRACE(c.what);
        const PairCheck check = CheckPairs(c.thumbnails, c.pictures);
        std::vector<std::size_t> mismatched;
        mismatched.reserve(check.mismatches.size());
        for (const PairMismatch& mismatch : check.mismatches)
            mismatched.push_back(mismatch.index);
        EXPECT_EQ(mismatched, c.mismatched);
        // The count must agree with the list here, as these cases are small enough to be listed in
        // full.
        EXPECT_EQ(check.mismatch_count, c.mismatched.size());
        EXPECT_EQ(check.thumbnail_prefix, c.prefix);
        EXPECT_EQ(check.thumbnail_suffix, c.suffix);
    }
}

TEST(CheckPairsTest, ListsTheFirstMismatchesAndCountsTheRest) {
    FileList thumbnails;
    FileList pictures;
    for (int i = 0; i < 30; ++i) {
        thumbnails.push_back("/t/" + std::to_string(i) + ".jpg");
        // Pairs 0 to 4 have equal names and the other 25 differ. The picture's number ends in the
        // thumbnail's, as 105 does in 5, but decoration is taken off thumbnails only, so this is
        // no match.
        pictures.push_back("/p/" + std::to_string(i < 5 ? i : i + 100) + ".jpg");
    }
    // The limit of 3 shortens the list, not the count, which leaves 25 - 3 = 22 for the closing
    // line of the description.
    const PairCheck check = CheckPairs(thumbnails, pictures, 3);
    EXPECT_EQ(check.mismatch_count, 25u);
    ASSERT_EQ(check.mismatches.size(), 3u);
    EXPECT_EQ(check.mismatches[0].index, 5u);
    EXPECT_EQ(check.mismatches[0].thumbnail_name, "5.jpg");
    EXPECT_EQ(check.mismatches[0].picture_name, "105.jpg");
    EXPECT_EQ(DescribeMismatches(check),
              "pair 6: thumbnail 5.jpg, picture 105.jpg\n"
              "pair 7: thumbnail 6.jpg, picture 106.jpg\n"
              "pair 8: thumbnail 7.jpg, picture 107.jpg\n"
              "... and 22 more\n");
}

TEST(CheckPairsTest, SinglePairsAreJudgedByTheDecorationOfTheWhole) {
    const PairCheck check =
        CheckPairs(In("/t", {"t_a.jpg", "t_b.jpg"}), In("/p", {"a.jpg", "b.jpg"}));
    // This pair was in neither list; the "t_" found there is removed and letter case ignored.
    EXPECT_TRUE(NamesCorrespond(check, "/t/t_c.jpg", "/p/C.JPG"));
    // Equal names still fail, because the thumbnail lacks the prefix the others have.
    EXPECT_FALSE(NamesCorrespond(check, "/t/c.jpg", "/p/c.jpg"));
    // The side that has run out of files shows as "(none)", and no closing line follows when every
    // mismatch is listed.
    EXPECT_EQ(DescribeMismatches(CheckPairs(In("/t", {"a.jpg"}), In("/p", {"a.jpg", "b.jpg"}))),
              "pair 2: thumbnail (none), picture b.jpg\n");
}

}  // namespace
}  // namespace vellumark
