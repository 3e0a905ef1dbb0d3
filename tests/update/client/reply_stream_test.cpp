// SPDX-License-Identifier: GPL-3.0-or-later
// Reply-line framing: where a line ends, what is taken off it, when a read fails, and that a
// pause leaves an unfinished line for the next read.

#include "update/client/reply_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/outcome_printing.h"
#include "tests/support/scripted_socket.h"
#include "update/protocol/update_protocol.h"

namespace vellumark::update {
namespace {

using testing_support::Breaks;
using testing_support::Bytes;
using testing_support::PeerCloses;
using testing_support::PeerEvent;
using testing_support::ScriptedSocket;
using testing_support::Silence;
using testing_support::SocketRecord;

constexpr std::chrono::milliseconds kAnyWait{1000};  // the scripted peer never really waits

// In the tables below `text` is empty for every status but kLine: a read that fails or meets a
// pause must not hand out part of a line.
struct ExpectedLine {
    LineStatus status;
    std::string text;
};

ExpectedLine Line(std::string text) {
    return {LineStatus::kLine, std::move(text)};
}

std::string Repeat(std::size_t count, char c = 'a') {
    return std::string(count, c);
}

// `lines` has one entry for each ReadLine call, including calls that end in a pause or a failure,
// so a case can go on reading after a kSilence.
struct FramingCase {
    std::string name;
    std::vector<PeerEvent> peer;
    std::vector<ExpectedLine> lines;  // read in this order
};

void PrintTo(const FramingCase& c, std::ostream* out) {
    *out << c.name;
}

class FramingTest : public testing::TestWithParam<FramingCase> {};

TEST_P(FramingTest, ReadsTheLinesInOrder) {
    SocketRecord record;
    ScriptedSocket socket(GetParam().peer, record);
    ReplyStream replies(socket, kAnyWait);
    // All reads share one stream, so what one call leaves in the buffer must serve the next.
    // "A\r\nB\nC\r\n" arrives once but has to answer three calls.
    for (const ExpectedLine& expected : GetParam().lines) {
        const ReplyLine line = replies.ReadLine();
        EXPECT_EQ(line.status, expected.status);
        EXPECT_EQ(line.text, expected.text);
    }
}

// Only the LF and one CR right before it are taken off, so "YES\r\r\n" reads as "YES\r". A pause
// is not an end: "YE", silence, "S\n" gives kSilence and then the whole "YES". A close is one, and
// "YES" without its LF is dropped. The NUL case gives its lengths, 4 and 3, because a string built
// from a plain literal would stop at the NUL.
const std::vector<FramingCase> kFramingCases = {
    {"CrLf", {Bytes("YES\r\n")}, {Line("YES")}},
    {"LfAlone", {Bytes("YES\n")}, {Line("YES")}},
    {"OnlyOneCrRemoved", {Bytes("YES\r\r\n")}, {Line("YES\r")}},
    {"CrInsideStays", {Bytes("a\rb\n")}, {Line("a\rb")}},
    {"CrAtTheStartStays", {Bytes("\r\r\n")}, {Line("\r")}},
    {"EmptyLines", {Bytes("\n\r\n")}, {Line(""), Line("")}},
    {"NothingTrimmed", {Bytes(" YES \t\n")}, {Line(" YES \t")}},
    {"SplitAcrossArrivals", {Bytes("Y"), Bytes("ES\r"), Bytes("\n")}, {Line("YES")}},
    {"SeveralLinesInOneArrival", {Bytes("A\r\nB\nC\r\n")}, {Line("A"), Line("B"), Line("C")}},
    {"NulBytesAreText", {Bytes(std::string("a\0b\n", 4))}, {Line(std::string("a\0b", 3))}},
    {"PauseBeforeAnyByteReadsEmpty",
     {Silence(), Bytes("YES\n")},
     {{LineStatus::kSilence, ""}, Line("YES")}},
    {"PauseKeepsTheUnfinishedLine",
     {Bytes("YE"), Silence(), Bytes("S\n")},
     {{LineStatus::kSilence, ""}, Line("YES")}},
    {"CloseBeforeLf", {Bytes("YES"), PeerCloses()}, {{LineStatus::kClosed, ""}}},
    {"CloseAtOnce", {PeerCloses()}, {{LineStatus::kClosed, ""}}},
    {"LinesBeforeACloseStillRead",
     {Bytes("A\nB\n"), PeerCloses()},
     {Line("A"), Line("B"), {LineStatus::kClosed, ""}}},
    {"Broken", {Bytes("YE"), Breaks()}, {{LineStatus::kBroken, ""}}},
};
INSTANTIATE_TEST_SUITE_P(Framing, FramingTest, testing::ValuesIn(kFramingCases),
                         [](const auto& info) { return info.param.name; });

// The limit covers everything before the LF, including a CR that is later removed. So
// kMaxReplyLineBytes - 1 characters with "\r\n" just fit, while kMaxReplyLineBytes characters fit
// with "\n" but are too long with "\r\n".
const std::vector<FramingCase> kLengthCases = {
    {"LongestLineAccepted",
     {Bytes(Repeat(kMaxReplyLineBytes) + "\n")},
     {Line(Repeat(kMaxReplyLineBytes))}},
    {"LongestLineWithCrAccepted",
     {Bytes(Repeat(kMaxReplyLineBytes - 1) + "\r\n")},
     {Line(Repeat(kMaxReplyLineBytes - 1))}},
    {"OneByteMoreFails",
     {Bytes(Repeat(kMaxReplyLineBytes + 1) + "\n")},
     {{LineStatus::kTooLong, ""}}},
    {"CrCountsTowardsTheLimit",
     {Bytes(Repeat(kMaxReplyLineBytes) + "\r\n")},
     {{LineStatus::kTooLong, ""}}},
    {"LongestLineInDribbles",
     {Bytes(Repeat(10000)), Silence(), Bytes(Repeat(kMaxReplyLineBytes - 10000)), Bytes("\n")},
     {{LineStatus::kSilence, ""}, Line(Repeat(kMaxReplyLineBytes))}},
    // Without an LF the read fails as soon as one byte too many is in, and does not wait.
    {"TooManyBytesWithoutLfFailAtOnce",
     {Bytes(Repeat(kMaxReplyLineBytes + 1)), Silence()},
     {{LineStatus::kTooLong, ""}}},
    {"LongestLineWithoutLfWaits",
     {Bytes(Repeat(kMaxReplyLineBytes)), Silence(), Bytes("\n")},
     {{LineStatus::kSilence, ""}, Line(Repeat(kMaxReplyLineBytes))}},
    // A short line first: the longest line behind it must still fit once the first is taken.
    {"LongestLineBehindAnotherLine",
     {Bytes("YES\r\n" + Repeat(kMaxReplyLineBytes) + "\n")},
     {Line("YES"), Line(Repeat(kMaxReplyLineBytes))}},
};
// The same fixture is instantiated a second time. Its own prefix, LineLength, keeps these tests
// apart from the Framing ones, so names have to be unique only within each table.
INSTANTIATE_TEST_SUITE_P(LineLength, FramingTest, testing::ValuesIn(kLengthCases),
                         [](const auto& info) { return info.param.name; });

// The peer offers 8 MiB in one piece, so only the reader's own requests limit how much is taken
// in.
TEST(ReplyStreamMemory, EndlessBytesWithoutLfAreNotKept) {
    SocketRecord record;
    ScriptedSocket socket({Bytes(Repeat(std::size_t{8} * 1024 * 1024))}, record);
    ReplyStream replies(socket, kAnyWait);
    EXPECT_EQ(replies.ReadLine().status, LineStatus::kTooLong);
    // The reader stops taking bytes once it knows: at most one longest line and its LF.
    EXPECT_LE(record.delivered, kMaxReplyLineBytes + 1);
    // Bounding each request matters as much as bounding the total: a larger one could bring in
    // more bytes than any permitted line needs.
    EXPECT_LE(record.largest_request, kMaxReplyLineBytes + 1);
}

// Both lines and the 11 bytes behind them come in one arrival, so reading the lines may already
// have pulled in the start of the payload. TakeReceived is how those bytes get out again.
TEST(ReplyStreamPayload, BytesAfterTheLinesAreHandedOverOnce) {
    SocketRecord record;
    ScriptedSocket socket({Bytes("YES\n5\nhello world")}, record);
    ReplyStream replies(socket, kAnyWait);
    EXPECT_EQ(replies.ReadLine().text, "YES");
    EXPECT_EQ(replies.ReadLine().text, "5");
    EXPECT_EQ(replies.TakeReceived(5), "hello");
    // The argument is an upper limit, not a demand: asking for 100 yields the 6 bytes left. The
    // empty result after that shows that bytes handed over are gone from the stream and cannot be
    // written twice.
    EXPECT_EQ(replies.TakeReceived(100), " world");
    EXPECT_EQ(replies.TakeReceived(100), "");
}

// `expected` holds just the bytes that arrived, so it is shorter than `buffer_size` exactly where
// `complete` is false.
struct FillCase {
    std::string name;
    std::vector<PeerEvent> peer;
    std::size_t buffer_size;
    std::string expected;
    bool complete;
};

void PrintTo(const FillCase& c, std::ostream* out) {
    *out << c.name;
}

class FillTest : public testing::TestWithParam<FillCase> {};

TEST_P(FillTest, FillsUpToTheBufferAndNoFurther) {
    SocketRecord record;
    ScriptedSocket socket(GetParam().peer, record);
    ReplyStream replies(socket, kAnyWait);
    // The string gets its full size first because Fill writes into existing room and does not grow
    // it. Only the first `count` bytes mean anything afterwards, hence the substr below.
    std::string buffer(GetParam().buffer_size, '\0');
    const FillResult filled = replies.Fill(buffer);
    EXPECT_EQ(buffer.substr(0, filled.count), GetParam().expected);
    EXPECT_EQ(filled.complete, GetParam().complete);
    // No line was read before, so everything the socket delivered must be in the buffer. In
    // WholeInOne six bytes are on offer and only four may be taken; reading ahead would show up
    // here.
    EXPECT_EQ(record.delivered, filled.count);
}

// A pause ends a Fill just as a close or a break does. In PauseEndsIt the later "cd" would have
// completed the buffer, but the call returns with "ab" and does not wait again.
INSTANTIATE_TEST_SUITE_P(
    Payload, FillTest,
    testing::Values(
        FillCase{"WholeInOne", {Bytes("abcdef")}, 4, "abcd", true},
        FillCase{"WholeInPieces", {Bytes("ab"), Bytes("c"), Bytes("def")}, 6, "abcdef", true},
        FillCase{"PauseEndsIt", {Bytes("ab"), Silence(), Bytes("cd")}, 4, "ab", false},
        FillCase{"CloseEndsIt", {Bytes("ab"), PeerCloses()}, 4, "ab", false},
        FillCase{"BreakEndsIt", {Bytes("abc"), Breaks()}, 4, "abc", false}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace vellumark::update
