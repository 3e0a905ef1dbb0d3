// SPDX-License-Identifier: GPL-3.0-or-later
#include "gallery/make_snippet.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/jpeg_marker_files.h"
#include "tests/support/temp_folder.h"
#include "tests/support/unprivileged.h"

namespace vellumark {
namespace {

using testing::HasSubstr;
using testing_support::TempFolder;

// Runs the snippet builder on lists held in memory and on real folders made under a TempFolder,
// then checks the problem, the text and the lists that come back. MakeSnippet takes lists that the
// caller still holds, so sorting or its absence shows in the test's own variables;
// MakeSnippetFromFolders takes paths and shows its work only in the result. In the failing cases
// here the text must be empty, so a caller can't show half a gallery. The last tests take the
// wording of the messages and need no files.
TEST(MakeSnippetTest, DifferentCountsStopWithoutTouchingTheLists) {
    FileList thumbnails = {"/t/b.jpg", "/t/a.jpg"};
    FileList pictures = {"/p/b.jpg"};
    SnippetOptions options;
    // The thumbnails start in descending order, so a sort done before the counts are compared
    // would swap them and fail the check of the list below.
    options.SortAscending = true;
    const MadeSnippet made = MakeSnippet(thumbnails, pictures, options);
    // ASSERT rather than EXPECT, because the problem is dereferenced at the end of the test.
    ASSERT_EQ(made.problem, SnippetProblem::kFileCountsDiffer);
    EXPECT_EQ(made.text, "");
    EXPECT_EQ(thumbnails, (FileList{"/t/b.jpg", "/t/a.jpg"}));
    EXPECT_EQ(UserSentence(*made.problem), "Amount of files differ!\nInterrupted.");
}

// The lists keep the order reached, so that a later press without a sort box pairs them alike.
TEST(MakeSnippetTest, SortsTheListsInPlaceAndPairsThemByPosition) {
    FileList thumbnails = {"/t/t_b.jpg", "/t/t_a.jpg"};
    FileList pictures = {"/p/b.jpg", "/p/a.jpg"};
    SnippetOptions options;
    options.PictureAlias = "";
    options.SortAscending = true;
    const MadeSnippet made = MakeSnippet(thumbnails, pictures, options);
    ASSERT_FALSE(made.problem);
    EXPECT_EQ(thumbnails, (FileList{"/t/t_a.jpg", "/t/t_b.jpg"}));
    EXPECT_EQ(pictures, (FileList{"/p/a.jpg", "/p/b.jpg"}));
    // Both lines stand in one substring, so this checks their order, the CR LF ends and that
    // nothing comes between them.
    EXPECT_THAT(made.text, HasSubstr("  viewer1.add('a.jpg');\r\n  viewer1.add('b.jpg');\r\n"));
}

// Enough pairs that their files are read on every core: each fact still lands with its own
// file, and the order by date and the list of unsized thumbnails come out as from one thread.
TEST(MakeSnippetTest, FactsOfManyFilesLandWithTheirOwnFiles) {
    constexpr int kPairs = 700;
    TempFolder folder;
    const std::string thumbs = folder.MakeFolder("thumbs");
    const std::string full = folder.MakeFolder("full");
    std::vector<std::string> unsized;
    for (int i = 0; i < kPairs; ++i) {
        char name[32];
        // Four digits with leading zeros make the order by name the same as the order by number.
        std::snprintf(name, sizeof name, "%04d.jpg", i);
        // Every hundredth thumbnail is not a JPEG; the dates run backwards, a month a file.
        const bool broken = i % 100 == 50;
        // The width 100 + i belongs to one file alone, so a size that lands with a neighbour shows
        // up: 0042.jpg is 142 wide.
        folder.WriteFile(std::string("thumbs/") + name,
                         broken ? "not a jpeg" : testing_support::JpegWithSegments(100 + i, 7, {}));
        // Seven paths are gathered, from 0050.jpg to 0650.jpg, in ascending order of name.
        if (broken) unsized.push_back(thumbs + "/" + name);
        char date[32];
        // The year falls by one with each file, from 2800 for the first to 2101 for the last. It
        // keeps four digits throughout, and the order by date is the exact reverse of the order by
        // name.
        std::snprintf(date, sizeof date, "%04d:01:01 00:00:00", 2800 - i);
        folder.WriteFile(
            std::string("full/") + name,
            testing_support::JpegWithSegments(8, 8, {testing_support::ExifSegment(date, {})}));
    }
    SnippetOptions options;
    options.PictureAlias = "";
    options.ThumbnailAlias = "";
    options.ThumbnailSizes = true;
    options.SortByDateAscending = true;
    const MadeSnippet made = MakeSnippetFromFolders(thumbs, full, options);
    ASSERT_FALSE(made.problem);
    // Oldest first: the last file comes first, with its own width.
    std::size_t at = 0;
    for (int i = kPairs - 1; i >= 0; --i) {
        char name[32];
        std::snprintf(name, sizeof name, "%04d.jpg", i);
        const std::string image = std::string("<img src=\"") + name + "\"";
        // Each search starts where the previous image was found, so an image that comes too early
        // in the text is not found at all. That makes this a check of order as well as of
        // presence.
        at = made.text.find(image, at);
        // Must stop the test here: substr throws when its start is npos.
        ASSERT_NE(at, std::string::npos) << name;
        // Cut off before the closing '>', so that the width of the next image can't be taken for
        // this one's.
        const std::string rest = made.text.substr(at, made.text.find('>', at) - at);
        if (i % 100 == 50) {
            EXPECT_THAT(rest, testing::Not(HasSubstr("width="))) << rest;
        } else {
            EXPECT_THAT(rest, HasSubstr(" width=\"" + std::to_string(100 + i) + "\" height=\"7\""))
                << rest;
        }
    }
    // In the order of the list, which is oldest first.
    std::reverse(unsized.begin(), unsized.end());
    EXPECT_EQ(made.unsized_thumbnails, unsized);
}

TEST(MakeSnippetTest, FromFoldersStopsAtTheFirstMissingFolder) {
    TempFolder folder;
    const std::string thumbs = folder.MakeFolder("thumbs");
    const std::string pictures = folder.MakeFolder("full");
    const std::string missing = folder.Child("missing");
    // The path serves below as a folder argument that names a plain file. The file also gives the
    // picture folder one entry against none in the thumbnail folder, which is what the last row
    // needs.
    const std::string file = folder.WriteFile("full/a.jpg");
    struct Row {
        std::string thumbs, pictures;
        SnippetProblem problem;
    };
    // With both folders missing the thumbnail folder is the one reported, so the rows fix the
    // order of the checks too. A plain file in place of a folder counts as missing.
    for (const Row& row : {Row{missing, pictures, SnippetProblem::kThumbnailFolderMissing},
                           Row{missing, missing, SnippetProblem::kThumbnailFolderMissing},
                           Row{file, pictures, SnippetProblem::kThumbnailFolderMissing},
                           Row{thumbs, missing, SnippetProblem::kPictureFolderMissing},
                           Row{thumbs, pictures, SnippetProblem::kFileCountsDiffer}}) {
        const MadeSnippet made = MakeSnippetFromFolders(row.thumbs, row.pictures, {});
        EXPECT_EQ(made.problem, row.problem) << row.thumbs << " " << row.pictures;
        EXPECT_EQ(made.text, "");
    }
    // Now there is one file on each side, and the call that failed in the last row has to succeed.
    folder.WriteFile("thumbs/t_a.jpg");
    const MadeSnippet made = MakeSnippetFromFolders(thumbs, pictures, {});
    // The streamed part is evaluated only when the assertion fails, so the empty problem is not
    // dereferenced on success.
    ASSERT_FALSE(made.problem) << ToText(*made.problem);
    EXPECT_THAT(made.text, HasSubstr("t_a.jpg"));
}

TEST(MakeSnippetTest, FromFoldersStopsAtAFolderThatCannotBeRead) {
    TempFolder folder;
    testing_support::OpenToOthers(folder.path());
    const std::string thumbs = folder.MakeFolder("thumbs");
    const std::string pictures = folder.MakeFolder("full");
    folder.WriteFile("thumbs/t_a.jpg");
    folder.WriteFile("full/a.jpg");
    for (const std::string& open : {thumbs, pictures})
        testing_support::OpenToOthers(open);
    struct Row {
        std::string locked;
        SnippetProblem problem;
    };
    for (const Row& row : {Row{thumbs, SnippetProblem::kThumbnailFolderUnreadable},
                           Row{pictures, SnippetProblem::kPictureFolderUnreadable}}) {
        // Mode 0 denies access to ordinary users but not to root, hence the call through
        // HoldsWithoutPrivileges.
        ASSERT_EQ(chmod(row.locked.c_str(), 0), 0);
        // Not an empty gallery, nor "Amount of files differ!": the folder is named.
        EXPECT_TRUE(testing_support::HoldsWithoutPrivileges([&] {
            const MadeSnippet made = MakeSnippetFromFolders(thumbs, pictures, {});
            return made.problem == row.problem && made.text.empty();
        })) << ToText(row.problem);
        // Opened again before the next row; otherwise the second row would still meet the locked
        // thumbnail folder and get that problem instead. The check above is an EXPECT, so this
        // line runs even when it fails.
        ASSERT_EQ(chmod(row.locked.c_str(), 0755), 0);
    }
    // The same call with both folders open must succeed, which ties the failures above to the
    // locked folder and not to the surroundings.
    EXPECT_TRUE(testing_support::HoldsWithoutPrivileges(
        [&] { return !MakeSnippetFromFolders(thumbs, pictures, {}).problem; }));
}

// The sentence for differing counts is checked in the first test of the file.
TEST(MakeSnippetTest, EveryProblemHasASentenceAndADiagnosticName) {
    EXPECT_EQ(UserSentence(SnippetProblem::kThumbnailFolderMissing),
              "Thumbnail directory doesn't exist.");
    EXPECT_EQ(UserSentence(SnippetProblem::kPictureFolderMissing),
              "Picture directory doesn't exist.");
    EXPECT_EQ(UserSentence(SnippetProblem::kThumbnailFolderUnreadable),
              "Thumbnail directory can't be read.");
    EXPECT_EQ(UserSentence(SnippetProblem::kPictureFolderUnreadable),
              "Picture directory can't be read.");
    EXPECT_EQ(ToText(SnippetProblem::kFileCountsDiffer), "file counts differ");
    EXPECT_NE(ToText(SnippetProblem::kThumbnailFolderMissing),
              ToText(SnippetProblem::kPictureFolderMissing));
}

// Five thumbnails are named; a sixth and more only show as "...".
TEST(MakeSnippetTest, UnsizedThumbnailsSentenceNamesFiveAtMost) {
    struct Case {
        std::size_t count;
        std::string expected;
    };
    const std::string head = " could not be read; they have no width and height in the list:";
    // The counts sit around the limits: 1 takes the singular, 5 is the last to be named in full, 6
    // the first to end in "...". The number in the sentence stays the full count even when names
    // are left out.
    const Case cases[] = {
        {1, "The size of 1 thumbnail" + head + "\nt0"},
        {2, "The size of 2 thumbnails" + head + "\nt0\nt1"},
        {5, "The size of 5 thumbnails" + head + "\nt0\nt1\nt2\nt3\nt4"},
        {6, "The size of 6 thumbnails" + head + "\nt0\nt1\nt2\nt3\nt4\n..."},
        {9, "The size of 9 thumbnails" + head + "\nt0\nt1\nt2\nt3\nt4\n..."},
    };
    for (const Case& c : cases) {
        std::vector<std::string> names;
        names.reserve(c.count);
        for (std::size_t i = 0; i < c.count; ++i)
            names.push_back("t" + std::to_string(i));
        EXPECT_EQ(UnsizedThumbnailsSentence(names), c.expected) << c.count;
    }
}

}  // namespace
}  // namespace vellumark
