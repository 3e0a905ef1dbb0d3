// SPDX-License-Identifier: GPL-3.0-or-later
// Moving the payload into the destination: space claimed first, early bytes first, blocks of at
// most 32768 bytes, progress after each, the destination always cut back to what was written.

#include "update/client/receive_payload.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/fake_destination.h"
#include "tests/support/scripted_socket.h"
#include "update/protocol/update_protocol.h"

namespace vellumark::update {
namespace {

using testing_support::Breaks;
using testing_support::Bytes;
using testing_support::DestinationFaults;
using testing_support::DestinationRecord;
using testing_support::FakeDestination;
using testing_support::PeerCloses;
using testing_support::PeerEvent;
using testing_support::ScriptedSocket;
using testing_support::Silence;
using testing_support::SocketRecord;

constexpr std::chrono::milliseconds kAnyWait{1000};

// Bytes that differ from one position to the next, so a misplaced block shows.
std::string Payload(std::size_t size) {
    std::string bytes(size, '\0');
    // The i / 251 term keeps blocks apart. i * 7 alone repeats every 256 bytes, and 32768 is a
    // multiple of 256, so all blocks would look the same. With it, position 0 holds 0 while
    // position 32768 holds 130, because 32768 / 251 is 130 and the first term comes to 0.
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 251) % 256);
    return bytes;
}

// `succeeds` and `kept` are separate because neither follows from the other: a short write
// succeeds with fewer bytes than `size`, and a failed transfer still keeps what arrived. `size` is
// signed so that a negative announcement can be tried as well.
struct PayloadCase {
    std::string name;
    std::size_t lines_first;  // reply lines the peer sends before the payload, read first
    std::vector<PeerEvent> peer;
    std::int32_t size;
    DestinationFaults faults;
    bool succeeds;
    std::size_t kept;  // bytes the destination holds at the end: the payload's first ones
};

void PrintTo(const PayloadCase& c, std::ostream* out) {
    *out << c.name;
}

class ReceivePayloadTest : public testing::TestWithParam<PayloadCase> {};

TEST_P(ReceivePayloadTest, KeepsExactlyTheBytesWritten) {
    const PayloadCase& c = GetParam();
    SocketRecord socket_record;
    ScriptedSocket socket(c.peer, socket_record);
    ReplyStream replies(socket, kAnyWait);
    // The lines are read through the same ReplyStream that later supplies the payload, so payload
    // bytes that came in with them are already in its buffer. In EarlyBytesOnly the 10 bytes
    // follow "YES\n" in one arrival and the peer then goes silent, so going to the socket for them
    // would fail.
    for (std::size_t line = 0; line < c.lines_first; ++line) {
        ASSERT_EQ(replies.ReadLine().status, LineStatus::kLine);
    }
    DestinationRecord record;
    FakeDestination destination(record, c.faults);
    std::vector<std::int64_t> progress;

    const bool succeeded = ReceivePayload(replies, destination, c.size,
                                          [&](std::int64_t total) { progress.push_back(total); });

    EXPECT_EQ(succeeded, c.succeeds);
    // Payload(n) is a prefix of every longer Payload, so this one comparison finds lost, repeated
    // and reordered bytes alike, whether or not the transfer succeeded.
    EXPECT_EQ(record.contents, Payload(c.kept));
    EXPECT_EQ(record.length, static_cast<std::int64_t>(c.kept)) << "cut back to what was written";
    EXPECT_FALSE(record.misused);
    // For a size of zero or below the test does not care whether Extend is called. The bound on
    // the largest length, which is 0 for a size of -5, still holds there.
    if (c.size > 0) {
        EXPECT_EQ(record.extended_to, std::vector<std::int64_t>{c.size}) << "claimed first, once";
    }
    EXPECT_LE(record.largest_length, std::max(c.size, 0)) << "never longer than announced";
    std::int64_t previous = 0;
    // The reports are running totals, not block sizes. As no step may exceed one block and the
    // last total must be all that was written, a full 100'000 bytes take at least four reports,
    // since three blocks cover only 98'304.
    for (const std::int64_t total : progress) {
        EXPECT_GE(total, previous);  // equal only after a short write
        EXPECT_LE(total - previous, static_cast<std::int64_t>(kPayloadBlockBytes));
        previous = total;
    }
    // Only a success promises a final report of all that was written. For ShortWriteIsNoFailure
    // that is 60'000, not the announced 100'000; with nothing to read, `previous` stays 0 and
    // matches `kept` even without a report.
    if (c.succeeds) {
        EXPECT_EQ(previous, static_cast<std::int64_t>(c.kept)) << "last progress: all written";
    }
}

