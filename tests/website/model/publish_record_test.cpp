// SPDX-License-Identifier: GPL-3.0-or-later
#include "website/model/publish_record.h"

#include <gtest/gtest.h>

#include <ostream>

#include "snippet/web_escaping.h"

namespace vellumark::website {
namespace {

// Writes publish records as JSON text with PublishRecordText and reads them back with
// ParsePublishRecord, checking that the two agree and that the text is fixed byte for byte. Two
// hashes built from known hex strings serve as file contents throughout. Malformed texts are put
// together by Entry and WithEntry and go through one parameterised test, which looks for a
// fragment of the message left in problem. Further tests cover the run value in the head of the
// text, repeated keys and a record of 100,000 files.
const std::string kHexA(64, 'a');
// The leading zeros must survive, since the exact text expected further down holds all 64 digits.
const std::string kHexB = std::string(63, '0') + "f";
// Globals in one file are initialised from top to bottom, so the hashes have to stay below their
// strings. The results are dereferenced unchecked, which holds because both strings are 64
// lower-case hex digits.
const ContentHash kHashA = *ContentHash::FromHex(kHexA);
const ContentHash kHashB = *ContentHash::FromHex(kHexB);

TEST(PublishRecordTest, OddNamesSurviveTheRoundTripAsAsciiJson) {
    PublishRecord record;
    // The names mix UTF-8, bytes that are not UTF-8, JSON punctuation and percent signs. "%41.jpg"
    // is there because a writer that left its "%" alone would get "A.jpg" back.
    const char* names[] = {"a b.jpg",     "caf\xE9.jpg",  "\xC3\xA9t\xC3\xA9.jpg",
                           "%41.jpg",     "100%.jpg",     "a+b&c=d.jpg",
                           "q\"b\\s.jpg", "{}[]:,.jpg",   "deep/er/x.jpg",
                           "~-._.jpg",    "\xFF\xFE.jpg", "tab\tin name.jpg"};
    for (const char* name : names)
        record.files.push_back({name, 7, kHashA});
    // The record is later compared as a whole with what was read, and vectors compare in order, so
    // the entries must already be in path order.
    std::sort(record.files.begin(), record.files.end(),
              [](const auto& a, const auto& b) { return a.path < b.path; });

    const std::string text = PublishRecordText(record);
    // Line feeds are allowed as layout. The tab and the bytes above 0x7E in the names must
    // therefore have been escaped.
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        ASSERT_TRUE(byte == '\n' || (byte >= 0x20 && byte < 0x7F)) << text;
    }
    std::string problem;
    // Control bytes are refused when read back: that one is only written.
    std::erase_if(record.files, [](const RecordEntry& e) { return e.path.starts_with("tab"); });
    const std::optional<PublishRecord> read =
        ParsePublishRecord(PublishRecordText(record), problem);
    ASSERT_TRUE(read) << problem;
    EXPECT_EQ(*read, record);
}

TEST(PublishRecordTest, SameRecordGivesTheSameBytesWhateverTheOrder) {
    // The order is by raw bytes, compared as unsigned: 0xE9 comes after "a" and "b". Sorting by
    // the encoded text would put "%E9.jpg" first, since "%" is 0x25 and "a" is 0x61.
    PublishRecord forward{{{"b.jpg", 2, kHashB}, {"a.jpg", 1, kHashA}, {"\xE9.jpg", 3, kHashA}},
                          {}};
    PublishRecord backward{{forward.files[2], forward.files[1], forward.files[0]}, {}};
    EXPECT_EQ(PublishRecordText(forward), PublishRecordText(backward));
    // The whole text is pinned, including the spacing and the capital hex digits in "%E9". An
    // empty run leaves no "run" key at all.
    EXPECT_EQ(PublishRecordText(forward),
              "{\n  \"format\": 1,\n  \"files\": [\n"
              "    {\"path\": \"a.jpg\", \"size\": 1, \"blake2b\": \"" +
                  kHexA +
                  "\"},\n"
                  "    {\"path\": \"b.jpg\", \"size\": 2, \"blake2b\": \"" +
                  kHexB +
                  "\"},\n"
                  "    {\"path\": \"%E9.jpg\", \"size\": 3, \"blake2b\": \"" +
                  kHexA + "\"}\n  ]\n}\n");
    std::string problem;
    // Comparing an optional with a value fails when the optional is empty, so a refused text is
    // caught here without a separate check.
    EXPECT_EQ(ParsePublishRecord(PublishRecordText({}), problem), PublishRecord{}) << problem;
}

TEST(PublishRecordTest, TheRunIsReadBackAndHeldInTheHead) {
    PublishRecord record{{{"a.jpg", 1, kHashA}}, NewRecordRun()};
    std::string problem;
    const std::optional<PublishRecord> read =
        ParsePublishRecord(PublishRecordText(record), problem);
    ASSERT_TRUE(read) << problem;
    EXPECT_EQ(*read, record);

    // Two runs of the same files differ within the head a later run compares.
    PublishRecord other = record;
    other.run = NewRecordRun();
    ASSERT_NE(other.run, record.run);
    // A difference past the first kPublishRecordHeadBytes bytes would be cut off here and the two
    // heads would look equal.
    EXPECT_NE(PublishRecordText(record).substr(0, kPublishRecordHeadBytes),
              PublishRecordText(other).substr(0, kPublishRecordHeadBytes));
    // Also when only the run's last digit differs.
    other.run = record.run;
    // A last digit of '0' becomes '1' and any other becomes '0', so it always changes and stays a
    // hex digit. Two new runs may already differ in an early digit; this pair shows that the head
    // reaches to the run's end.
    other.run.back() = other.run.back() == '0' ? '1' : '0';
    EXPECT_NE(PublishRecordText(record).substr(0, kPublishRecordHeadBytes),
              PublishRecordText(other).substr(0, kPublishRecordHeadBytes));
}

struct MalformedCase {
    const char* label;
    std::string text;
    const char* reason;  // part of the message
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// type. Without it a failing row would be shown as the raw bytes of the struct.
void PrintTo(const MalformedCase& row, std::ostream* out) {
    *out << row.label;
}

// The argument is pasted in as it is, so it may be several entries joined by commas or something
// that is no entry.
std::string WithEntry(const std::string& entry) {
    return R"({"format": 1, "files": [)" + entry + "]}";
}

// The arguments are raw JSON tokens, quotes included: Entry("\"a\"") gives a text path, Entry("5")
// a number. This lets a row put the wrong type in one field and keep the others sound.
std::string Entry(const std::string& path, const std::string& size = "1",
                  const std::string& hash = "\"" + kHexA + "\"") {
    return R"({"path": )" + path + R"(, "size": )" + size + R"(, "blake2b": )" + hash + "}";
}

class MalformedRecordTest : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedRecordTest, IsRefusedWithAMessage) {
    std::string problem;
    EXPECT_FALSE(ParsePublishRecord(GetParam().text, problem));
    EXPECT_NE(problem.find(GetParam().reason), std::string::npos) << problem;
}

// Entries are counted from 1 in the messages. Path rules apply after decoding: "%2E%2E/b" is
// refused as climbing, and "%61" repeats "a". The million open brackets need a depth limit, as a
// parser that recursed for each one could run out of stack. The last row is one byte over the size
// limit.
INSTANTIATE_TEST_SUITE_P(
    Records, MalformedRecordTest,
    ::testing::Values(
        MalformedCase{"empty", "", "not JSON"},
        MalformedCase{"cut short", R"({"format": 1, "files": [)", "not JSON"},
        MalformedCase{"not an object", "[]", "\"format\""},
        MalformedCase{"no format", R"({"files": []})", "\"format\""},
        MalformedCase{"format as text", R"({"format": "1", "files": []})", "\"format\""},
        MalformedCase{"format zero", R"({"format": 0, "files": []})", "\"format\""},
        MalformedCase{"newer format", R"({"format": 2, "files": []})", "newer version"},
        MalformedCase{"no files", R"({"format": 1})", "\"files\""},
        MalformedCase{"run a number", R"({"format": 1, "run": 7, "files": []})", "\"run\""},
        MalformedCase{"run too short", R"({"format": 1, "run": "0a", "files": []})", "\"run\""},
        MalformedCase{"run in capitals",
                      R"({"format": 1, "run": ")" + std::string(32, 'A') + R"(", "files": []})",
                      "\"run\""},
        MalformedCase{"files not a list", R"({"format": 1, "files": {}})", "\"files\""},
        MalformedCase{"entry not an object", WithEntry("[]"), "entry 1 is not an object"},
        MalformedCase{"second entry a number", WithEntry(Entry("\"a\"") + ",5"),
                      "entry 2 is not an object"},
        MalformedCase{"a later list with a wrong entry",
                      R"({"format": 1, "files": [], "files": [{"path": 5}]})", "entry 1"},
        MalformedCase{"path a number", WithEntry(Entry("5")), "needs \"path\""},
        MalformedCase{"size negative", WithEntry(Entry("\"a\"", "-1")), "needs \"path\""},
        MalformedCase{"size a fraction", WithEntry(Entry("\"a\"", "1.5")), "needs \"path\""},
        MalformedCase{"size as text", WithEntry(Entry("\"a\"", "\"1\"")), "needs \"path\""},
        MalformedCase{"no hash", WithEntry(R"({"path": "a", "size": 1})"), "needs \"path\""},
        MalformedCase{"hash in capitals",
                      WithEntry(Entry("\"a\"", "1", "\"" + std::string(64, 'A') + "\"")),
                      "not 64 lower-case hex"},
        MalformedCase{"hash too short", WithEntry(Entry("\"a\"", "1", "\"abc\"")),
                      "not 64 lower-case hex"},
        MalformedCase{"absolute path", WithEntry(Entry("\"/etc/passwd\"")), "is absolute"},
        MalformedCase{"climbing path", WithEntry(Entry("\"a/../../b\"")), "\"..\" part"},
        MalformedCase{"dot part", WithEntry(Entry("\"./a\"")), "\".\" part"},
        MalformedCase{"escaped climbing path", WithEntry(Entry("\"%2E%2E/b\"")), "\"..\" part"},
        MalformedCase{"empty part", WithEntry(Entry("\"a//b\"")), "empty part"},
        MalformedCase{"empty path", WithEntry(Entry("\"\"")), "is empty"},
        MalformedCase{"escaped line feed", WithEntry(Entry("\"a%0Ab\"")), "control"},
        MalformedCase{"escaped NUL", WithEntry(Entry("\"a%00b\"")), "control"},
        MalformedCase{"unencoded space", WithEntry(Entry("\"a b\"")), "%-encoded"},
        MalformedCase{"broken escape", WithEntry(Entry("\"a%zz\"")), "%-encoded"},
        MalformedCase{"path twice",
                      WithEntry(Entry("\"a\"") + "," + Entry("\"b\"") + "," + Entry("\"a\"")),
                      "twice"},
        MalformedCase{"path twice, once escaped",
                      WithEntry(Entry("\"a\"") + "," + Entry("\"%61\"")), "twice"},
        MalformedCase{"nested a million deep", std::string(1'000'000, '['), "nested deeper"},
        MalformedCase{"too long", std::string(kMaxPublishRecordBytes + 1, ' '), "longer than"}));

TEST(PublishRecordTest, ALaterFilesListReplacesAnEarlierOneAndOtherKeysAreIgnored) {
    std::string problem;
    // The first "files" list holds a number and an object without a path, which would be refused
    // if that list counted. The "files" inside "note" is at another level and must not be taken
    // for the record's own.
    const std::optional<PublishRecord> read = ParsePublishRecord(
        R"({"format": 1, "files": [5, {"x": 1}], "note": {"files": [{"path": 1}]},)"
        R"( "files": [)" +
            Entry("\"b\"") + "," + Entry("\"a/c\"") + "]}",
        problem);
    ASSERT_TRUE(read) << problem;
    // The text gives "b" before "a/c"; the reader returns them in path order.
    EXPECT_EQ(read->files, (std::vector<RecordEntry>{{"a/c", 1, kHashA}, {"b", 1, kHashA}}));
}

TEST(PublishRecordTest, ReadsTheHundredThousandFilesItMustHold) {
    PublishRecord record;
    // Starting at 1,000,000 gives every number seven digits, so the paths are made in sorted order
    // and no two are equal.
    for (int i = 0; i < 100'000; ++i) {
        record.files.push_back({"gallery/full/a rather long picture name, number " +
                                    std::to_string(1'000'000 + i) + " \xC3\xA9t\xC3\xA9.jpg",
                                static_cast<std::uint64_t>(i), kHashA});
    }
    const std::string text = PublishRecordText(record);
    // The limit applies to the encoded text, which is longer than the names: a space takes three
    // characters there and each "\xC3\xA9" six.
    ASSERT_LE(text.size(), kMaxPublishRecordBytes);
    std::string problem;
    const std::optional<PublishRecord> read = ParsePublishRecord(text, problem);
    ASSERT_TRUE(read) << problem;
    EXPECT_EQ(read->files.size(), record.files.size());
}

}  // namespace
}  // namespace vellumark::website
