// SPDX-License-Identifier: GPL-3.0-or-later
#include "snippet/sort_file_lists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <utility>

namespace vellumark {
namespace {

// Sorts small and random lists with SortFileLists and compares them with the order of their bytes,
// up and down. The thumbnail and picture lists are each ordered by their own entries, and they
// match up afterwards only because their names do. Fixed pairs settle how particular characters
// rank, and ExchangePass serves as a slow reference for the random lists. ApplySortOptions is
// tested for how its two switches combine. Sorting happens in place, so a test that needs the
// input again copies it first.
FileList InFolder(const std::string& folder, std::initializer_list<const char*> names) {
    FileList entries;
    for (const char* name : names)
        entries.push_back(folder + name);
    return entries;
}

TEST(SortFileListsTest, OrdersBytesWithoutFoldingCase) {
    FileList thumbnails =
        InFolder("/photos/t/", {"b.jpg", "B.jpg", "a10.jpg", "a2.jpg", "A1.jpg", "a.jpg"});
    FileList pictures =
        InFolder("/photos/p/", {"b.jpg", "B.jpg", "a10.jpg", "a2.jpg", "A1.jpg", "a.jpg"});

    SortFileLists(thumbnails, pictures, true);
    // Capitals come before small letters. "a.jpg" precedes "a10.jpg" because "." is below the
    // digits, and "a10.jpg" precedes "a2.jpg" because "1" is below "2": digits are not read as
    // numbers.
    EXPECT_EQ(pictures,
              InFolder("/photos/p/", {"A1.jpg", "B.jpg", "a.jpg", "a10.jpg", "a2.jpg", "b.jpg"}));
    EXPECT_EQ(thumbnails,
              InFolder("/photos/t/", {"A1.jpg", "B.jpg", "a.jpg", "a10.jpg", "a2.jpg", "b.jpg"}));

    // Starts from the lists just sorted upwards, so the result has to be their exact reverse.
    SortFileLists(thumbnails, pictures, false);
    EXPECT_EQ(pictures,
              InFolder("/photos/p/", {"b.jpg", "a2.jpg", "a10.jpg", "a.jpg", "B.jpg", "A1.jpg"}));
}

// Pairs of entries in ascending order: the first must come before the second.
class EntryOrderTest : public testing::TestWithParam<std::pair<const char*, const char*>> {};

TEST_P(EntryOrderTest, SmallerEntryComesFirstEitherWay) {
    const auto [smaller, larger] = GetParam();
    // Begins in the wrong order, so a sort that did nothing would fail; the descending list below
    // does the same.
    FileList ascending = {larger, smaller};
    // Needs two entries as well, since lists of different length are not sorted.
    FileList other = {"/x", "/y"};
    SortFileLists(ascending, other, true);
    EXPECT_EQ(ascending, (FileList{smaller, larger}));

    FileList descending = {smaller, larger};
    SortFileLists(descending, other, false);
    EXPECT_EQ(descending, (FileList{larger, smaller}));
}

// The pair with \xC3 needs bytes compared as unsigned: as a signed char, C3 would be negative and
// come before "z".
INSTANTIATE_TEST_SUITE_P(
    Pairs, EntryOrderTest,
    testing::Values(std::pair{"/p/img10.jpg", "/p/img2.jpg"},
                    std::pair{"/p/pic.jpg", "/p/pic1.jpg"},  // "." before the digits
                    std::pair{"/p/pic", "/p/pic.jpg"},       // a prefix comes first
                    std::pair{"/p/Zebra.jpg", "/p/apple.jpg"},
                    std::pair{"/p/Z.jpg", "/p/\\.jpg"},        // "\" after the capitals...
                    std::pair{"/p/\\.jpg", "/p/a.jpg"},        // ...and before the small letters
                    std::pair{"/p/z.jpg", "/p/\xC3\xA9.jpg"},  // bytes from 128 up come last
                    std::pair{"/a/z.jpg", "/b/a.jpg"}));       // the folder counts too

TEST(SortFileListsTest, LeavesListsOfDifferentLengthAlone) {
    FileList thumbnails = {"/t/b.jpg", "/t/a.jpg"};
    FileList pictures = {"/p/c.jpg", "/p/b.jpg", "/p/a.jpg"};
    // Both lists run downwards and ascending order is asked for, so sorting either one would show.
    SortFileLists(thumbnails, pictures, true);
    EXPECT_EQ(thumbnails, (FileList{"/t/b.jpg", "/t/a.jpg"}));
    EXPECT_EQ(pictures, (FileList{"/p/c.jpg", "/p/b.jpg", "/p/a.jpg"}));
}

TEST(SortFileListsTest, EmptyAndSingleListsStayAsTheyAre) {
    FileList no_thumbnails;
    FileList no_pictures;
    SortFileLists(no_thumbnails, no_pictures, true);
    EXPECT_TRUE(no_thumbnails.empty() && no_pictures.empty());

    FileList thumbnail = {"/t/x.jpg"};
    FileList picture = {"/p/y.jpg"};
    SortFileLists(thumbnail, picture, false);
    EXPECT_EQ(thumbnail, FileList{"/t/x.jpg"});
    EXPECT_EQ(picture, FileList{"/p/y.jpg"});
}

TEST(SortFileListsTest, PairsMatchingNamesWhateverTheListedOrder) {
    for (const bool ascending : {true, false}) {
        FileList thumbnails = {"/t/t_b.jpg", "/t/t_a.jpg"};
        FileList pictures = {"/p/a.jpg", "/p/b.jpg"};
        SortFileLists(thumbnails, pictures, ascending);
        for (std::size_t i = 0; i < 2; ++i) {
            // Cuts "/t/t_" from the thumbnail and "/p/" from the picture: "/t/t_a.jpg" and
            // "/p/a.jpg" both leave "a.jpg".
            EXPECT_EQ(thumbnails[i].substr(5), pictures[i].substr(3)) << "ascending " << ascending;
        }
    }
}

TEST(ApplySortOptionsTest, RunsAscendingThenDescending) {
    const FileList shuffled = {"/p/b.jpg", "/p/c.jpg", "/p/a.jpg"};
    struct Row {
        bool ascending, descending;
        FileList expected;
    };
    // With both switches on the descending order wins, so the last row expects the same as the one
    // before it. With both off, the lists keep their order.
    for (const Row& row :
         {Row{false, false, shuffled}, Row{true, false, {"/p/a.jpg", "/p/b.jpg", "/p/c.jpg"}},
          Row{false, true, {"/p/c.jpg", "/p/b.jpg", "/p/a.jpg"}},
          Row{true, true, {"/p/c.jpg", "/p/b.jpg", "/p/a.jpg"}}}) {
        SnippetOptions options;
        options.SortAscending = row.ascending;
        options.SortDescending = row.descending;
        // Each row sorts new copies, as the call changes its arguments.
        FileList thumbnails = shuffled;
        FileList pictures = shuffled;
        ApplySortOptions(thumbnails, pictures, options);
        EXPECT_EQ(pictures, row.expected) << row.ascending << row.descending;
        EXPECT_EQ(thumbnails, row.expected) << row.ascending << row.descending;
    }
}

// The exchange pass the ordering is defined by: every entry compared with each one before it.
void ExchangePass(FileList& list, bool ascending) {
    // After round i the entries up to i are in order: the new one swaps with the first larger
    // entry, and what it displaced moves along the same way. {2, 3, 1} becomes {1, 3, 2}, then {1,
    // 2, 3}.
    for (std::size_t i = 0; i < list.size(); ++i) {
        for (std::size_t j = 0; j < i; ++j) {
            // Strict comparisons, so equal entries are not exchanged.
            const bool exchange = ascending ? list[i] < list[j] : list[i] > list[j];
            if (exchange) std::swap(list[i], list[j]);
        }
    }
}

TEST(SortFileListsTest, AgreesWithTheExchangePassOnRandomLists) {
    // A fixed seed gives the same lists on every run, so a failure can be repeated.
    std::mt19937 random(20261215);
    // Few letters, NUL among them, and long shared beginnings: many entries that begin
    // others, duplicates, and entries that differ only far in.
    const std::string alphabet("aAbB.1_\\/\xE9\x80\0", 12);
    // The third folder is a beginning of the second, so entries can agree for a long way before
    // they part.
    const std::string folders[] = {"", "/home/ann/Pictures/2024 Lisbon/", "/home/ann/Pictures/20"};
    for (int round = 0; round < 400; ++round) {
        FileList list(random() % 40);
        const std::size_t longest = round % 2 == 0 ? 6 : 30;
        for (std::size_t i = 0; i < list.size(); ++i) {
            // About one entry in four after the first repeats an earlier one.
            if (i > 0 && random() % 4 == 0) {
                list[i] = list[random() % i];
                continue;
            }
            list[i] = folders[random() % 3];
            for (std::size_t n = random() % longest; n > 0; --n) {
                list[i] += alphabet[random() % alphabet.size()];
            }
        }
        // Changes every two rounds while the length limit changes every round, so four rounds
        // cover short and long names in both directions.
        const bool ascending = round % 4 < 2;
        FileList expected = list;
        ExchangePass(expected, ascending);
        FileList thumbnails = list;
        // The expected list and the thumbnails were copied before this call, which sorts list
        // itself.
        SortFileLists(thumbnails, list, ascending);
        // Equal strings cannot be told apart, so the result is the same whatever order duplicates
        // are left in.
        ASSERT_EQ(list, expected);
        ASSERT_EQ(thumbnails, expected);
    }
}

}  // namespace
}  // namespace vellumark
