// SPDX-License-Identifier: GPL-3.0-or-later
#include "snippet/web_escaping.h"

#include <gtest/gtest.h>

#include <iterator>
#include <ostream>
#include <random>
#include <string_view>

namespace vellumark {
namespace {

// One input and what each escaper makes of it.
struct EscapingCase {
    // The views point at string literals, which live as long as the program. A view made from a
    // plain literal ends at its first NUL, so that byte needs an explicit length, as in
    // EscapesANulByte.
    std::string_view input;
    // For a quoted script string: the single quote and the backslash get a backslash, "<" becomes
    // \x3C so that no closing script tag can form, and control bytes become \n, \r or \xHH. Double
    // quotes stay, so the string belongs in single quotes.
    std::string_view js;
    // Here it is the single quote that stays, so the attribute has to use double quotes.
    std::string_view html;
    // Slashes and spaces stay, while ":", "?", "#", "%" and the backslash are encoded. Quotes and
    // angle brackets pass through, so a further escaper has to follow for the place the address
    // lands in.
    std::string_view url;
    // Only "$" and the backslash change; line breaks are ordinary text in a heredoc.
    std::string_view php;
};

// GoogleTest uses this to show the parameter of a failed case. PrintToString quotes the text and
// writes control bytes as escapes, so they stay readable.
std::ostream& operator<<(std::ostream& out, const EscapingCase& c) {
    return out << testing::PrintToString(std::string(c.input));
}

class WebEscapingTest : public testing::TestWithParam<EscapingCase> {};

// The four results are checked separately with EXPECT_EQ, so one failing escaper does not hide the
// others.
TEST_P(WebEscapingTest, EscapesForEachPlace) {
    const EscapingCase& c = GetParam();
    EXPECT_EQ(EscapeJsString(c.input), c.js);
    EXPECT_EQ(EscapeHtmlAttribute(c.input), c.html);
    EXPECT_EQ(EncodeUrlFileName(c.input), c.url);
    EXPECT_EQ(EscapePhpHeredoc(c.input), c.php);
}

// A tab shows the four forms side by side: \x09 for scripts, &#x09; for HTML, %09 for addresses,
// and the bare tab for PHP.
INSTANTIATE_TEST_SUITE_P(
    Cases, WebEscapingTest,
    testing::Values(
        // Ordinary values pass every escaper unchanged.
        EscapingCase{"", "", "", "", ""},
        EscapingCase{"/gallery/full/IMG_0001 final-2.jpg", "/gallery/full/IMG_0001 final-2.jpg",
                     "/gallery/full/IMG_0001 final-2.jpg", "/gallery/full/IMG_0001 final-2.jpg",
                     "/gallery/full/IMG_0001 final-2.jpg"},
        EscapingCase{"http://example.org:8080/a", "http://example.org:8080/a",
                     "http://example.org:8080/a", "http%3A//example.org%3A8080/a",
                     "http://example.org:8080/a"},
        EscapingCase{"#000000", "#000000", "#000000", "%23000000", "#000000"},
        EscapingCase{"Mary's party.jpg", "Mary\\'s party.jpg", "Mary's party.jpg",
                     "Mary's party.jpg", "Mary's party.jpg"},
        EscapingCase{"a\\b", "a\\\\b", "a\\b", "a%5Cb", "a\\\\b"},
        EscapingCase{"</script>", "\\x3C/script>", "&lt;/script&gt;", "</script>", "</script>"},
        EscapingCase{"\"><img onerror=x>", "\">\\x3Cimg onerror=x>",
                     "&quot;&gt;&lt;img onerror=x&gt;", "\"><img onerror=x>", "\"><img onerror=x>"},
        EscapingCase{"Tom & Jerry", "Tom & Jerry", "Tom &amp; Jerry", "Tom & Jerry", "Tom & Jerry"},
        EscapingCase{"100% ready?.jpg", "100% ready?.jpg", "100% ready?.jpg", "100%25 ready%3F.jpg",
                     "100% ready?.jpg"},
        EscapingCase{"line\nbreak\r\t\x7f", "line\\nbreak\\r\\x09\\x7F",
                     "line&#x0A;break&#x0D;&#x09;&#x7F;", "line%0Abreak%0D%09%7F",
                     "line\nbreak\r\t\x7f"},
        EscapingCase{"$price {$x}", "$price {$x}", "$price {$x}", "$price {$x}", "\\$price {\\$x}"},
        // Bytes from 128 up (UTF-8 letters) stay as they are everywhere.
        EscapingCase{"\xC3\xA9t\xC3\xA9 \xE2\x80\xA8.jpg", "\xC3\xA9t\xC3\xA9 \xE2\x80\xA8.jpg",
                     "\xC3\xA9t\xC3\xA9 \xE2\x80\xA8.jpg", "\xC3\xA9t\xC3\xA9 \xE2\x80\xA8.jpg",
                     "\xC3\xA9t\xC3\xA9 \xE2\x80\xA8.jpg"}));

// File names as they land in an address: bytes that are not part of valid UTF-8 are
// percent-encoded one by one, valid UTF-8 stays.
struct Utf8NameCase {
    // Only labels the case in messages; the names themselves may hold bytes a terminal cannot
    // show.
    std::string_view what;
    std::string_view name;
    std::string_view encoded;
};

std::ostream& operator<<(std::ostream& out, const Utf8NameCase& c) {
    return out << c.what;
}

class UrlFileNameUtf8Test : public testing::TestWithParam<Utf8NameCase> {};

TEST_P(UrlFileNameUtf8Test, EncodesExactlyTheBytesThatAreNotUtf8) {
    EXPECT_EQ(EncodeUrlFileName(GetParam().name), GetParam().encoded);
}

// Validity is judged by whole sequences. E2 98 lacks its third byte, so both bytes are encoded,
// but in "\xC3(x" only C3 is, since "(" is a character of its own. F4 8F BF BF is U+10FFFF and
// stays, while F4 90 80 80 lies just above it. In the last row the input's "%" becomes %25, yet
// the "%" written for FF is not encoded again.
INSTANTIATE_TEST_SUITE_P(
    Names, UrlFileNameUtf8Test,
    testing::Values(Utf8NameCase{"two-, three- and four-byte letters",
                                 "\xC3\xA9t\xC3\xA9 \xE2\x98\x80 \xF0\x9F\x93\xB7.jpg",
                                 "\xC3\xA9t\xC3\xA9 \xE2\x98\x80 \xF0\x9F\x93\xB7.jpg"},
                    Utf8NameCase{"Latin-1", "caf\xE9.jpg", "caf%E9.jpg"},
                    Utf8NameCase{"byte FF among valid letters", "\xC3\xA9\xFF\xC3\xA9",
                                 "\xC3\xA9%FF\xC3\xA9"},
                    Utf8NameCase{"sequence cut short at the end", "a\xE2\x98", "a%E2%98"},
                    Utf8NameCase{"lead byte followed by ASCII", "\xC3(x", "%C3(x"},
                    Utf8NameCase{"stray continuation bytes", "\x80\xBF", "%80%BF"},
                    Utf8NameCase{"overlong slash", "\xC0\xAF.jpg", "%C0%AF.jpg"},
                    Utf8NameCase{"overlong three-byte form", "\xE0\x80\xAF", "%E0%80%AF"},
                    Utf8NameCase{"surrogate", "\xED\xA0\x80", "%ED%A0%80"},
                    Utf8NameCase{"past U+10FFFF", "\xF4\x90\x80\x80", "%F4%90%80%80"},
                    Utf8NameCase{"highest code point", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
                    Utf8NameCase{"invalid byte after a long ASCII run", "0123456789abcdefgh\xFE",
                                 "0123456789abcdefgh%FE"},
                    Utf8NameCase{"encoded by the URL rule as well", "\xFF:%\\", "%FF%3A%25%5C"}));

TEST(WebEscapingTest, FindsASpecialByteAtAnyPositionOfALongText) {
    // Runs of unchanged bytes are skipped several at a time: every position must still count.
    for (std::size_t length = 1; length <= 40; ++length) {
        // Tries each position in each length, so a special byte falls at the start, middle and end
        // of a skipped run, and in what is left over after it.
        for (std::size_t position = 0; position < length; ++position) {
            std::string text(length, 'a');
            text[position] = '\'';
            std::string expected = text;
            // The backslash goes in front of the quote: "aa'a" becomes "aa\'a".
            expected.insert(position, "\\");
            ASSERT_EQ(EscapeJsString(text), expected) << length << " " << position;
            text[position] = '#';
            // One byte turns into three here. The replacement is made in a copy, so the text
            // handed to the encoder keeps its "#".
            ASSERT_EQ(EncodeUrlFileName(text), std::string(text).replace(position, 1, "%23"));
        }
    }
}

TEST(WebEscapingTest, LongTextsEscapeAsTheirBytesOneByOne) {
    // Long runs take the fast scans; they must agree with escaping each byte on its own.
    const ByteEscaper url_then_js = UrlFileNameEncoder().Then(JsStringEscaper());
    // The order mirrors how the text is read back: PHP undoes its escapes first, and the browser
    // then decodes the HTML.
    const ByteEscaper html_then_php = HtmlAttributeEscaper().Then(PhpHeredocEscaper());
    const ByteEscaper* const escapers[] = {&JsStringEscaper(),    &HtmlAttributeEscaper(),
                                           &UrlFileNameEncoder(), &PhpHeredocEscaper(),
                                           &url_then_js,          &html_then_php};
    std::mt19937 random(42);
    for (const ByteEscaper* escaper : escapers) {
        for (int round = 0; round < 300; ++round) {
            // Lengths run from 0 to 69, so empty texts occur too. The letters only fill the space
            // until the loop below overwrites them.
            std::string text(random() % 70, 'a');
            // Mostly plain letters, now and then any byte at all.
            for (char& c : text) {
                // One byte in eight may be any of the 256 values, NUL included, which breaks the
                // letter runs at irregular places.
                c = random() % 8 == 0 ? static_cast<char>(random() % 256)
                                      : static_cast<char>('a' + random() % 26);
            }
            std::string expected;
            // Works as a reference because each byte's escape does not depend on its neighbours.
            // The view covers one char, so a NUL is passed on like any other byte.
            for (const char c : text)
                expected += escaper->Escape(std::string_view(&c, 1));
            ASSERT_EQ(escaper->Escape(text), expected) << testing::PrintToString(text);
        }
    }
}

TEST(WebEscapingTest, UrlFileNamesMixingLettersAndStrayBytesEncodeByTheirDefinition) {
    // The fast path copies ASCII runs and checks UTF-8 only where a byte from 128 up starts;
    // it must agree with escaping the valid UTF-8 byte by byte and writing every other byte
    // as "%HH", for every escaper a name goes through, at any position in a long name.
    const ByteEscaper url_then_js = UrlFileNameEncoder().Then(JsStringEscaper());
    // Three steps for a name in an attribute inside a heredoc: "<" passes the first, becomes &lt;
    // in the second, and the third leaves that alone.
    const ByteEscaper url_then_html_then_php =
        UrlFileNameEncoder().Then(HtmlAttributeEscaper()).Then(PhpHeredocEscaper());
    const ByteEscaper* const encoders[] = {&UrlFileNameEncoder(), &url_then_js,
                                           &url_then_html_then_php};
    // Whole sequences, broken ones, and bytes that one escaper or another changes. Neighbours may
    // join up: \xC3 followed by \x80 is a valid letter, which is why the expected text is worked
    // out from the finished name and not piece by piece.
    const std::string_view pieces[] = {"\xC3\xA9",
                                       "\xE2\x98\x80",
                                       "\xF0\x9F\x93\xB7",
                                       "\xFF",
                                       "\xC3",
                                       "\xE2\x98",
                                       "\x80",
                                       "\xED\xA0\x80",
                                       "\x01",
                                       "%",
                                       "'",
                                       "$",
                                       "<",
                                       ":",
                                       "\\"};
    std::mt19937 random(7);
    for (const ByteEscaper* encoder : encoders) {
        for (int round = 0; round < 400; ++round) {
            std::string name;
            const std::size_t length = random() % 60;
            // The last piece may carry the name up to three bytes past the length drawn.
            while (name.size() < length) {
                if (random() % 6 == 0) {
                    name += pieces[random() % std::size(pieces)];
                } else {
                    name += static_cast<char>('a' + random() % 26);
                }
            }
            std::string expected;
            // Alternates between a valid stretch and one stray byte. For "a\xFFb" it adds "a",
            // then "%FF", then "b", and leaves through the break.
            for (std::string_view rest = name; !rest.empty();) {
                const std::size_t valid = ValidUtf8Prefix(rest);
                expected += encoder->Escape(rest.substr(0, valid));
                // Has to come before rest[valid] is read: with everything valid there is no stray
                // byte at that index.
                if (valid == rest.size()) break;
                static constexpr char kHex[] = "0123456789ABCDEF";
                // Unsigned, because a negative char shifted right would give a negative index into
                // kHex.
                const auto stray = static_cast<unsigned char>(rest[valid]);
                // Written directly and not through the encoder, which would turn this "%" into
                // %25. E2 gives "E" from its upper four bits and "2" from its lower four.
                expected += {'%', kHex[stray >> 4], kHex[stray & 0x0F]};
                // Drops just the one stray byte, so whatever follows is tested afresh as the start
                // of a sequence.
                rest.remove_prefix(valid + 1);
            }
            std::string encoded;
            // Adds to the end of the string it is given, so each round starts with an empty one.
            AppendUrlFileName(encoded, name, *encoder);
            ASSERT_EQ(encoded, expected) << testing::PrintToString(name);
        }
    }
}

TEST(WebEscapingTest, EscapesANulByte) {
    // The length of 3 keeps the NUL and the "b" after it in the view.
    const std::string_view nul("a\0b", 3);
    // A \x escape takes exactly two hex digits, so the "b" that follows is not read as part of it.
    EXPECT_EQ(EscapeJsString(nul), "a\\x00b");
    EXPECT_EQ(EncodeUrlFileName(nul), "a%00b");
}

}  // namespace
}  // namespace vellumark
