// SPDX-License-Identifier: GPL-3.0-or-later
#include "website/model/gallery_page.h"

#include <gtest/gtest.h>

namespace vellumark::website {
namespace {

// It ends in a line break of its own, so the expected page puts the closing body tag straight
// after it.
const std::string kSnippet = "<script src=\"x\"></script>\r\n<br>\r\n";

RemoteLayout Layout() {
    std::string problem;
    std::optional<RemoteLayout> layout =
        RemoteLayout::Make("https://example.org", "/full/", "/thumbs/", problem);
    EXPECT_TRUE(layout) << problem;
    return *layout;
}

TEST(GalleryPageTest, IsAStandaloneHtml5PageWithTheSnippetAsItsBody) {
    // The title is escaped for HTML: ampersand, angle brackets and double quotes become entities,
    // while the apostrophe stays as it is. The snippet goes in unescaped, since its tags have to
    // work.
    EXPECT_EQ(GalleryPageText("Tom & Jerry's <b>\"day\"</b>", kSnippet, false),
              "<!DOCTYPE html>\r\n<html>\r\n<head>\r\n<meta charset=\"UTF-8\">\r\n"
              "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\r\n"
              "<title>Tom &amp; Jerry's &lt;b&gt;&quot;day&quot;&lt;/b&gt;</title>\r\n"
              "</head>\r\n<body>\r\n" +
                  kSnippet + "</body>\r\n</html>\r\n");
}

TEST(GalleryPageTest, AWrappedSnippetMakesAPhpFile) {
    // In the wrapped form the title appears nowhere, as the PHP file holds nothing but the snippet
    // between its tags.
    EXPECT_EQ(GalleryPageText("title", "$js_text = <<< EOS\r\n", true),
              "<?php\r\n$js_text = <<< EOS\r\n?>\r\n");
}

TEST(GalleryPageTest, GoesToItsPathWithItsAddress) {
    std::string problem;
    const std::optional<GalleryPage> page =
        MakeGalleryPage(Layout(), "/my gallery/index.php", "t", kSnippet, true, problem);
    ASSERT_TRUE(page) << problem;
    EXPECT_EQ(page->file.group, FileGroup::kPage);
    // The remote path keeps the plain space and loses the leading slash; the address to check has
    // the space encoded as %20.
    EXPECT_EQ(page->file.remote_path, "my gallery/index.php");
    EXPECT_EQ(page->file.check_address, "https://example.org/my%20gallery/index.php");
    EXPECT_TRUE(page->bytes.starts_with("<?php"));
}

TEST(GalleryPageTest, RefusesAPathThatIsNoFileOfTheSite) {
    // The snippet is passed as wrapped for every row, so the last path fails merely for not ending
    // in ".php". The first lacks that ending too, yet its message has to say that it is relative.
    const std::pair<const char*, const char*> rows[] = {
        {"index.html", "is relative"},
        {"/a/../index.html", "\"..\" part"},
        {"/gallery/", "names a folder"},
        {"/", "names a folder"},
        {"https://other.org/index.html", "another server"},
        {"/.vellumark-published.json", "record"},
        {"/index.html", "\".php\""},
    };
    for (const auto& [path, reason] : rows) {
        std::string problem;
        EXPECT_FALSE(MakeGalleryPage(Layout(), path, "t", kSnippet, true, problem)) << path;
        // Each message has to name the setting at fault as well as the reason.
        EXPECT_NE(problem.find("page path"), std::string::npos) << problem;
        EXPECT_NE(problem.find(reason), std::string::npos) << problem;
    }
}

}  // namespace
}  // namespace vellumark::website
