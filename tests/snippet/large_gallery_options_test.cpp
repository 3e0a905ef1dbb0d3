// SPDX-License-Identifier: GPL-3.0-or-later
// The options for large galleries: what each adds to the thumbnails and the script line, and
// the date order of the pairs.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "snippet/generate_snippet.h"
#include "snippet/sort_file_lists.h"

namespace vellumark {
namespace {

using testing::HasSubstr;
using testing::Not;

// Checks the text that GenerateSnippet produces under different SnippetOptions, and the two
// helpers that put pairs into date order. The snippet tests start from BaseOptions, change a few
// options, and compare either the image lines picked out by ImageLines or the first line of the
// snippet. The DateOrder tests expect a list of old indexes, and Reorder then applies such a list
// to any list that runs parallel to the pictures. Entry i of every list belongs to pair i, so the
// order of the fixtures matters throughout.
const FileList kThumbnails = {"/t/t_harbour_at-dawn.jpg", "/t/t_beach.jpg"};
const FileList kPictures = {"/p/harbour_at-dawn.jpg", "/p/beach.jpg"};

// Both aliases are the prefixes that the paths in the fixtures already carry, and the expected src
// values show those paths just as listed.
SnippetOptions BaseOptions() {
    SnippetOptions options;
    options.ThumbnailAlias = "/t/";
    options.PictureAlias = "/p/";
    return options;
}

// The <img> lines of the snippet, in order.
std::vector<std::string> ImageLines(const SnippetLines& lines) {
    // Copies each matching line into a string of its own, because callers pass the snippet as a
    // temporary that is gone once the call's expression ends. The two leading spaces are part of
    // the match, so a change in the snippet's indentation would leave this list empty.
    std::vector<std::string> images;
    for (std::string_view line : lines.Views()) {
        if (line.starts_with("  <img ")) images.emplace_back(line);
    }
    return images;
}

// One row of the table below. The setter is a plain function pointer, so a row's lambda cannot
// capture anything; it changes only the options handed to it.
struct ImageCase {
    const char* name;
    void (*set)(SnippetOptions&);
    PairFacts facts;
    std::vector<std::string> images;
};

TEST(LargeGalleryOptionsTest, ThumbnailImagesCarryWhatTheOptionsAsk) {
    // The gaps are crossed on purpose: the first pair has a size but no caption, the second a
    // caption but no size. Each row using these facts thus shows both a known value and a missing
    // one.
    const PairFacts sizes_and_captions{{ImageSize{120, 90}, std::nullopt}, {"", "Sand & \"sun\""}};
    // The first row passes facts with no option set and expects neither size nor caption, so facts
    // alone add nothing. Where both alt options are set, a caption wins and the name fills in for
    // an empty one. Names come from the picture, not the thumbnail: the alt text is "harbour at
    // dawn", without the thumbnail's "t_".
    const std::vector<ImageCase> cases = {
        {"none",
         [](SnippetOptions&) {},
         sizes_and_captions,
         {R"(  <img src="/t/t_harbour_at-dawn.jpg" alt="" border=0></a>)",
          R"(  <img src="/t/t_beach.jpg" alt="" border=0></a>)"}},
        {"lazy",
         [](SnippetOptions& o) { o.LazyThumbnails = true; },
         {},
         {R"(  <img src="/t/t_harbour_at-dawn.jpg" alt="" loading="lazy" decoding="async" border=0></a>)",
          R"(  <img src="/t/t_beach.jpg" alt="" loading="lazy" decoding="async" border=0></a>)"}},
        {"sizes, the unknown one left out",
         [](SnippetOptions& o) { o.ThumbnailSizes = true; },
         sizes_and_captions,
         {R"(  <img src="/t/t_harbour_at-dawn.jpg" alt="" width="120" height="90" border=0></a>)",
          R"(  <img src="/t/t_beach.jpg" alt="" border=0></a>)"}},
        {"names",
         [](SnippetOptions& o) { o.AltFromNames = true; },
         sizes_and_captions,
         {R"(  <img src="/t/t_harbour_at-dawn.jpg" alt="harbour at dawn" border=0></a>)",
          R"(  <img src="/t/t_beach.jpg" alt="beach" border=0></a>)"}},
        {"captions, none where there is none",
         [](SnippetOptions& o) { o.AltFromCaptions = true; },
         sizes_and_captions,
         {R"(  <img src="/t/t_harbour_at-dawn.jpg" alt="" border=0></a>)",
          R"(  <img src="/t/t_beach.jpg" alt="Sand &amp; &quot;sun&quot;" border=0></a>)"}},
        {"captions, then names",
         [](SnippetOptions& o) { o.AltFromCaptions = o.AltFromNames = true; },
         sizes_and_captions,
         {R"(  <img src="/t/t_harbour_at-dawn.jpg" alt="harbour at dawn" border=0></a>)",
          R"(  <img src="/t/t_beach.jpg" alt="Sand &amp; &quot;sun&quot;" border=0></a>)"}},
        {"everything, with borders",
         [](SnippetOptions& o) {
             // ThumbnailBorders works the other way round from the rest: setting it removes
             // border=0 from the line. AltFromCaptions stays unset, so the second image gets
             // "beach" although it has a caption.
             o.LazyThumbnails = o.ThumbnailSizes = o.AltFromNames = o.ThumbnailBorders = true;
         },
         sizes_and_captions,
         {R"(  <img src="/t/t_harbour_at-dawn.jpg" alt="harbour at dawn" width="120" height="90" loading="lazy" decoding="async"></a>)",
          R"(  <img src="/t/t_beach.jpg" alt="beach" loading="lazy" decoding="async"></a>)"}},
    };
    for (const ImageCase& c : cases) {
        SCOPED_TRACE(c.name);
        SnippetOptions options = BaseOptions();
        c.set(options);
        EXPECT_EQ(ImageLines(GenerateSnippet(kThumbnails, kPictures, options, c.facts)), c.images);
    }
}

// Captions and names come from outside the program: whatever they hold stays inside the
// attribute, on its line, and (in the PHP heredoc) cannot end the heredoc or reach PHP.
TEST(LargeGalleryOptionsTest, HostileCaptionsAndNamesStayInsideTheAttribute) {
    const FileList thumbnails = {"/t/a.jpg", "/t/b.jpg"};
    const FileList pictures = {"/p/a.jpg", "/p/\"><img src=x onerror=alert(1)>.jpg"};
    // The first pair tests the caption; the second has an empty one, so its alt text falls back to
    // the picture's name. The empty first list means that no sizes are given.
    const PairFacts facts{{}, {"\"><script>alert(2)</script>\r\nEOS;\n${x}\\", ""}};
    SnippetOptions options = BaseOptions();
    options.AltFromCaptions = options.AltFromNames = options.PhpWrap = true;
    const std::vector<std::string> images =
        ImageLines(GenerateSnippet(thumbnails, pictures, options, facts));
    // An ASSERT rather than an EXPECT, since the lines below index both entries.
    ASSERT_EQ(images.size(), 2u);
    // Line breaks turn into character references, so EOS; cannot begin a line of the heredoc. The
    // dollar sign and the backslash each gain a backslash, which PHP takes away again.
    EXPECT_EQ(
        images[0],
        R"(  <img src="/t/a.jpg" alt="&quot;&gt;&lt;script&gt;alert(2)&lt;/script&gt;&#x0D;&#x0A;EOS;&#x0A;\${x}\\" border=0></a>)");
    EXPECT_EQ(
        images[1],
        R"(  <img src="/t/b.jpg" alt="&quot;&gt;&lt;img src=x onerror=alert(1)&gt;" border=0></a>)");
}

// A page in UTF-8 would show U+FFFD for other bytes: they are read as Latin-1.
TEST(LargeGalleryOptionsTest, AltTextIsValidUtf8) {
    // The bytes ED A0 80 encode a surrogate, which UTF-8 forbids, so each is converted by itself:
    // ED to C3 AD, A0 to C2 A0 and 80 to C2 80. The valid C3 A9 pairs in the same name must stay
    // as they are.
    const FileList thumbnails = {"/t/a.jpg", "/t/b.jpg"};
    const FileList pictures = {"/p/caf\xe9.jpg", "/p/\xc3\xa9t\xc3\xa9 \xed\xa0\x80.jpg"};
    SnippetOptions options = BaseOptions();
    options.AltFromNames = options.AltFromCaptions = true;
    // The space after \xff also ends the escape; the c and a of "caption" are hex digits and would
    // otherwise be read as part of it.
    const std::vector<std::string> images =
        ImageLines(GenerateSnippet(thumbnails, pictures, options, {{}, {"\xff caption", ""}}));
    ASSERT_EQ(images.size(), 2u);
    EXPECT_THAT(images[0], HasSubstr("alt=\"\xc3\xbf caption\""));
    EXPECT_THAT(images[1], HasSubstr("alt=\"\xc3\xa9t\xc3\xa9 \xc3\xad\xc2\xa0\xc2\x80\""));
}

TEST(LargeGalleryOptionsTest, ScriptSchemeComesFromTheBuildOrHttps) {
    SnippetOptions options = BaseOptions();
    options.ScriptHost = "h.example";
    options.ScriptKey = "k";
    options.ScriptScheme = "http";
    // Captures the options by reference, so each call sees the settings made just before it. Empty
    // lists are enough, as the script line comes first even without pairs.
    const auto script_line = [&] { return std::string(GenerateSnippet({}, {}, options)[0]); };
    EXPECT_EQ(script_line(),
              R"(<script type="text/javascript" src="http://h.example/slide.js?k=k">)");
    options.UseHttps = true;
    EXPECT_EQ(script_line(),
              R"(<script type="text/javascript" src="https://h.example/slide.js?k=k">)");
    // With UseHttps off again, https can come only from ScriptScheme.
    options.UseHttps = false;
    options.ScriptScheme = "https";
    EXPECT_EQ(script_line(),
              R"(<script type="text/javascript" src="https://h.example/slide.js?k=k">)");
}

TEST(LargeGalleryOptionsTest, FactsMustMatchTheLists) {
    SnippetOptions options = BaseOptions();
    options.ThumbnailSizes = true;
    EXPECT_THROW(GenerateSnippet(kThumbnails, kPictures, options, {{ImageSize{1, 1}}, {}}),
                 std::invalid_argument);
    // A caption list of the wrong length is refused even though AltFromCaptions is not set.
    EXPECT_THROW(GenerateSnippet(kThumbnails, kPictures, options, {{}, {"one"}}),
                 std::invalid_argument);
}

// Only the last extension goes, so "v1.2_final.JPG" keeps its first dot. A name that is nothing
// but an extension stays whole instead of becoming empty.
TEST(LargeGalleryOptionsTest, AltTextFromNames) {
    EXPECT_EQ(AltTextFromName("harbour_at-dawn.jpg"), "harbour at dawn");
    EXPECT_EQ(AltTextFromName("v1.2_final.JPG"), "v1.2 final");
    EXPECT_EQ(AltTextFromName("no extension"), "no extension");
    EXPECT_EQ(AltTextFromName(".jpg"), ".jpg");
}

// Dates: 3 and 1 share one; 0 and 4 have none.
TEST(DateOrderTest, ByDateThenPathWithUndatedPicturesLast) {
    const FileList pictures = {"/p/e.jpg", "/p/d.jpg", "/p/c.jpg", "/p/b.jpg", "/p/a.jpg"};
    const std::vector<std::optional<DateKey>> dates = {std::nullopt, 20200101000000, 20190101000000,
                                                       20200101000000, std::nullopt};
    EXPECT_EQ(DateOrder(pictures, dates, true), (std::vector<std::size_t>{2, 3, 1, 4, 0}));
    // Reversing the dates reverses neither the ties nor the undated pictures: b (3) still precedes
    // d (1), and a (4) precedes e (0) at the end.
    EXPECT_EQ(DateOrder(pictures, dates, false), (std::vector<std::size_t>{3, 1, 2, 4, 0}));
    // The same pairs listed in byte order already: c, b, d, a, e again.
    const FileList in_order(pictures.rbegin(), pictures.rend());
    const std::vector<std::optional<DateKey>> their_dates(dates.rbegin(), dates.rend());
    EXPECT_EQ(DateOrder(in_order, their_dates, true), (std::vector<std::size_t>{2, 1, 3, 0, 4}));
    EXPECT_EQ(DateOrder(in_order, their_dates, false), (std::vector<std::size_t>{1, 3, 2, 0, 4}));
    EXPECT_EQ(DateOrder({}, {}, true), std::vector<std::size_t>{});
    // No dates at all for five pictures is a mismatch, not five undated pictures.
    EXPECT_THROW(DateOrder(pictures, {}, true), std::invalid_argument);
}

TEST(DateOrderTest, ReorderMovesEveryListAlike) {
    FileList list = {"a", "b", "c"};
    Reorder(list, {2, 0, 1});
    EXPECT_EQ(list, (FileList{"c", "a", "b"}));
    // An empty list stands for facts that were not given, so it stays empty whatever the order's
    // length.
    std::vector<std::string> empty;
    Reorder(empty, {2, 0, 1});
    EXPECT_TRUE(empty.empty());
}

// Entry i becomes the old entry order[i] however the permutation falls into cycles: fixed
// points, swaps, one long cycle, several of different lengths.
TEST(DateOrderTest, ReorderFollowsEveryCycleOfThePermutation) {
    std::vector<std::size_t> shuffled(1000);
    for (std::size_t i = 0; i < shuffled.size(); ++i)
        shuffled[i] = (i * 337 + 11) % shuffled.size();  // 337 and 1000 share no factor
    const std::vector<std::vector<std::size_t>> orders = {{0},
                                                          {0, 1, 2, 3, 4},
                                                          {1, 0, 3, 2, 4},
                                                          {4, 3, 2, 1, 0},
                                                          {1, 2, 3, 4, 0},
                                                          {2, 0, 1, 4, 3},
                                                          shuffled};
    for (const std::vector<std::size_t>& order : orders) {
        FileList list;
        std::vector<const char*> blocks;
        for (std::size_t i = 0; i < order.size(); ++i) {
            // Numbering from 10000 keeps five digits for up to 1000 entries, so every path has 31
            // characters. That is too long for the usual small-string buffer, so the recorded
            // pointers stay valid when the list grows and moves its strings.
            list.push_back("/gallery/full/picture-" + std::to_string(10000 + i) + ".jpg");
            blocks.push_back(list.back().data());
        }
        // Built from copies before the call, because Reorder changes the list in place.
        FileList expected;
        for (const std::size_t from : order)
            expected.push_back(list[from]);
        Reorder(list, order);
        EXPECT_EQ(list, expected) << order.size() << " entries, first " << order[0];
        // Paths of one length stay in the heap blocks the listing made, in its order.
        for (std::size_t i = 0; i < list.size(); ++i)
            EXPECT_EQ(list[i].data(), blocks[i]) << i;
    }
}

}  // namespace
}  // namespace vellumark
