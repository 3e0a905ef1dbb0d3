// SPDX-License-Identifier: GPL-3.0-or-later
#include "gallery/xml_text.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace vellumark {
namespace {

TEST(XmlTextTest, DecodesReferencesAndKeepsWhatIsNoReference) {
    struct Row {
        std::string name;
        std::string text;
        std::string decoded;
    };
    const std::vector<Row> rows = {
        {"named", "&lt;b&gt; &amp; &quot;q&quot; &apos;", "<b> & \"q\" '"},
        {"decimal and hex", "&#233;&#x263A;&#X263a;&#x1F600;",
         "\xC3\xA9\xE2\x98\xBA\xE2\x98\xBA\xF0\x9F\x98\x80"},
        {"decoded once only", "&amp;lt; &amp;#65;", "&lt; &#65;"},
        {"unknown name", "&bogus; &AMP;", "&bogus; &AMP;"},
        {"not digits", "&#xZZ; &#12a; &#; &#x; &#-1;", "&#xZZ; &#12a; &#; &#x; &#-1;"},
        {"no semicolon", "a & b &amp c &#65", "a & b &amp c &#65"},
        {"semicolon too far for a reference", "&#000000065; &#00000065;", "&#000000065; A"},
        {"ampersands in a row", "&&&amp;&&", "&&&&&"},
        {"reference after a long run of ampersands", std::string(12, '&') + "amp;x",
         std::string(12, '&') + "x"},
        {"ampersand last", "x&", "x&"},
        // No character: U+FFFD rather than bytes that are no UTF-8 (a lone surrogate half
        // encoded would be ED A0 80) or a NUL that cuts the caption short.
        {"lone high surrogate", "&#xD800;", "\xEF\xBF\xBD"},
        {"lone low surrogate", "&#57343;", "\xEF\xBF\xBD"},
        {"surrogate pair as two references", "&#xD83D;&#xDE00;", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"NUL", "a&#0;b",
         "a\xEF\xBF\xBD"
         "b"},
        {"past U+10FFFF", "&#x110000; &#99999999;", "\xEF\xBF\xBD \xEF\xBF\xBD"},
        {"largest", "&#x10FFFF;&#xFFFF;&#x7F;&#x80;&#x7FF;&#x800;",
         "\xF4\x8F\xBF\xBF\xEF\xBF\xBF\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80"},
        {"raw bytes kept", "caf\xC3\xA9 \xFF", "caf\xC3\xA9 \xFF"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(DecodeXmlText(row.text), row.decoded);
    }
}

// A caption of ampersands that start no reference once took time in the square of its length
// (each looked for its ';' through the whole rest): 4 MB took a minute or more. Linear decoding
// takes milliseconds; the bound only tells a hang from that, it is no speed target.
TEST(XmlTextTest, LongCaptionOfUnterminatedReferencesDoesNotHang) {
    for (const std::string unit : {"&", "&amp", "&#x26"}) {
        SCOPED_TRACE(unit);
        std::string text;
        while (text.size() < 4'000'000)
            text += unit;
        const auto start = std::chrono::steady_clock::now();
        const std::string decoded = DecodeXmlText(text);
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(decoded, text);
        EXPECT_LT(took, std::chrono::seconds(2));
    }
}

}  // namespace
}  // namespace vellumark
