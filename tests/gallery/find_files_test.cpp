// SPDX-License-Identifier: GPL-3.0-or-later
#include "gallery/find_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "tests/support/temp_folder.h"
#include "tests/support/unprivileged.h"

namespace vellumark {
namespace {

using testing_support::HoldsWithoutPrivileges;
using testing_support::OpenToOthers;
using testing_support::TempFolder;

// Checks which files a folder listing gives, in what order and under what path text, and which
// paths count as folders. A listing is an optional: no value means the folder could not be listed,
// while an empty list means it holds nothing to show. Comparing it directly with an expected list
// therefore fails in the first case too. Expected paths are the folder's text, a slash and the
// name, in the order the listing must have.
FileList Names(std::initializer_list<const char*> names, const std::string& folder) {
    FileList entries;
    for (const char* name : names)
        entries.push_back(folder + "/" + name);
    return entries;
}

TEST(FindFilesTest, ListsOnlyVisibleJpegFilesOfTheFolderItself) {
    TempFolder folder;
    for (const char* name : {"a.jpg", "b.JPG", "c.jpeg", "d.JpEg", "notes.txt", "e.jpg.txt", "jpg",
                             ".hidden.jpg", "f.png"}) {
        folder.WriteFile(name);
    }
    // A fitting name is not enough: this folder must be left out, and the picture inside "sub"
    // too, as the listing does not descend.
    folder.MakeFolder("folder.jpg");
    folder.MakeFolder("sub");
    folder.WriteFile("sub/inside.jpg");
    const std::string read_only = folder.WriteFile("g.jpg");
    // Lacking write permission must not hide a file.
    chmod(read_only.c_str(), 0444);

    EXPECT_EQ(ReadFolderFiles(folder.path()),
              Names({"a.jpg", "b.JPG", "c.jpeg", "d.JpEg", "g.jpg"}, folder.path()));
}

TEST(FindFilesTest, FollowsLinksToFilesButNotToFoldersOrNowhere) {
    TempFolder folder;
    const std::string target = folder.WriteFile("real.jpg");
    const std::string subfolder = folder.MakeFolder("album");
    std::filesystem::create_symlink(target, folder.Child("link.jpg"));
    std::filesystem::create_symlink(subfolder, folder.Child("folderlink.jpg"));
    std::filesystem::create_symlink(folder.Child("missing.jpg"), folder.Child("dangling.jpg"));

    // The link is listed under its own name, so the same picture appears twice.
    EXPECT_EQ(ReadFolderFiles(folder.path()), Names({"link.jpg", "real.jpg"}, folder.path()));
}

TEST(FindFilesTest, OrdersByFoldedNameThenByBytes) {
    TempFolder folder;
    // Written in an order other than the expected one, so the listing has to sort.
    for (const char* name : {"b.jpg", "B.jpg", "a10.jpg", "a2.jpg", "A1.jpg", "a.jpg", "_x.jpg",
                             "Z.jpg", "\xC3\xA9t\xC3\xA9.jpg"}) {
        folder.WriteFile(name);
    }
    // Names compare as if upper-cased: "_" comes after every letter, "." before the digits.
    const std::initializer_list<const char*> ordered = {
        "a.jpg",  "A1.jpg", "a10.jpg",
        "a2.jpg", "B.jpg",  "b.jpg",
        "Z.jpg",  "_x.jpg", "\xC3\xA9t\xC3\xA9.jpg"};
    // Digits compare as characters, so "a10" precedes "a2" because '1' < '2'. "B.jpg" and "b.jpg"
    // fold to the same text, and the bytes decide: 0x42 before 0x62. The name starting with 0xC3
    // comes last, which needs bytes compared as unsigned.
    EXPECT_EQ(ReadFolderFiles(folder.path()), Names(ordered, folder.path()));
    // The order by itself, as callers that walk two listings side by side use it.
    const std::vector<std::string_view> names(ordered.begin(), ordered.end());
    for (std::size_t i = 0; i < names.size(); ++i) {
        for (std::size_t j = 0; j < names.size(); ++j) {
            SCOPED_TRACE(testing::Message() << names[i] << " against " << names[j]);
            // Each pair is tried both ways round. For i == j the answer must be false, as a strict
            // order for sorting requires.
            EXPECT_EQ(ComesBeforeInFolder(names[i], names[j]), i < j);
        }
    }
}

TEST(FindFilesTest, KeepsTheFolderTextAsGiven) {
    TempFolder folder;
    folder.MakeFolder("thumbs");
    folder.WriteFile("thumbs/a.jpg");

    // A slash is added only where the text does not end in one, and a double slash stays double.
    EXPECT_EQ(ReadFolderFiles(folder.Child("thumbs/")), FileList{folder.Child("thumbs/a.jpg")});
    EXPECT_EQ(ReadFolderFiles(folder.Child("thumbs//")), FileList{folder.Child("thumbs//a.jpg")});
    EXPECT_EQ(ReadFolderFiles(folder.path() + "/./thumbs"),
              FileList{folder.path() + "/./thumbs/a.jpg"});

    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(folder.path());
    EXPECT_EQ(ReadFolderFiles("thumbs"), FileList{"thumbs/a.jpg"});
    // The working directory belongs to the whole process, so later tests would otherwise run
    // inside a temporary folder.
    std::filesystem::current_path(previous);
}

TEST(FindFilesTest, GivesNothingForWhatCannotBeListedAndAnEmptyListForAnEmptyFolder) {
    TempFolder folder;
    const std::string file = folder.WriteFile("a.jpg");
    EXPECT_FALSE(ReadFolderFiles(folder.Child("missing")));
    EXPECT_FALSE(ReadFolderFiles(file));
    EXPECT_FALSE(ReadFolderFiles(""));
    // An empty list is still a value, unlike the refusals above.
    EXPECT_EQ(ReadFolderFiles(folder.MakeFolder("empty")), FileList{});
}

TEST(FindFilesTest, TellsAFolderThatCannotBeReadFromAnEmptyOne) {
    TempFolder folder;
    OpenToOthers(folder.path());
    const std::string locked = folder.MakeFolder("locked");
    folder.WriteFile("locked/a.jpg");
    const std::string empty = folder.MakeFolder("empty");
    OpenToOthers(empty);
    // Locked only after its file was written, since mode 0 would keep an unprivileged writer out.
    ASSERT_EQ(chmod(locked.c_str(), 0), 0);
    // Permission bits do not stop root, so the check has to run without privileges to mean
    // anything.
    EXPECT_TRUE(HoldsWithoutPrivileges([&] {
        return IsExistingDirectory(locked) && !ReadFolderFiles(locked) &&
               ReadFolderFiles(empty) == FileList{};
    }));
    EXPECT_FALSE(ReadFolderFiles(folder.Child("missing")));
}

TEST(FindFilesTest, ListingAgainSeesNewFiles) {
    TempFolder folder;
    folder.WriteFile("a.jpg");
    // A failed listing counts as size 0 here, which fails the assertion without throwing.
    ASSERT_EQ(ReadFolderFiles(folder.path()).value_or(FileList{}).size(), 1u);
    folder.WriteFile("b.jpg");
    EXPECT_EQ(ReadFolderFiles(folder.path()), Names({"a.jpg", "b.jpg"}, folder.path()));
}

TEST(IsExistingDirectoryTest, AcceptsFoldersOnly) {
    TempFolder folder;
    const std::string file = folder.WriteFile("a.jpg");
    EXPECT_TRUE(IsExistingDirectory(folder.path()));
    // Hidden folders are accepted, although hidden files are left out of listings.
    EXPECT_TRUE(IsExistingDirectory(folder.MakeFolder(".hidden")));
    EXPECT_TRUE(IsExistingDirectory(folder.path() + "/"));
    EXPECT_FALSE(IsExistingDirectory(file));
    EXPECT_FALSE(IsExistingDirectory(folder.Child("missing")));
    EXPECT_FALSE(IsExistingDirectory(""));
    // Ordinary prose is just a relative path that does not exist.
    EXPECT_FALSE(IsExistingDirectory("Folder containing thumbnails"));
}

}  // namespace
}  // namespace vellumark
