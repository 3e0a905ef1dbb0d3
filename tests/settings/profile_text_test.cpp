// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/profile_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <random>
#include <string_view>
#include <vector>

namespace vellumark::profile {
namespace {

// Checks how settings text made of sections and keys is read and changed, on strings in memory.
// Tables of cases pin down single reads, single writes and the replacement of a whole section,
// each giving the input beside the exact value or text expected. The later tests compare the
// functions with one another: a batch write against single writes in order, and written values
// against what reading returns. Every test builds on its own starting text, so they can run in any
// order.
struct ReadCase {
    const char* what;
    // A view carries its own length, which lets a case hold a NUL byte. Built from a plain literal
    // it would end at the first NUL, so such a case gives the length itself. The views point at
    // string literals, which outlive the tests.
    std::string_view text;
    std::string_view key;
    // No value means that the key isn't found, which differs from an empty string: "k=" is a key
    // with an empty value.
    std::optional<std::string> expected;
};

// GoogleTest prints a parameter through this operator. Without it a failing case would be shown as
// a dump of the struct's bytes instead of its description.
std::ostream& operator<<(std::ostream& out, const ReadCase& c) {
    return out << c.what;
}

class ProfileReadTest : public testing::TestWithParam<ReadCase> {};

TEST_P(ProfileReadTest, FindsTheValueAsWindowsWould) {
    // The lookup that scans the text for one key. It must agree with the section lookup below on
    // found, empty and missing keys alike.
    EXPECT_EQ(FindValue(GetParam().text, "TorvanZovuvu", GetParam().key), GetParam().expected);
    // Reading the whole section at once answers the same.
    EXPECT_EQ(ReadSection(GetParam().text, "TorvanZovuvu").Find(GetParam().key),
              GetParam().expected);
}

const std::optional<std::string> kMissing;

// Blanks are trimmed before quotes are removed, and only one pair goes: the raw value "  \"  v  \"
// " loses its outer blanks, then its quotes, and keeps the two blanks on each side of v. A byte
// order mark is skipped only at the start of the text; before a later header it makes that line no
// header. In the NUL case the length 20 is 14 for the header, 1 for the line end and 5 for
// "k=a\0b", so the final line end is cut off.
INSTANTIATE_TEST_SUITE_P(
    Conventions, ProfileReadTest,
    testing::Values(
        ReadCase{"plain", "[TorvanZovuvu]\r\ntop=5\r\n", "top", "5"},
        ReadCase{"names ignore letter case", "[torvanZOVUVU]\nTOP=5\n", "top", "5"},
        ReadCase{"blanks trimmed", " \t[ TorvanZovuvu ]  \n  top \t=  5 6 \t\n", "top", "5 6"},
        ReadCase{"one pair of quotes removed", "[TorvanZovuvu]\nk=  \"  v  \"  ", "k", "  v  "},
        ReadCase{"only one pair", "[TorvanZovuvu]\nk=\"\"v\"\"", "k", "\"v\""},
        ReadCase{"opening quote alone stays", "[TorvanZovuvu]\nk=\"v", "k", "\"v"},
        ReadCase{"closing quote alone stays", "[TorvanZovuvu]\nk=v\"", "k", "v\""},
        ReadCase{"a lone quote stays", "[TorvanZovuvu]\nk=\"", "k", "\""},
        ReadCase{"single quotes stay", "[TorvanZovuvu]\nk='v'", "k", "'v'"},
        ReadCase{"empty value", "[TorvanZovuvu]\nk=\n", "k", ""},
        ReadCase{"empty quoted value", "[TorvanZovuvu]\nk=\"\"", "k", ""},
        ReadCase{"value holding =", "[TorvanZovuvu]\nk=a=b", "k", "a=b"},
        ReadCase{"comment line skipped", "[TorvanZovuvu]\n ;k=1\nk=2", "k", "2"},
        ReadCase{"commented key missing", "[TorvanZovuvu]\n;k=1\n", "k", kMissing},
        ReadCase{"no comment after a value", "[TorvanZovuvu]\nk=v ;x", "k", "v ;x"},
        ReadCase{"line without = is no key", "[TorvanZovuvu]\nk\nk=2", "k", "2"},
        ReadCase{"# is part of a name", "[TorvanZovuvu]\n#k=v\n", "#k", "v"},
        ReadCase{"first equal key wins", "[TorvanZovuvu]\nk=1\nK=2\n", "k", "1"},
        ReadCase{"only the first equal section", "[TorvanZovuvu]\na=1\n[x]\n[TorvanZovuvu]\nk=2",
                 "k", kMissing},
        ReadCase{"keys before any section", "k=1\n[TorvanZovuvu]\n", "k", kMissing},
        ReadCase{"other section's key", "[Other]\nk=1\n[TorvanZovuvu]\n", "k", kMissing},
        ReadCase{"CR line ends", "[TorvanZovuvu]\rj=0\rk=1\r", "k", "1"},
        ReadCase{"mixed line ends", "[x]\r\n\r[TorvanZovuvu]\n\r\nk=1\r\n", "k", "1"},
        ReadCase{"missing section", "[Other]\nk=1\n", "k", kMissing},
        ReadCase{"empty text", "", "k", kMissing},
        ReadCase{"byte order mark before the section", "\xEF\xBB\xBF[TorvanZovuvu]\r\nk=1\r\n", "k",
                 "1"},
        ReadCase{"byte order mark before a key of no section",
                 "\xEF\xBB\xBFk=1\n[TorvanZovuvu]\nj=2\n", "k", kMissing},
        ReadCase{"byte order mark only at the start", "[x]\n\xEF\xBB\xBF[TorvanZovuvu]\nk=1\n", "k",
                 kMissing},
        ReadCase{"NUL bytes are ordinary bytes", std::string_view("[TorvanZovuvu]\nk=a\0b\n", 20),
                 "k", std::string("a\0b", 3)}));

// One single-key write. The expected text is the whole result, so a byte changed anywhere outside
// the key's line fails the case.
struct WriteCase {
    const char* what;
    std::string_view original;
    std::string_view key;
    std::string_view value;
    std::string_view expected;
};

std::ostream& operator<<(std::ostream& out, const WriteCase& c) {
    return out << c.what;
}

class ProfileWriteTest : public testing::TestWithParam<WriteCase> {};

TEST_P(ProfileWriteTest, ChangesOnlyTheKey) {
    const WriteCase& c = GetParam();
    const std::string written = WithValue(c.original, "TorvanZovuvu", c.key, c.value);
    EXPECT_EQ(written, c.expected);
    // Quotes added by the write must be taken off again by the read, so the value comes back
    // exactly as it was given.
    EXPECT_EQ(FindValue(written, "TorvanZovuvu", c.key), std::string(c.value));
}

// New lines take the line end the file already uses, or CR LF when it has none, as with "x=1". A
// new key goes after the section's last line that isn't blank, comments included, so blank lines
// before the next header stay where they are. A value is quoted only if reading would otherwise
// change it: blanks at its ends would be trimmed and a full pair of quotes removed, so "x" with
// its quotes gets a second pair, while a quote at one end only is written as it is.
INSTANTIATE_TEST_SUITE_P(
    Conventions, ProfileWriteTest,
    testing::Values(
        WriteCase{"new file", "", "top", "5", "[TorvanZovuvu]\r\ntop=5\r\n"},
        WriteCase{"replaced in place", "; c\r\n[TorvanZovuvu]\r\na=1\r\nk=old\r\nb=2\r\n", "k",
                  "new", "; c\r\n[TorvanZovuvu]\r\na=1\r\nk=new\r\nb=2\r\n"},
        WriteCase{"keeps the key's spelling and line end", "[TorvanZovuvu]\n  K = old  \r", "k",
                  "v", "[TorvanZovuvu]\nK=v\r"},
        WriteCase{"new key at the end of its section", "[TorvanZovuvu]\na=1\n;note\n\n[T]\nx=1\n",
                  "k", "v", "[TorvanZovuvu]\na=1\n;note\nk=v\n\n[T]\nx=1\n"},
        WriteCase{"new key under a bare header", "[TorvanZovuvu]\r\n", "k", "v",
                  "[TorvanZovuvu]\r\nk=v\r\n"},
        WriteCase{"new key after an unfinished last line", "[TorvanZovuvu]\na=1", "k", "v",
                  "[TorvanZovuvu]\na=1\nk=v\n"},
        WriteCase{"new section at the end, in the file's line ends", "[T]\nx=1\n", "k", "v",
                  "[T]\nx=1\n[TorvanZovuvu]\nk=v\n"},
        WriteCase{"new section after an unfinished last line", "x=1", "k", "v",
                  "x=1\r\n[TorvanZovuvu]\r\nk=v\r\n"},
        WriteCase{"text before the first section kept byte for byte",
                  "junk \x01\r\r\n;x\n[TorvanZovuvu]\r\nk=1\r\n", "k", "2",
                  "junk \x01\r\r\n;x\n[TorvanZovuvu]\r\nk=2\r\n"},
        WriteCase{"second equal section left alone", "[TorvanZovuvu]\na=1\n[TorvanZovuvu]\nk=1\n",
                  "k", "2", "[TorvanZovuvu]\na=1\nk=2\n[TorvanZovuvu]\nk=1\n"},
        WriteCase{"commented key left alone", "[TorvanZovuvu]\n;k=1\n", "k", "2",
                  "[TorvanZovuvu]\n;k=1\nk=2\n"},
        WriteCase{"blanks at the ends kept by quoting", "", "k", " /home/ann/my pics ",
                  "[TorvanZovuvu]\r\nk=\" /home/ann/my pics \"\r\n"},
        WriteCase{"quotes at both ends kept by quoting", "", "k", "\"x\"",
                  "[TorvanZovuvu]\r\nk=\"\"x\"\"\r\n"},
        WriteCase{"a lone quote needs none", "", "k", "\"x", "[TorvanZovuvu]\r\nk=\"x\r\n"},
        WriteCase{"empty value", "[TorvanZovuvu]\nk=1\n", "k", "", "[TorvanZovuvu]\nk=\n"},
        WriteCase{"byte order mark kept, the section found after it",
                  "\xEF\xBB\xBF[TorvanZovuvu]\r\nk=1\r\n", "k", "2",
                  "\xEF\xBB\xBF[TorvanZovuvu]\r\nk=2\r\n"},
        WriteCase{"byte order mark kept before a new section", "\xEF\xBB\xBF[T]\nx=1\n", "k", "v",
                  "\xEF\xBB\xBF[T]\nx=1\n[TorvanZovuvu]\nk=v\n"},
        WriteCase{"bytes that are not UTF-8 kept", "[TorvanZovuvu]\nk=1\n", "k",
                  "/home/caf\xE9/\xFF", "[TorvanZovuvu]\nk=/home/caf\xE9/\xFF\n"}));

// A section kept whole: its keys become exactly the ones given, and nothing outside it moves.
struct OnlyValuesCase {
    const char* what;
    std::string_view original;
    // The keys the section is to hold, in the order in which they are written. An empty list
    // removes the keys but adds no section where there was none.
    std::vector<Entry> entries;
    std::string_view expected;
};

std::ostream& operator<<(std::ostream& out, const OnlyValuesCase& c) {
    return out << c.what;
}

class ProfileOnlyValuesTest : public testing::TestWithParam<OnlyValuesCase> {};

TEST_P(ProfileOnlyValuesTest, LeavesTheSectionWithTheseKeysAlone) {
    const OnlyValuesCase& c = GetParam();
    EXPECT_EQ(WithOnlyValues(c.original, "List", c.entries), c.expected);
}

// In the first case Item2 and Item3 disappear because only N and Item1 are given, while the k of
// both neighbouring sections stays. In the last case the refused value of a also costs the old
// line a=1, since a section written whole keeps no earlier keys. That differs from WithValues,
// which leaves the old line of a refused entry in place.
INSTANTIATE_TEST_SUITE_P(
    Sections, ProfileOnlyValuesTest,
    testing::Values(
        OnlyValuesCase{
            "a shorter list drops the keys no longer given",
            "[A]\r\nk=1\r\n[List]\r\nN=3\r\nItem1=a\r\nItem2=b\r\nItem3=c\r\n[B]\r\nk=2\r\n",
            {{"N", "1"}, {"Item1", "z"}},
            "[A]\r\nk=1\r\n[List]\r\nN=1\r\nItem1=z\r\n[B]\r\nk=2\r\n"},
        OnlyValuesCase{"comments and blank lines of the section stay",
                       "[List]\n; kept by hand\nold=1\n\n",
                       {{"new", "2"}},
                       "[List]\n; kept by hand\nnew=2\n\n"},
        OnlyValuesCase{"nothing given empties the section but keeps its header",
                       "x=0\n[List]\na=1\nb=2\n",
                       {},
                       "x=0\n[List]\n"},
        OnlyValuesCase{
            "nothing given and no section: the text stays", "[A]\nk=1\n", {}, "[A]\nk=1\n"},
        OnlyValuesCase{
            "a new section at the end", "[A]\nk=1\n", {{"N", "0"}}, "[A]\nk=1\n[List]\nN=0\n"},
        OnlyValuesCase{"a second equal section is left alone",
                       "[List]\na=1\n[List]\nb=2\n",
                       {{"c", "3"}},
                       "[List]\nc=3\n[List]\nb=2\n"},
        OnlyValuesCase{"a value with a line break is left out, the others written",
                       "[List]\na=1\n",
                       {{"a", "x\ny"}, {"b", "2"}},
                       "[List]\nb=2\n"}));

TEST(ProfileTextTest, RoundTripKeepsEverythingElse) {
    const std::string original =
        "; written by hand\r\n"
        "[Display]\r\n"
        "top=1\r\n"
        "\r\n"
        "[torvanzovuvu]\r\n"
        "; my gallery\r\n"
        "TOP = 0x20\r\n"
        "unknown=kept\r\n"
        "thumb_folder=/old\r\n"
        "\r\n"
        "[Other]\r\n"
        "thumb_folder=/not/this/one\r\n";
    // Each write works on the result of the one before, so damage done by an early write would
    // still show in the final comparison.
    std::string text = original;
    // The section is found although its header is in lower case, and the line "TOP = 0x20" becomes
    // "TOP=32": the key keeps its spelling but loses the blanks around the equals sign. The top of
    // [Display] comes earlier in the text and must stay 1.
    text = WithValue(text, "TorvanZovuvu", "top", "32");
    text = WithValue(text, "TorvanZovuvu", "thumb_folder", "/home/ann/thumbs");
    // A key the section lacks, so its line is added after thumb_folder and before the blank line
    // that ends the section.
    text = WithValue(text, "TorvanZovuvu", "check1", "1");
    EXPECT_EQ(text,
              "; written by hand\r\n"
              "[Display]\r\n"
              "top=1\r\n"
              "\r\n"
              "[torvanzovuvu]\r\n"
              "; my gallery\r\n"
              "TOP=32\r\n"
              "unknown=kept\r\n"
              "thumb_folder=/home/ann/thumbs\r\n"
              "check1=1\r\n"
              "\r\n"
              "[Other]\r\n"
              "thumb_folder=/not/this/one\r\n");
    EXPECT_EQ(FindValue(text, "Other", "thumb_folder"), "/not/this/one");
    EXPECT_EQ(FindValue(text, "Display", "top"), "1");
}

// Files a batch write meets: the window's section missing, bare, in the middle, at the end
// without a final line end, spelled in other letter cases, repeated, with CR-only lines.
const std::string_view kBatchOriginals[] = {
    "",
    "x=1",
    "[T]\nx=1\n",
    "[TorvanZovuvu]",
    "[TorvanZovuvu]\r\n",
    "; c\r\n[TorvanZovuvu]\r\na=1\r\nTOP = 0x20 \r\n;k=1\r\n\r\n[Other]\r\ntop=9\r\n",
    "[torvanzovuvu]\na=1\nk=old\nK=second\n\n\n",
    "[TorvanZovuvu]\na=1\n[x]\n[TorvanZovuvu]\nk=1\n",
    "[TorvanZovuvu]\ra=1\rk=2",
    "[A]\r\nk=1\r\n[TorvanZovuvu]\n  top=1\n",
};

// Single writes serve as the reference here, since the cases above fix their results. Whatever
// they do with repeated keys, refused values or odd line ends, the batch must do too.
TEST(ProfileTextTest, BatchWriteEqualsOneWriteAfterAnother) {
    // The order inside a batch matters. On an empty text the third batch gives k=3 and then
    // other=x: K=2 and k=3 both replace the line made by k=1, which keeps its place and its
    // spelling. The entry named bad holds line breaks, so it is skipped while its neighbours are
    // written.
    const std::vector<std::vector<Entry>> batches = {
        {{"top", "32"}},
        {{"top", "32"}, {"k", "v"}, {"new", " blank ends "}, {"a", ""}},
        {{"k", "1"}, {"K", "2"}, {"other", "x"}, {"k", "3"}},  // a key given twice
        {{"n1", "1"}, {"n2", "\"q\""}, {"n3", "3"}},
        {{"a", "caf\xE9"}, {"bad", "x\r\n[TorvanZovuvu]\r\nk=evil"}, {"top", "\xFF"}},
    };
    for (const std::string_view original : kBatchOriginals) {
        for (const std::vector<Entry>& batch : batches) {
            // A fresh copy for each pairing of a file with a batch, so no result leaks into the
            // next comparison.
            std::string one_by_one(original);
            for (const Entry& entry : batch)
                one_by_one = WithValue(one_by_one, "TorvanZovuvu", entry.key, entry.value);
            // The original is printed in escaped form, because the files differ mostly in line
            // ends that plain output would hide.
            EXPECT_EQ(WithValues(original, "TorvanZovuvu", batch), one_by_one)
                << testing::PrintToString(std::string(original));
        }
    }
}

TEST(ProfileTextTest, ValueWithALineBreakIsNeverWritten) {
    const std::string original =
        "[TorvanZovuvu]\r\na=1\r\nfolder=/old\r\nb=2\r\n[Other]\r\nc=3\r\n";
    // The reader ends a line at each of these three, so a value holding one of them would be
    // split.
    for (const std::string_view line_break : {"\r", "\n", "\r\n"}) {
        // Written as it is, this value would put a second header and a line b=evil into the file.
        const std::string hostile =
            "/x" + std::string(line_break) + "[TorvanZovuvu]" + std::string(line_break) + "b=evil";
        // The refused entry stands between two good ones, to show that it stops neither the one
        // before nor the one after.
        const std::vector<Entry> batch = {{"a", "10"}, {"folder", hostile}, {"b", "20"}};
        const std::string written = WithValues(original, "TorvanZovuvu", batch);
        // The folder line keeps its old value, neither emptied nor cut at the line break.
        EXPECT_EQ(written, "[TorvanZovuvu]\r\na=10\r\nfolder=/old\r\nb=20\r\n[Other]\r\nc=3\r\n");
        // A single write with such a value returns the text unchanged.
        EXPECT_EQ(WithValue(original, "TorvanZovuvu", "folder", hostile), original);
    }
}

TEST(ProfileTextTest, AnyValueOnOneLineReadsBackAsWritten) {
    // The fixed seed gives the same values on every run, so a failure can be repeated.
    std::mt19937 random(7);
    // Mostly characters that mean something in this format, plus a control byte and a byte that
    // isn't valid UTF-8. CR and LF are left out, because values holding them are refused and
    // couldn't read back.
    const std::string alphabet = " \t\"';=[]#ab\x01\xff";
    std::string text = "[TorvanZovuvu]\r\nother=x\r\n";
    for (int round = 0; round < 2000; ++round) {
        // Lengths run from 0 to 7, so empty values and lone quotes come up as well. The blanks are
        // only a filling that the loop below overwrites.
        std::string value(random() % 8, ' ');
        for (char& c : value)
            c = alphabet[random() % alphabet.size()];
        // The text is carried from round to round, so each write has to find and replace the line
        // that the previous random value left.
        text = WithValue(text, "TorvanZovuvu", "k", value);
        // Stops at the first mismatch, since later rounds would build on a text that is already
        // wrong.
        ASSERT_EQ(FindValue(text, "TorvanZovuvu", "k"), value)
            << testing::PrintToString(value) << " in " << testing::PrintToString(text);
        // The neighbouring key shows that no value has spilled over its own line.
        ASSERT_EQ(FindValue(text, "TorvanZovuvu", "other"), "x");
    }
}

}  // namespace
}  // namespace vellumark::profile
