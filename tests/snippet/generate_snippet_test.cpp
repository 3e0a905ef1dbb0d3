// SPDX-License-Identifier: GPL-3.0-or-later
#include "snippet/generate_snippet.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "snippet/web_escaping.h"

namespace vellumark {
namespace {

using testing::Contains;
using testing::ElementsAre;
using testing::Not;

using Lines = std::vector<std::string>;

// Copies the views into strings of their own. Callers pass the result of GenerateSnippet directly,
// and that temporary is gone at the end of the statement, which would leave bare views pointing at
// freed text.
Lines LinesOf(const SnippetLines& lines) {
    const std::vector<std::string_view> views = lines.Views();
    return Lines(views.begin(), views.end());
}

// The options of the worked example: the form's initial state with fading on, fixed
// service settings (so the expected files do not depend on how the program was built).
SnippetOptions WorkedExampleOptions() {
    SnippetOptions options;
    options.Fading = true;
    options.ThumbnailAlias = "/gallery/thumbs/";
    options.PictureAlias = "/gallery/full/";
    options.ScriptScheme = "http";
    options.ScriptHost = "slides.vellumark.example";
    options.ScriptKey = "9d2e7a03c1b6fa8e45d0";
    return options;
}

// Position is what ties a thumbnail to its picture: entry 0 here belongs to entry 0 of kPictures.
// GoldenCase takes both lists as defaults, so they have to be declared before it.
const FileList kThumbnails = {"/photos/thumbs/t_beach.jpg", "/photos/thumbs/t_harbour.jpg"};
const FileList kPictures = {"/photos/full/beach.jpg", "/photos/full/harbour.jpg"};

std::string ReadGolden(const std::string& name) {
    // Binary mode keeps the CR LF pairs as stored on any platform; text mode could change them and
    // spoil a byte-for-byte comparison.
    std::ifstream file(std::string(VELLUMARK_GOLDEN_DIR) + "/" + name, std::ios::binary);
    // Throwing makes an absent file fail the test with its name, instead of being compared as an
    // empty text.
    if (!file) throw std::runtime_error("missing expected file " + name);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Joins the lines into the one text that would be saved, so the golden comparison covers the line
// ends as well as the lines.
std::string Generate(const FileList& thumbnails, const FileList& pictures,
                     const SnippetOptions& options) {
    return JoinSnippetLines(GenerateSnippet(thumbnails, pictures, options));
}

// A case is the name of the expected file and the change it makes to the worked example. The lists
// have defaults, so only a case with other pictures has to give them.
struct GoldenCase {
    const char* golden;
    std::function<void(SnippetOptions&)> adjust;
    FileList thumbnails = kThumbnails;
    FileList pictures = kPictures;
};

// GoogleTest finds this through the namespace of GoldenCase and prints the file name for a failing
// case, where it would otherwise dump the bytes of the struct.
std::ostream& operator<<(std::ostream& out, const GoldenCase& c) {
    return out << c.golden;
}

class GoldenSnippetTest : public testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenSnippetTest, MatchesTheExpectedFileByteForByte) {
    SnippetOptions options = WorkedExampleOptions();
    // The options are a fresh copy for each case, so adjust may change or replace them without
    // affecting the next.
    GetParam().adjust(options);
    EXPECT_EQ(Generate(GetParam().thumbnails, GetParam().pictures, options),
              ReadGolden(GetParam().golden));
}

INSTANTIATE_TEST_SUITE_P(
    WorkedExample, GoldenSnippetTest,
    testing::Values(GoldenCase{"worked_example.snippet", [](SnippetOptions&) {}},
                    GoldenCase{"worked_example_php.snippet",
                               [](SnippetOptions& o) { o.PhpWrap = true; }},
                    GoldenCase{"worked_example_borders.snippet",
                               [](SnippetOptions& o) { o.ThumbnailBorders = true; }},
                    GoldenCase{"worked_example_start_index_0.snippet",
                               [](SnippetOptions& o) { o.StartIndex = 0; }},
                    GoldenCase{"every_option_flipped.snippet",
                               [](SnippetOptions& o) {
                                   // Starts again from the plain defaults, which drops what the
                                   // worked example had set. The host, key and aliases therefore
                                   // have to be given again below; the scheme is left at its
                                   // default.
                                   o = SnippetOptions{};
                                   o.ScriptHost = "slides.vellumark.example";
                                   o.ScriptKey = "9d2e7a03c1b6fa8e45d0";
                                   o.ThumbnailAlias = "/t/";
                                   o.PictureAlias = "/p/";
                                   o.PhpWrap = true;
                                   o.UseSlideDuration = false;
                                   o.Panning = true;
                                   o.Fading = false;
                                   o.AutoPlay = false;
                                   o.LoopSlideshow = false;
                                   // A colour or size text is set together with its Use switch
                                   // here, so that the expected file shows the value as well as
                                   // the switch.
                                   o.UseBackgroundColor = true;
                                   o.BackgroundColor = "#102030";
                                   o.ShadedBackground = true;
                                   o.UseShadeColor = true;
                                   o.ShadeColor = "white";
                                   o.UseFontSize = true;
                                   o.FontSize = "12";
                                   o.CloseOnClick = false;
                                   o.StartStopOnClick = true;
                                   o.SeparateWindowOnClick = true;
                                   o.CenterThumbnails = false;
                                   o.ThumbnailBorders = true;
                                   // With two pictures this numbers them -1 and 0, so the file
                                   // also covers a start below zero.
                                   o.StartIndex = -1;
                               },
                               {"/x/t1.jpg", "/x/t2.jpg"},
                               {"/y/one.jpg", "/y/two.jpg"}}));

TEST(GenerateSnippetTest, BothListsEmptyLeavesOutEveryPictureLine) {
    // The full example is the yardstick: a snippet without pictures must be the same lines with
    // the picture lines cut out, so settings and closing lines are compared too.
    const Lines example = LinesOf(GenerateSnippet(kThumbnails, kPictures, WorkedExampleOptions()));
    // Must stop the test on failure, since the fixed offsets below would run past the end of a
    // shorter list. The 27 lines are 21 that do not depend on the pictures and three for each of
    // the two pictures.
    ASSERT_EQ(example.size(), 27u);
    // The two skipped lines at indexes 13 and 14 are the add calls, one per picture. The four at
    // indexes 21 to 24 are the link and image lines, two per picture.
    Lines expected(example.begin(), example.begin() + 13);                        // lines 1 to 13
    expected.insert(expected.end(), example.begin() + 15, example.begin() + 21);  // 16 to 21
    expected.insert(expected.end(), example.begin() + 25, example.end());         // 26 and 27

    const Lines empty = LinesOf(GenerateSnippet({}, {}, WorkedExampleOptions()));
    EXPECT_EQ(empty.size(), 21u);
    EXPECT_EQ(empty, expected);
}

TEST(GenerateSnippetTest, PairsByPositionNotByName) {
    SnippetOptions options = WorkedExampleOptions();
    // Empty aliases leave the bare file names in the addresses, which keeps the expected lines
    // short.
    options.ThumbnailAlias = "";
    options.PictureAlias = "";
    // The pictures are given in reverse alphabetical order. Sorting either list, or matching by
    // name, would put apple.jpg beside t1.jpg.
    const Lines lines = LinesOf(
        GenerateSnippet({"/t/t1.jpg", "/t/t2.jpg"}, {"/p/zebra.jpg", "/p/apple.jpg"}, options));
    // The last two lines close the snippet, so the four before them are the link and image of
    // picture 1, then those of picture 2.
    const Lines links(lines.end() - 6, lines.end() - 2);
    EXPECT_THAT(links, ElementsAre("  <a href=\"zebra.jpg\" onClick=\"return viewer1.show(1)\">",
                                   "  <img src=\"t1.jpg\" alt=\"\" border=0></a>",
                                   "  <a href=\"apple.jpg\" onClick=\"return viewer1.show(2)\">",
                                   "  <img src=\"t2.jpg\" alt=\"\" border=0></a>"));
}

// A case lists pictures only, since the test makes the thumbnails from them. The expected lines
// are those the case is about, not the whole snippet.
struct LineCase {
    const char* what;
    std::function<void(SnippetOptions&)> adjust;
    FileList pictures;
    std::vector<std::string> expected_lines;
};

// Prints the description of a failing case in place of the raw bytes of the struct.
std::ostream& operator<<(std::ostream& out, const LineCase& c) {
    return out << c.what;
}

class SnippetLineTest : public testing::TestWithParam<LineCase> {};

TEST_P(SnippetLineTest, WritesTheExpectedLines) {
    SnippetOptions options = WorkedExampleOptions();
    GetParam().adjust(options);
    FileList thumbnails;
    // One thumbnail per picture keeps the lists equally long, which GenerateSnippet demands.
    // "/f/beach.jpg" becomes "/t//f/beach.jpg", and its name part is still "beach.jpg".
    for (const std::string& picture : GetParam().pictures)
        thumbnails.push_back("/t/" + picture);
    const Lines lines = LinesOf(GenerateSnippet(thumbnails, GetParam().pictures, options));
    // Contains compares whole lines but not their place or number, so a case stays valid when
    // unrelated lines change. Order is checked by the golden files and the tests below.
    for (const std::string& expected : GetParam().expected_lines) {
        EXPECT_THAT(lines, Contains(expected));
    }
}

// An address is written twice, with escaping to suit each place. In the script an apostrophe
// becomes \' and '<' becomes \x3C; in the href the apostrophe stays and '<' becomes &lt;. Before
// that, the name alone is percent-encoded: ':' turns into %3A, so a name cannot act as a URL
// scheme, and the stray byte 0xE9 into %E9, while valid UTF-8 is kept. The alias is taken as a
// ready address, so its '?', '&' and '#' keep their meaning.
INSTANTIATE_TEST_SUITE_P(
    EdgeCases, SnippetLineTest,
    testing::Values(
        LineCase{"empty aliases",
                 [](SnippetOptions& o) { o.PictureAlias = o.ThumbnailAlias = ""; },
                 {"/f/beach.jpg"},
                 {"  viewer1.add('beach.jpg');",
                  "  <a href=\"beach.jpg\" onClick=\"return viewer1.show(1)\">",
                  "  <img src=\"beach.jpg\" alt=\"\" border=0></a>"}},
        LineCase{"alias without a final slash",
                 [](SnippetOptions& o) { o.PictureAlias = "/gallery/full"; },
                 {"/f/beach.jpg"},
                 {"  viewer1.add('/gallery/fullbeach.jpg');"}},
        LineCase{"aliases still holding their prompts",
                 [](SnippetOptions& o) { o = SnippetOptions{}; },
                 {"/f/beach.jpg"},
                 {"  viewer1.add('Web page alias for the picturesbeach.jpg');"}},
        LineCase{"empty values with their boxes ticked",
                 [](SnippetOptions& o) {
                     // An empty text is not replaced by a default. The numeric settings are then
                     // called with no argument, while the colours, which are strings in the
                     // script, are passed as ''.
                     o.SlideDuration = o.BackgroundColor = o.ShadeColor = o.FontSize = "";
                     o.UseBackgroundColor = o.UseShadeColor = o.UseFontSize = true;
                 },
                 {},
                 {"  viewer1.setSlideDuration();", "  viewer1.setBackgroundColor('');",
                  "  viewer1.setShadeColor('');", "  viewer1.setFontSize();"}},
        LineCase{"negative start index counts up through zero",
                 [](SnippetOptions& o) { o.StartIndex = -2; },
                 {"/f/a.jpg", "/f/b.jpg", "/f/c.jpg"},
                 {"  <a href=\"/gallery/full/a.jpg\" onClick=\"return viewer1.show(-2)\">",
                  "  <a href=\"/gallery/full/b.jpg\" onClick=\"return viewer1.show(-1)\">",
                  "  <a href=\"/gallery/full/c.jpg\" onClick=\"return viewer1.show(0)\">"}},
        LineCase{"start index wraps around at 32 bits",
                 [](SnippetOptions& o) { o.StartIndex = 2147483647; },
                 {"/f/a.jpg", "/f/b.jpg"},
                 {"  <a href=\"/gallery/full/a.jpg\" onClick=\"return viewer1.show(2147483647)\">",
                  "  <a href=\"/gallery/full/b.jpg\" onClick=\"return "
                  "viewer1.show(-2147483648)\">"}},
        LineCase{"name part is what follows the last slash",
                 [](SnippetOptions& o) { o.PictureAlias = ""; },
                 {"/a/b.jpg", "b.jpg", "/x/12:30 party.jpg"},
                 {"  viewer1.add('b.jpg');", "  viewer1.add('12%3A30 party.jpg');"}},
        LineCase{"apostrophe in a name keeps the script intact",
                 [](SnippetOptions&) {},
                 {"/f/Mary's party.jpg"},
                 {"  viewer1.add('/gallery/full/Mary\\'s party.jpg');",
                  "  <a href=\"/gallery/full/Mary's party.jpg\" onClick=\"return "
                  "viewer1.show(1)\">"}},
        LineCase{"crafted name cannot add markup",
                 [](SnippetOptions&) {},
                 {"/f/x\"><img src=x onerror=alert(1)>.jpg"},
                 {"  viewer1.add('/gallery/full/x\">\\x3Cimg src=x onerror=alert(1)>.jpg');",
                  "  <a href=\"/gallery/full/x&quot;&gt;&lt;img src=x onerror=alert(1)&gt;.jpg\" "
                  "onClick=\"return viewer1.show(1)\">"}},
        LineCase{"URL characters in a name are encoded, not in the alias",
                 [](SnippetOptions& o) { o.PictureAlias = "/g?a=1&b=2#x/"; },
                 {"/f/100% #1?.jpg"},
                 {"  viewer1.add('/g?a=1&b=2#x/100%25 %231%3F.jpg');",
                  "  <a href=\"/g?a=1&amp;b=2#x/100%25 %231%3F.jpg\" onClick=\"return "
                  "viewer1.show(1)\">"}},
        LineCase{"line break in a name stays inside its line",
                 [](SnippetOptions& o) { o.PictureAlias = "/a\nb/"; },
                 {"/f/x\ny.jpg"},
                 {"  viewer1.add('/a\\nb/x%0Ay.jpg');",
                  "  <a href=\"/a&#x0A;b/x%0Ay.jpg\" onClick=\"return viewer1.show(1)\">"}},
        LineCase{"colours cannot break out of their strings",
                 [](SnippetOptions& o) {
                     o.UseBackgroundColor = o.UseShadeColor = true;
                     // The apostrophe is what would end the string early. It gets a backslash, so
                     // the rest of the text remains part of the colour.
                     o.BackgroundColor = "'); alert(1); ('";
                     // A browser ends a script element at "</script>" even inside a string.
                     // Writing '<' as \x3C hides that tag from the HTML parser, while the script
                     // still reads the same character.
                     o.ShadeColor = "</script><script>alert(1)";
                 },
                 {},
                 {"  viewer1.setBackgroundColor('\\'); alert(1); (\\'');",
                  "  viewer1.setShadeColor('\\x3C/script>\\x3Cscript>alert(1)');"}},
        LineCase{"PHP heredoc gets dollar and backslash escaped after the rest",
                 [](SnippetOptions& o) {
                     // The heredoc step works on finished lines, so it also escapes the
                     // backslashes that the script step added. An apostrophe first becomes \' and
                     // then \\', and '<' goes from \x3C to \\x3C; PHP prints them back with one
                     // backslash. The name's own backslash is already %5C by then, and needs
                     // nothing more.
                     o.PhpWrap = true;
                     o.UseBackgroundColor = true;
                     o.BackgroundColor = "$bg";
                 },
                 {"/f/$HOME's \\x.jpg", "/f/<a>.jpg"},
                 {"  viewer1.setBackgroundColor('\\$bg');",
                  "  viewer1.add('/gallery/full/\\$HOME\\\\'s %5Cx.jpg');",
                  "  viewer1.add('/gallery/full/\\\\x3Ca>.jpg');",
                  "  <a href=\"/gallery/full/\\$HOME's %5Cx.jpg\" onClick=\"return "
                  "viewer1.show(1)\">"}},
        LineCase{"plain integers in the numeric texts stay as they stand",
                 [](SnippetOptions& o) {
                     // A text made of an optional sign and digits counts as a number and goes into
                     // the call without quotes, sign included.
                     o.SlideDuration = "-42";
                     o.UseFontSize = true;
                     o.FontSize = "+12";
                 },
                 {},
                 {"  viewer1.setSlideDuration(-42);", "  viewer1.setFontSize(+12);"}},
        // A script would read "0500" as an octal 320 and "-010" as -8.
        LineCase{"plain integers lose their leading zeros, and only those",
                 [](SnippetOptions& o) {
                     // Dropping the zeros keeps the value that was typed: "0500" is written as
                     // 500, and "-010" keeps its sign and becomes -10.
                     o.SlideDuration = "0500";
                     o.UseFontSize = true;
                     o.FontSize = "-010";
                 },
                 {},
                 {"  viewer1.setSlideDuration(500);", "  viewer1.setFontSize(-10);"}},
        LineCase{"a number of zeros is one zero",
                 [](SnippetOptions& o) {
                     // Removing zeros has to stop at the last digit, or "000" would leave an empty
                     // argument and "+0" a bare sign.
                     o.SlideDuration = "000";
                     o.UseFontSize = true;
                     o.FontSize = "+0";
                 },
                 {},
                 {"  viewer1.setSlideDuration(0);", "  viewer1.setFontSize(+0);"}},
        LineCase{"a sign without digits is no number",
                 [](SnippetOptions& o) {
                     // At least one digit is needed. A bare sign without quotes would be a syntax
                     // error in the script, so it is passed as a string.
                     o.SlideDuration = "-";
                     o.UseFontSize = true;
                     o.FontSize = "+";
                 },
                 {},
                 {"  viewer1.setSlideDuration('-');", "  viewer1.setFontSize('+');"}},
        LineCase{"other numeric texts become strings",
                 [](SnippetOptions& o) {
                     // Text that is not a plain integer takes the same route as a colour: quoted,
                     // with '<' as \x3C. Its ')' and ';' then lie inside the string and cannot end
                     // the call.
                     o.SlideDuration = "2);</script><script>alert(2)</script>";
                     o.UseFontSize = true;
                     // The digits must be the entire text; the space between them is enough to
                     // make it a string.
                     o.FontSize = "1 2";
                 },
                 {},
                 {"  viewer1.setSlideDuration('2);\\x3C/script>\\x3Cscript>alert(2)\\x3C/"
                  "script>');",
                  "  viewer1.setFontSize('1 2');"}},
        LineCase{"numeric texts that PHP would run stay text in the heredoc",
                 [](SnippetOptions& o) {
                     o.PhpWrap = true;
                     // PHP replaces {$x} inside a heredoc by the value of a variable. The text is
                     // first quoted as a non-number, then its '$' gets a backslash, so PHP prints
                     // it as it stands.
                     o.SlideDuration = "{$x}";
                     o.UseFontSize = true;
                     // Both steps meet here: the apostrophes become \' for the script and then \\'
                     // for PHP, while the '$' gets a single backslash from the heredoc step.
                     o.FontSize = "${system('id')}";
                 },
                 {},
                 {"  viewer1.setSlideDuration('{\\$x}');",
                  "  viewer1.setFontSize('\\${system(\\\\'id\\\\')}');"}},
        LineCase{"a name cannot become a script address",
                 [](SnippetOptions& o) { o.PictureAlias = ""; },
                 {"/f/javascript:alert(1).jpg"},
                 {"  viewer1.add('javascript%3Aalert(1).jpg');",
                  "  <a href=\"javascript%3Aalert(1).jpg\" onClick=\"return viewer1.show(1)\">"}},
        LineCase{"backslash and bytes that are not UTF-8 are percent-encoded in addresses",
                 [](SnippetOptions& o) { o.PictureAlias = ""; },
                 {"/f/back\\slash.jpg", "/f/caf\xE9 \xC3\xA9t\xC3\xA9\xFF.jpg"},
                 {"  viewer1.add('back%5Cslash.jpg');",
                  "  <a href=\"back%5Cslash.jpg\" onClick=\"return viewer1.show(1)\">",
                  "  viewer1.add('caf%E9 \xC3\xA9t\xC3\xA9%FF.jpg');",
                  "  <a href=\"caf%E9 \xC3\xA9t\xC3\xA9%FF.jpg\" onClick=\"return "
                  "viewer1.show(2)\">"}}));

TEST(GenerateSnippetTest, ClickEventsAppearTogetherInTheirOrder) {
    SnippetOptions options = WorkedExampleOptions();
    // Closing on a click is already on in the worked example, so with these two all three click
    // events are written.
    options.StartStopOnClick = options.SeparateWindowOnClick = true;
    // No pictures are needed, because the click events belong to the settings lines.
    const Lines lines = LinesOf(GenerateSnippet({}, {}, options));
    const auto close =
        std::find(lines.begin(), lines.end(), "  viewer1.setOnClickEvent(viewer1.close);");
    // Stops the test when the line is missing, as close + 1 and close + 2 would then point past
    // the end.
    ASSERT_NE(close, lines.end());
    EXPECT_EQ(*(close + 1), "  viewer1.setOnClickEvent(viewer1.startSlideShow);");
    EXPECT_EQ(*(close + 2), "  viewer1.setOnClickEvent(viewer1.permalink);");
}

TEST(GenerateSnippetTest, NoLineHoldsALineBreakOrCallsTheUndeclaredViewer) {
    SnippetOptions options = WorkedExampleOptions();
    // With the PHP wrapper and both colours on, the line breaks below pass through the script,
    // HTML, URL and heredoc escaping in one snippet.
    options.PhpWrap = options.UseBackgroundColor = options.UseShadeColor = true;
    options.BackgroundColor = "a\r\nb";
    options.ThumbnailAlias = "\r\n";
    // CR and LF appear alone as well as in a pair, and one name has another control byte, so
    // handling the pair alone would not be enough.
    const SnippetLines lines =
        GenerateSnippet({"/t/\r.jpg", "/t/\n.jpg"}, {"/p/\r\n.jpg", "/p/\x01.jpg"}, options);
    std::size_t line_ends = 0;
    // Goes on two bytes after each match, past the CR LF just counted.
    for (std::size_t at = lines.text().find("\r\n"); at != std::string::npos;
         at = lines.text().find("\r\n", at + 2)) {
        ++line_ends;
    }
    // The joined text must hold one CR LF per line. A pair that slipped in from a value would make
    // the count higher than the number of lines.
    EXPECT_EQ(line_ends, lines.size());
    for (const std::string_view line : lines.Views()) {
        // Looks for either character alone, which the count of pairs above would miss.
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
        // The script's object is viewer1. Its calls do not match this search, because the 1 stands
        // between the name and the dot.
        EXPECT_EQ(line.find("viewer.show("), std::string::npos) << line;
    }
}

TEST(GenerateSnippetTest, PhpWrapEscapesEveryByteOfTheSnippetForTheHeredoc) {
    // Whatever the values hold, the heredoc's body is the plain snippet escaped for PHP as a
    // whole, so that PHP prints the plain snippet and runs nothing of it.
    SnippetOptions options = WorkedExampleOptions();
    // The Use switches are turned on so that the colour and font size texts below reach the
    // snippet and are compared.
    options.UseBackgroundColor = options.UseShadeColor = options.UseFontSize = true;
    options.SlideDuration = "${system('id')}";
    options.FontSize = "{$_GET[0]}\\";
    // A value ending in a backslash is a hard case: the script step has to double it so that it
    // does not escape the closing quote, and the heredoc step then doubles both.
    options.BackgroundColor = "$bg\\";
    // PHP would turn this sequence into the letter A in a heredoc, so its backslash has to be
    // escaped even though there is no '$'.
    options.ShadeColor = "\\u{41}";
    options.PictureAlias = "/$p/";
    options.ThumbnailAlias = "/\\t/";
    // Host and key carry special characters too, so the check does not stop at the picture names
    // and colours.
    options.ScriptHost = "host$x";
    options.ScriptKey = "key\\";
    const FileList thumbnails = {"/t/$a\\b.jpg", "/t/{$c}.jpg"};
    const FileList pictures = {"/p/x:$y.jpg", "/p/\xFF$.jpg"};

    // Generated before PhpWrap is set, so the two snippets differ in that one option, and the
    // plain one serves as the expected body.
    const Lines plain = LinesOf(GenerateSnippet(thumbnails, pictures, options));
    options.PhpWrap = true;
    const Lines wrapped = LinesOf(GenerateSnippet(thumbnails, pictures, options));
    // The wrapper adds four lines. The body starts at index 2, which leaves two lines in front and
    // two behind; the stop here also guards the index i + 2 below.
    ASSERT_EQ(wrapped.size(), plain.size() + 4);
    for (std::size_t i = 0; i < plain.size(); ++i) {
        // Each wrapped line must equal the heredoc escaping of the whole plain line, so a value
        // that skipped the step, or went through it twice, shows up with its line number.
        EXPECT_EQ(wrapped[i + 2], EscapePhpHeredoc(plain[i])) << "line " << i;
    }
}

TEST(GenerateSnippetTest, RefusesListsOfDifferentLength) {
    // Pairs are made by position, so a thumbnail without a picture has no meaning. The call throws
    // and does not cut the longer list; two empty lists are accepted, as another test shows.
    EXPECT_THROW(GenerateSnippet({"/t/a.jpg"}, {}, SnippetOptions{}), std::invalid_argument);
}

TEST(SnippetLinesTest, KeepsLinesAndTheirCrLfJoin) {
    SnippetLines lines;
    // No lines join to an empty text, without even a CR LF.
    EXPECT_EQ(JoinSnippetLines(lines), "");
    lines.AddLine("a");
    // An empty line counts as a line: it keeps its place in Views() and gives two CR LF pairs in a
    // row when joined.
    lines.AddLine("");
    // Builds a line in pieces: what is appended between BeginLine and EndLine becomes one line, so
    // "b" and "c" give "bc".
    lines.BeginLine().append("b").append("c");
    lines.EndLine();
    EXPECT_THAT(lines.Views(), ElementsAre("a", "", "bc"));
    EXPECT_EQ(lines[2], "bc");
    // The last line gets its CR LF as well, so the pair ends a line and does not merely separate
    // two.
    EXPECT_EQ(JoinSnippetLines(lines), "a\r\n\r\nbc\r\n");
    // Joining a moved object must give the same text as the copying call before it. After the move
    // nothing may rely on the contents of lines, so this comes last.
    EXPECT_EQ(JoinSnippetLines(std::move(lines)), "a\r\n\r\nbc\r\n");
}

}  // namespace
}  // namespace vellumark