// This must stay above kCases, which copies from it while being built: globals in one source file
// are initialised from top to bottom.
const std::string kHundredK = Payload(100'000);
constexpr auto kBlock = static_cast<std::int32_t>(kPayloadBlockBytes);

// Several sizes end inside a block on purpose. In PauseMidBlockKeepsWhatArrived the first 32768
// bytes fill a block and 17'232 more arrive before the pause; these must be written too, giving
// 50'000. The faults differ in kind: at `capacity` the write fails, while after `short_after` the
// destination takes no more but reports no failure.
const std::vector<PayloadCase> kCases = {
    {"ZeroReadsNothing", 0, {Bytes("extra")}, 0, {}, true, 0},
    {"NegativeReadsNothing", 0, {Bytes("extra")}, -5, {}, true, 0},
    {"EarlyBytesOnly", 1, {Bytes("YES\n" + Payload(10)), Silence()}, 10, {}, true, 10},
    {"EarlyBytesBeyondTheSizeLeftAlone", 1, {Bytes("YES\n" + Payload(20))}, 10, {}, true, 10},
    {"ManyBlocks", 0, {Bytes(kHundredK)}, 100'000, {}, true, 100'000},
    {"ManyBlocksWithEarlyBytes",
     2,
     {Bytes("YES\r\n100000\r\n" + kHundredK.substr(0, 5000)), Bytes(kHundredK.substr(5000))},
     100'000,
     {},
     true,
     100'000},
    {"ExactBlock", 0, {Bytes(Payload(kPayloadBlockBytes))}, kBlock, {}, true, kPayloadBlockBytes},
    {"LongerThanAnnounced", 0, {Bytes(kHundredK)}, 40'000, {}, true, 40'000},
    {"PauseMidBlockKeepsWhatArrived",
     0,
     {Bytes(kHundredK.substr(0, 50'000)), Silence(), Bytes(kHundredK.substr(50'000))},
     100'000,
     {},
     false,
     50'000},
    {"CloseMidBlockKeepsWhatArrived",
     0,
     {Bytes(kHundredK.substr(0, 70'000)), PeerCloses()},
     100'000,
     {},
     false,
     70'000},
    {"BreakKeepsWhatArrived",
     0,
     {Bytes(kHundredK.substr(0, 10)), Breaks()},
     100'000,
     {},
     false,
     10},
    {"SpaceCannotBeClaimed", 0, {Bytes(kHundredK)}, 100'000, {.extend_fails = true}, false, 0},
    {"DiskFillsUp", 0, {Bytes(kHundredK)}, 100'000, {.capacity = 40'000}, false, 40'000},
    {"ShortWriteIsNoFailure",
     0,
     {Bytes(kHundredK)},
     100'000,
     {.short_after = 60'000},
     true,
     60'000},
};
// The case name becomes part of the test name, so it must be unique in the table and hold only
// letters and digits.
INSTANTIATE_TEST_SUITE_P(Payloads, ReceivePayloadTest, testing::ValuesIn(kCases),
                         [](const auto& info) { return info.param.name; });

TEST(ReceivePayload, ReadsNothingBeyondTheAnnouncedSize) {
    SocketRecord socket_record;
    ScriptedSocket socket({Bytes(kHundredK)}, socket_record);
    ReplyStream replies(socket, kAnyWait);
    DestinationRecord record;
    FakeDestination destination(record);
    ASSERT_TRUE(ReceivePayload(replies, destination, 40'000, {}));
    // The peer offers 100'000 bytes, so the last request has to shrink to what is still due: after
    // one full block that is 7'232 bytes, not another 32768. The empty progress function must be
    // accepted as well.
    EXPECT_EQ(socket_record.delivered, 40'000u);
    EXPECT_LE(socket_record.largest_request, kPayloadBlockBytes);
}

// After a short write the claimed length still reads as the announced size: only the cut makes
// the mismatch visible, so a cut that fails must not pass for success.
TEST(ReceivePayload, FailedCutBackIsAFailure) {
    SocketRecord socket_record;
    ScriptedSocket socket({Bytes(Payload(100))}, socket_record);
    ReplyStream replies(socket, kAnyWait);
    DestinationRecord record;
    FakeDestination destination(record, {.short_after = 60, .truncate_fails = true});
    EXPECT_FALSE(ReceivePayload(replies, destination, 100, {}));
    // The cut must have been tried exactly once, and to the 60 bytes written rather than the 100
    // announced.
    EXPECT_EQ(record.truncated_to, std::vector<std::int64_t>{60});
}

TEST(ReceivePayload, ThrowingProgressFailsAndStillCutsBack) {
    SocketRecord socket_record;
    ScriptedSocket socket({Bytes(kHundredK)}, socket_record);
    ReplyStream replies(socket, kAnyWait);
    DestinationRecord record;
    FakeDestination destination(record);
    // One block is less than 40'000 bytes, so the first report passes and the exception comes from
    // a later one, when data is already in the destination.
    const bool succeeded = ReceivePayload(replies, destination, 100'000, [](std::int64_t total) {
        if (total > 40'000) throw std::runtime_error("window gone");
    });
    EXPECT_FALSE(succeeded);
    // The test does not fix how many bytes were kept, only that they are the payload's first ones
    // and that the length agrees with them. Fewer than 100'000 written shows that the transfer
    // stopped at the exception.
    EXPECT_EQ(record.contents, Payload(record.contents.size()));
    EXPECT_EQ(record.length, static_cast<std::int64_t>(record.bytes_written));
    EXPECT_LT(record.bytes_written, 100'000u);
}

}  // namespace
}  // namespace vellumark::update
