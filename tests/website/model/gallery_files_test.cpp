// SPDX-License-Identifier: GPL-3.0-or-later
#include "website/model/gallery_files.h"

#include <gtest/gtest.h>

#include "tests/support/temp_folder.h"

namespace vellumark::website {
namespace {

using testing_support::TempFolder;

// A gallery of two folders of the same names, and the layout of its aliases.
class GalleryFilesTest : public ::testing::Test {
protected:
    // Sets up the case most tests start from: two empty folders and an alias for each. A test may
    // still change options_ until it calls List(), which reads them at that moment.
    GalleryFilesTest() {
        folder_.MakeFolder("thumbs");
        folder_.MakeFolder("full");
        options_.PictureAlias = "/gallery/full/";
        options_.ThumbnailAlias = "/gallery/thumbs/";
    }

    // Writes the name to both folders, because the listing stops when the numbers of thumbnails
    // and pictures differ. Tests that want such a mismatch write one file by hand.
    void AddPair(const std::string& name) {
        folder_.WriteFile("thumbs/" + name, "t");
        folder_.WriteFile("full/" + name, "p");
    }

    GalleryFiles List() {
        std::string problem;
        // The layout is made from the same aliases as the snippet options, so the places files are
        // sent to and the addresses in the snippet agree.
        std::optional<RemoteLayout> layout = RemoteLayout::Make(
            "https://example.org", options_.PictureAlias, options_.ThumbnailAlias, problem);
        EXPECT_TRUE(layout) << problem;
        // The thumbnail folder is passed first, although the pictures come first in the result.
        return ListGalleryFiles(folder_.Child("thumbs"), folder_.Child("full"), options_, *layout);
    }

    // Keeps the order of the listing, so a comparison checks the order as well as the names.
    // Refused files do not appear here, as they are kept in a list of their own.
    static std::vector<std::string> RemotePaths(const GalleryFiles& gallery) {
        std::vector<std::string> paths;
        paths.reserve(gallery.files.size());
        for (const GalleryFile& file : gallery.files)
            paths.push_back(file.remote_path);
        return paths;
    }

    TempFolder folder_;
    SnippetOptions options_;
};

TEST_F(GalleryFilesTest, ListsPicturesThenThumbnailsInTheSnippetsOrder) {
    // Added as b, A, c, so that neither this order nor its reverse (c, A, b) equals the expected
    // c, b, A.
    for (const char* name : {"b.jpg", "A.jpg", "c.jpeg"})
        AddPair(name);
    options_.SortDescending = true;
    const GalleryFiles gallery = List();
    ASSERT_EQ(gallery.problem, "");
    EXPECT_EQ(RemotePaths(gallery),
              (std::vector<std::string>{"gallery/full/c.jpeg", "gallery/full/b.jpg",
                                        "gallery/full/A.jpg", "gallery/thumbs/c.jpeg",
                                        "gallery/thumbs/b.jpg", "gallery/thumbs/A.jpg"}));
    // With three pictures ahead of them, the thumbnails begin at index 3. The first entry of each
    // group is checked in full.
    EXPECT_EQ(gallery.files[0].local_path, folder_.Child("full/c.jpeg"));
    EXPECT_EQ(gallery.files[0].group, FileGroup::kPicture);
    EXPECT_EQ(gallery.files[3].local_path, folder_.Child("thumbs/c.jpeg"));
    EXPECT_EQ(gallery.files[3].group, FileGroup::kThumbnail);
    EXPECT_EQ(gallery.files[3].check_address, "https://example.org/gallery/thumbs/c.jpeg");
    // The snippet that names them, in the same order.
    const std::size_t c = gallery.snippet.find("viewer1.add('/gallery/full/c.jpeg')");
    const std::size_t a = gallery.snippet.find("viewer1.add('/gallery/full/A.jpg')");
    // If the entry for c were missing, its position would be npos and this would fail. If the one
    // for A were missing it would still pass, which is why A is also checked on its own.
    EXPECT_LT(c, a);
    EXPECT_NE(a, std::string::npos);
}

TEST_F(GalleryFilesTest, RefusesNamesWithControlCharactersAndGoesOn) {
    AddPair("a.jpg");
    // A newline is legal in a POSIX file name. Both folders get the file, so the counts still
    // match and the name itself is the reason for the refusal.
    AddPair("line\nfeed.jpg");
    const GalleryFiles gallery = List();
    EXPECT_EQ(RemotePaths(gallery),
              (std::vector<std::string>{"gallery/full/a.jpg", "gallery/thumbs/a.jpg"}));
    ASSERT_EQ(gallery.refused.size(), 2u);
    // The path keeps the raw name so that it still leads to the file, while the message spells the
    // newline as \x0A and so stays on one line.
    EXPECT_EQ(gallery.refused[0].local_path, folder_.Child("full/line\nfeed.jpg"));
    EXPECT_NE(gallery.refused[0].message.find("line\\x0Afeed.jpg"), std::string::npos)
        << gallery.refused[0].message;
    EXPECT_EQ(gallery.refused[0].message.find('\n'), std::string::npos);
}

TEST_F(GalleryFilesTest, RefusesATwoFilesForOnePlace) {
    AddPair("a.jpg");
    // Both files of the pair now map to "gallery/full/a.jpg". The picture is listed first and
    // keeps the place; the thumbnail is refused.
    options_.ThumbnailAlias = options_.PictureAlias;
    const GalleryFiles gallery = List();
    EXPECT_EQ(RemotePaths(gallery), std::vector<std::string>{"gallery/full/a.jpg"});
    ASSERT_EQ(gallery.refused.size(), 1u);
    EXPECT_NE(gallery.refused[0].message.find("would go where"), std::string::npos);
}

TEST_F(GalleryFilesTest, SendsOneFileNamedTwiceOnce) {
    AddPair("a.jpg");
    options_.ThumbnailAlias = options_.PictureAlias;
    std::string problem;
    const std::optional<RemoteLayout> layout =
        RemoteLayout::Make("https://example.org", "/g/", "/g/", problem);
    ASSERT_TRUE(layout) << problem;
    // The same folder is given for both roles, so one local file comes up twice for one remote
    // place. That is a repeat and not a conflict: it is listed once and nothing is refused. The
    // remote path begins with "g/", so it follows the layout and not the aliases in options_.
    const GalleryFiles gallery =
        ListGalleryFiles(folder_.Child("full"), folder_.Child("full"), options_, *layout);
    EXPECT_EQ(RemotePaths(gallery), std::vector<std::string>{"g/a.jpg"});
    EXPECT_TRUE(gallery.refused.empty());
}

TEST_F(GalleryFilesTest, StopsWithTheSnippetsSentenceWhenItCannotBeMade) {
    AddPair("a.jpg");
    // Makes two pictures against one thumbnail.
    folder_.WriteFile("full/b.jpg", "p");
    EXPECT_EQ(List().problem, "Amount of files differ!\nInterrupted.");
    std::string problem;
    const std::optional<RemoteLayout> layout =
        RemoteLayout::Make("https://example.org", "/g/", "/t/", problem);
    ASSERT_TRUE(layout) << problem;
    // The folder "nothing" is never created, so this stops with another sentence than the mismatch
    // above, and without a partial list of files.
    const GalleryFiles missing =
        ListGalleryFiles(folder_.Child("nothing"), folder_.Child("full"), options_, *layout);
    EXPECT_EQ(missing.problem, "Thumbnail directory doesn't exist.");
    EXPECT_TRUE(missing.files.empty());
}

}  // namespace
}  // namespace vellumark::website
