// SPDX-License-Identifier: GPL-3.0-or-later
// When the report step runs relative to closing the connection and the destination: while the
// connection is still open, except after a connection error; for a transfer error only once the
// destination is closed; for a finished download before the destination is closed.

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/fake_destination.h"
#include "tests/support/outcome_printing.h"
#include "tests/support/scripted_socket.h"
#include "update/client/update_client.h"

namespace vellumark::update {
namespace {

using testing_support::Bytes;
using testing_support::DestinationFaults;
using testing_support::DestinationRecord;
using testing_support::EventLog;
using testing_support::FakeDestination;
using testing_support::PeerCloses;
using testing_support::PeerEvent;
using testing_support::ScriptedConnection;
using testing_support::Silence;
using testing_support::SocketRecord;

enum class Conversation { kMessage, kBuild, kFile };
// The three ways the caller's prepare step can end: with a destination, with a null pointer, or
// with an exception.
enum class Prepare { kMakes, kFails, kThrows };

// `expected` is the whole log from first to last entry. `prepare` and `faults` matter only to file
// conversations, and their defaults let the other cases leave them out.
struct OrderCase {
    std::string name;
    Conversation conversation;
    std::vector<PeerEvent> peer;
    EventLog expected;
    Prepare prepare = Prepare::kMakes;
    DestinationFaults faults = {};
};

void PrintTo(const OrderCase& c, std::ostream* out) {
    *out << c.name;
}

class ReportOrderTest : public testing::TestWithParam<OrderCase> {};

TEST_P(ReportOrderTest, ReportsAtTheRightMoment) {
    const OrderCase& c = GetParam();
    // Connection, destination and report step all write to this one log. That turns "which came
    // first" into a plain comparison of lists; separate records could not show the order between
    // them.
    EventLog log;
    SocketRecord socket_record;
    DestinationRecord destination_record;
    // Replacing open_socket puts the scripted peer in place of a real connection, so "server" is
    // only a placeholder for the address.
    const UpdateClient client({.open_socket = ScriptedConnection(c.peer, socket_record, &log)});
    // One generic lambda serves all three conversations: `outcome` takes each conversation's own
    // outcome type, and the trailing pack swallows whatever else is passed along with it.
    auto report = [&](auto outcome, auto&&...) {
        log.push_back("report " + std::string(ToText(outcome)));
    };
    switch (c.conversation) {
        case Conversation::kMessage:
            client.FetchMessage("server", "me", report);
            break;
        case Conversation::kBuild:
            // The client's own build is 7, so the peer's answer of 8 counts as an update. The
            // reply word is compared with its case: "yes" with the same 8 is an invalid response.
            client.FetchBuild("server", "me", 7, report);
            break;
        case Conversation::kFile:
            client.FetchFile(
                "server",
                [&](std::int32_t) -> std::unique_ptr<Destination> {
                    // An exception from the prepare step must end up as a transfer error, the same
                    // as a null pointer. It must not leave FetchFile, or this test would fail on
                    // it.
                    if (c.prepare == Prepare::kThrows) throw std::runtime_error("disk gone");
                    // The lambda spells out its return type because a null pointer and a
                    // FakeDestination pointer would otherwise be two different deduced types.
                    if (c.prepare == Prepare::kFails) return nullptr;
                    return std::make_unique<FakeDestination>(destination_record, c.faults, &log);
                },
                {}, report);
            break;
    }
    // Comparing the whole list also shows that the report runs exactly once, and that no
    // destination is closed when none was made.
    EXPECT_EQ(log, c.expected);
    EXPECT_TRUE(socket_record.closed);
    EXPECT_FALSE(destination_record.misused);
}

// Shared by the cases that end in a connection error. It is the one outcome for which the
// connection is closed before the report.
const EventLog kClosedThenReported = {"connection closed", "report connection error"};

// Similar input can lead to different orders. "8 " as a build number is a connection error, so
// closing comes first, but "five" as a size is a transfer error, reported while the connection is
// open. A destination that quietly takes 3 of 5 bytes gives a size mismatch, reported before it is
// closed; one that fails after 2 gives a transfer error, reported after. Silence after a line ends
// a message normally, whereas a close there does not.
INSTANTIATE_TEST_SUITE_P(
    Conversations, ReportOrderTest,
    testing::Values(
        OrderCase{"Message",
                  Conversation::kMessage,
                  {Bytes("YES\r\nHi\r\n\r\n")},
                  {"report message", "connection closed"}},
        OrderCase{"MessageEndedBySilence",
                  Conversation::kMessage,
                  {Bytes("YES\r\nHi\r\n"), Silence()},
                  {"report message", "connection closed"}},
        OrderCase{"NotOffered",
                  Conversation::kMessage,
                  {Bytes("NO\r\n")},
                  {"report not offered", "connection closed"}},
        OrderCase{"MessageCut",
                  Conversation::kMessage,
                  {Bytes("YES\r\nHi\r\n"), PeerCloses()},
                  kClosedThenReported},
        OrderCase{"UpdateAvailable",
                  Conversation::kBuild,
                  {Bytes("YES\r\n8\r\n")},
                  {"report update available", "connection closed"}},
        OrderCase{"InvalidResponse",
                  Conversation::kBuild,
                  {Bytes("yes\r\n8\r\n")},
                  {"report invalid response", "connection closed"}},
        OrderCase{
            "BuildNotANumber", Conversation::kBuild, {Bytes("YES\r\n8 \r\n")}, kClosedThenReported},
        OrderCase{"Downloaded",
                  Conversation::kFile,
                  {Bytes("YES\r\n5\r\nhello")},
                  {"report downloaded", "destination closed", "connection closed"}},
        OrderCase{"SizeMismatch",
                  Conversation::kFile,
                  {Bytes("YES\r\n5\r\nhello")},
                  {"report size mismatch", "destination closed", "connection closed"},
                  Prepare::kMakes,
                  {.short_after = 3}},
        OrderCase{"PayloadCut",
                  Conversation::kFile,
                  {Bytes("YES\r\n5\r\nhel"), PeerCloses()},
                  {"destination closed", "report transfer error", "connection closed"}},
        OrderCase{"DiskFull",
                  Conversation::kFile,
                  {Bytes("YES\r\n5\r\nhello")},
                  {"destination closed", "report transfer error", "connection closed"},
                  Prepare::kMakes,
                  {.capacity = 2}},
        OrderCase{"LengthUnknown",
                  Conversation::kFile,
                  {Bytes("YES\r\n5\r\nhello")},
                  {"destination closed", "report transfer error", "connection closed"},
                  Prepare::kMakes,
                  {.length_fails = true}},
        OrderCase{"PrepareFails",
                  Conversation::kFile,
                  {Bytes("YES\r\n5\r\nhello")},
                  {"report transfer error", "connection closed"},
                  Prepare::kFails},
        OrderCase{"PrepareThrows",
                  Conversation::kFile,
                  {Bytes("YES\r\n5\r\nhello")},
                  {"report transfer error", "connection closed"},
                  Prepare::kThrows},
        OrderCase{"SizeNotANumber",
                  Conversation::kFile,
                  {Bytes("YES\r\nfive\r\nhello")},
                  {"report transfer error", "connection closed"}},
        OrderCase{"NoSize",
                  Conversation::kFile,
                  {Bytes("YES\r\nERR\r\n")},
                  {"report no size", "connection closed"}},
        OrderCase{
            "FileCut", Conversation::kFile, {Bytes("YES\r\n"), PeerCloses()}, kClosedThenReported}),
    [](const auto& info) { return info.param.name; });

// A download whose destination took fewer bytes than announced, without any failure, is a size
// mismatch, and the destination holds only what it took.
TEST(ShortWrite, IsASizeMismatch) {
    SocketRecord socket_record;
    DestinationRecord record;
    const UpdateClient client(
        {.open_socket = ScriptedConnection({Bytes("YES\r\n5\r\nhello")}, socket_record)});
    // Progress and report are both left empty, which must be allowed; the outcome is then known
    // from the return value alone.
    const FileOutcome outcome = client.FetchFile(
        "server",
        [&](std::int32_t) {
            // The destination takes "hel" and drops the rest without an error. Only comparing its
            // final length, 3, with the announced 5 reveals that the download is incomplete.
            return std::make_unique<FakeDestination>(record, DestinationFaults{.short_after = 3});
        },
        {}, {});
    EXPECT_EQ(outcome, FileOutcome::kSizeMismatch);
    EXPECT_EQ(record.contents, "hel");
}

// A report step that throws is the caller's fault and reaches the caller, but the connection is
// closed all the same.
TEST(ThrowingReport, StillClosesTheConnection) {
    SocketRecord socket_record;
    const UpdateClient client(
        {.open_socket = ScriptedConnection({Bytes("YES\r\n8\r\n")}, socket_record)});
    // The peer's build 8 is newer than 7, so the conversation itself goes well and the only
    // failure is the one thrown by the report step. That exception must come out unchanged, not be
    // turned into an outcome.
    EXPECT_THROW(client.FetchBuild("server", "me", 7,
                                   [](BuildOutcome) { throw std::runtime_error("caller"); }),
                 std::runtime_error);
    // The client object still exists here, so the closing must have happened inside FetchBuild
    // while the exception passed through, not when the client is destroyed.
    EXPECT_TRUE(socket_record.closed);
}

}  // namespace
}  // namespace vellumark::update
