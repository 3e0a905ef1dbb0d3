// SPDX-License-Identifier: GPL-3.0-or-later
#include "gallery/make_snippet.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/support/temp_folder.h"
#include "tests/support/unprivileged.h"

namespace vellumark {
namespace {

using testing::HasSubstr;
using testing_support::TempFolder;

TEST(MakeSnippetTest, DifferentCountsStopWithoutTouchingTheLists) {
    FileList thumbnails = {"/t/b.jpg", "/t/a.jpg"};
    FileList pictures = {"/p/b.jpg"};
    SnippetOptions options;
    options.SortAscending = true;
    const MadeSnippet made = MakeSnippet(thumbnails, pictures, options);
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
    EXPECT_THAT(made.text, HasSubstr("  viewer1.add('a.jpg');\r\n  viewer1.add('b.jpg');\r\n"));
}

TEST(MakeSnippetTest, FromFoldersStopsAtTheFirstMissingFolder) {
    TempFolder folder;
    const std::string thumbs = folder.MakeFolder("thumbs");
    const std::string pictures = folder.MakeFolder("full");
    const std::string missing = folder.Child("missing");
    const std::string file = folder.WriteFile("full/a.jpg");
    struct Row {
        std::string thumbs, pictures;
        SnippetProblem problem;
    };
    for (const Row& row : {Row{missing, pictures, SnippetProblem::kThumbnailFolderMissing},
                           Row{missing, missing, SnippetProblem::kThumbnailFolderMissing},
                           Row{file, pictures, SnippetProblem::kThumbnailFolderMissing},
                           Row{thumbs, missing, SnippetProblem::kPictureFolderMissing},
                           Row{thumbs, pictures, SnippetProblem::kFileCountsDiffer}}) {
        const MadeSnippet made = MakeSnippetFromFolders(row.thumbs, row.pictures, {});
        EXPECT_EQ(made.problem, row.problem) << row.thumbs << " " << row.pictures;
        EXPECT_EQ(made.text, "");
    }
    folder.WriteFile("thumbs/t_a.jpg");
    const MadeSnippet made = MakeSnippetFromFolders(thumbs, pictures, {});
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
        ASSERT_EQ(chmod(row.locked.c_str(), 0), 0);
        // Not an empty gallery, nor "Amount of files differ!": the folder is named.
        EXPECT_TRUE(testing_support::HoldsWithoutPrivileges([&] {
            const MadeSnippet made = MakeSnippetFromFolders(thumbs, pictures, {});
            return made.problem == row.problem && made.text.empty();
        })) << ToText(row.problem);
        ASSERT_EQ(chmod(row.locked.c_str(), 0755), 0);
    }
    EXPECT_TRUE(testing_support::HoldsWithoutPrivileges(
        [&] { return !MakeSnippetFromFolders(thumbs, pictures, {}).problem; }));
}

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
    const Case cases[] = {
        {1, "The size of 1 thumbnail" + head + "\nt0"},
        {2, "The size of 2 thumbnails" + head + "\nt0\nt1"},
        {5, "The size of 5 thumbnails" + head + "\nt0\nt1\nt2\nt3\nt4"},
        {6, "The size of 6 thumbnails" + head + "\nt0\nt1\nt2\nt3\nt4\n..."},
        {9, "The size of 9 thumbnails" + head + "\nt0\nt1\nt2\nt3\nt4\n..."},
    };
    for (const Case& c : cases) {
        std::vector<std::string> names;
        for (std::size_t i = 0; i < c.count; ++i)
            names.push_back("t" + std::to_string(i));
        EXPECT_EQ(UnsizedThumbnailsSentence(names), c.expected) << c.count;
    }
}

}  // namespace
}  // namespace vellumark
