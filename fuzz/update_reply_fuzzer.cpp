// SPDX-License-Identifier: GPL-3.0-or-later
// Plays a hostile update server to the client: the input decides which conversation runs, the
// server's bytes, pauses, close or reset, and how the destination misbehaves. Whatever arrives,
// the client must end with exactly one outcome, close everything, keep its buffers bounded and
// never put more in the destination than announced. A further mode reads raw reply lines and
// checks the line framing and the number parsing on every line.

#include <fuzzer/FuzzedDataProvider.h>

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/integer_text.h"
#include "tests/support/fake_destination.h"
#include "tests/support/scripted_socket.h"
#include "update/client/reply_stream.h"
#include "update/client/update_client.h"
#include "update/protocol/update_protocol.h"

namespace vellumark::update {
namespace {

using testing_support::DestinationFaults;
using testing_support::DestinationRecord;
using testing_support::FakeDestination;
using testing_support::PeerEvent;
using testing_support::ScriptedConnection;
using testing_support::ScriptedSocket;
using testing_support::SocketRecord;

void Require(bool condition) {
    // The trap ends the process at the failed check, which a fuzz run counts as a crash, and
    // unlike an assert it stays in builds that define NDEBUG.
    if (!condition) __builtin_trap();
}

// The server's side of the conversation, decoded from the input. A run of one repeated byte lets
// short inputs reach the line limit.
std::vector<PeerEvent> PeerScript(FuzzedDataProvider& input) {
    // Each turn of the loop uses up at least the byte that picks the event, so the script is
    // finite. Picks 4 to 7 all fall to the default, which makes half of the picks arbitrary bytes.
    std::vector<PeerEvent> script;
    while (input.remaining_bytes() > 0) {
        switch (input.ConsumeIntegralInRange(0, 7)) {
            case 0:
                script.push_back(testing_support::Silence());
                break;
            case 1:
                script.push_back(testing_support::PeerCloses());
                // Nothing can follow a close or a reset, so the script stops here even with input
                // left over.
                return script;
            case 2:
                script.push_back(testing_support::Breaks());
                return script;
            case 3: {
                // The count is drawn in a statement of its own, before the byte, so that a given
                // input decodes to the same script under any compiler: the order in which function
                // arguments are evaluated is not fixed.
                const auto count = input.ConsumeIntegralInRange<std::size_t>(1, 20'000);
                script.push_back(
                    testing_support::Bytes(std::string(count, input.ConsumeIntegral<char>())));
                break;
            }
            default:
                script.push_back(testing_support::Bytes(input.ConsumeRandomLengthString(256)));
                break;
        }
    }
    return script;
}

// What a decimal line is worth by a second, independent reading; nothing when it is not a plain
// decimal line (spaces, an optional sign, digits) or does not fit.
std::optional<std::int32_t> PlainDecimal(const std::string& line) {
    std::size_t start = line.find_first_not_of(' ');
    // Covers the empty line as well as one of spaces only.
    if (start == std::string::npos) return std::nullopt;
    bool negative = false;
    // The index steps past the sign in the same expression that tests it, so a plus is skipped too
    // and leaves the number positive.
    if (line[start] == '+' || line[start] == '-') negative = line[start++] == '-';
    // A sign with no digits after it, such as "-", is not a number.
    if (start == line.size()) return std::nullopt;
    if (line.find_first_not_of("0123456789", start) != std::string::npos) return std::nullopt;
    std::int64_t value = 0;
    for (std::size_t at = start; at < line.size(); ++at) {
        value = value * 10 + (line[at] - '0');
        // Stopping here keeps the next multiplication far inside 64 bits, however many digits
        // follow. The limit is above the 32-bit range on purpose: "-2147483648" has to get through
        // as 2147483648 and is judged only once its sign is applied.
        if (value > std::int64_t{1} << 32) return std::nullopt;
    }
    if (negative) value = -value;
    if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

void ReadRawLines(FuzzedDataProvider& input) {
    SocketRecord record;
    ScriptedSocket socket(PeerScript(input), record);
    ReplyStream replies(socket, std::chrono::milliseconds(1));
    // One scripted run can be thousands of line feeds, each ending an empty line, so the cap
    // bounds the time a single input takes.
    for (int lines = 0; lines < 10'000; ++lines) {
        const ReplyLine line = replies.ReadLine();
        // The one byte over the limit leaves room for the line feed that ends a line of the
        // greatest length. Both buffer checks come before the exit below, so they hold for a
        // failed read too.
        Require(record.largest_request <= kMaxReplyLineBytes + 1);
        Require(replies.ReceivedCount() <= kMaxReplyLineBytes + 1);
        if (!line.Read()) return;
        Require(line.text.size() <= kMaxReplyLineBytes);
        Require(line.text.find('\n') == std::string::npos);
        // A read that counts as successful without being a line must carry no text.
        Require(line.status == LineStatus::kLine || line.text.empty());
        const std::optional<std::int32_t> parsed = ParseIntegerText(line.text);
        // The comparison runs one way: where the second reading gives nothing, the parser may
        // still accept the line.
        if (const std::optional<std::int32_t> plain = PlainDecimal(line.text)) {
            Require(parsed == plain);
        }
        // "12\r" is no plain decimal, so the comparison above passes over it; this check makes
        // sure the parser refuses it.
        if (parsed) Require(!line.text.ends_with(' ') && !line.text.ends_with('\r'));
    }
}

DestinationFaults Faults(FuzzedDataProvider& input) {
    DestinationFaults faults;
    // At most one fault is set for a run, and a pick of 0 leaves the destination working normally.
    switch (input.ConsumeIntegralInRange(0, 3)) {
        case 1:
            faults.extend_fails = true;
            break;
        case 2:
            faults.capacity = input.ConsumeIntegralInRange<std::size_t>(0, 70'000);
            break;
        case 3:
            faults.short_after = input.ConsumeIntegralInRange<std::size_t>(0, 70'000);
            break;
        default:
            break;
    }
    return faults;
}

void HoldConversation(FuzzedDataProvider& input, int conversation) {
    const auto own_build = input.ConsumeIntegral<std::int32_t>();
    // Drawn before the peer's script, which may use up all the input that remains.
    const DestinationFaults faults = Faults(input);
    SocketRecord socket_record;
    DestinationRecord destination_record;
    std::optional<std::int32_t> announced;
    const UpdateClient client(
        {.read_timeout = std::chrono::milliseconds(1),
         .open_socket = ScriptedConnection(PeerScript(input), socket_record)});
    int reports = 0;
    // The connection is still open for every report but a connection error's.
    const auto Reported = [&](auto outcome) {
        // The outcome's type is deduced, so the same callback serves each conversation's own
        // enumeration.
        ++reports;
        Require(socket_record.closed == (outcome == decltype(outcome)::kConnectionError));
    };
    switch (conversation) {
        case 0: {
            std::string reported;
            const MessageOutcome outcome = client.FetchMessage(
                "server", "me", [&](MessageOutcome reported_outcome, const std::string& text) {
                    Reported(reported_outcome);
                    reported = text;
                });
            Require(reported.size() <= kMaxMessageBytes);
            Require(reported.find('\n') == std::string::npos);
            // Checked in both directions: a message outcome without text fails, and so does any
            // text under another outcome.
            Require((outcome == MessageOutcome::kMessage) == !reported.empty());
            Require(reported.empty() || reported.ends_with('\r'));
            break;
        }
        case 1:
            client.FetchBuild("server", "me", own_build, Reported);
            break;
        default: {
            std::int64_t last_progress = 0;
            const FileOutcome outcome = client.FetchFile(
                "server",
                [&](std::int32_t size) {
                    // Kept exactly as announced, negative or not, for the checks after the
                    // download.
                    announced = size;
                    return std::make_unique<FakeDestination>(destination_record, faults);
                },
                [&](std::int64_t total) {
                    Require(total >= last_progress);
                    // Totals are cumulative, so the difference is what one report adds: at most
                    // one block, the first report included.
                    Require(total - last_progress <= static_cast<std::int64_t>(kPayloadBlockBytes));
                    last_progress = total;
                },
                Reported);
            // Stays empty when the conversation ended before a destination was asked for, and then
            // there is nothing to check.
            if (announced) {
                Require(destination_record.closed && !destination_record.misused);
                // A negative announcement counts as zero: after -5 the destination must never have
                // grown at all.
                Require(destination_record.largest_length <= std::max(*announced, 0));
                // Holds for a download that broke off as well: no length may remain beyond the
                // bytes really written.
                Require(
                    std::cmp_equal(destination_record.length, destination_record.bytes_written));
                if (outcome == FileOutcome::kDownloaded) {
                    Require(std::cmp_equal(destination_record.bytes_written,
                                           std::max<std::int64_t>(*announced, 0)));
                }
            }
            break;
        }
    }
    // These hold for every conversation and outcome, a connection that failed included.
    Require(reports == 1);
    Require(socket_record.closed);
    Require(socket_record.largest_request <= kPayloadBlockBytes);
}

}  // namespace
}  // namespace vellumark::update

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    // Modes 0 to 2 are passed on as the conversation's number.
    const int mode = input.ConsumeIntegralInRange(0, 3);
    if (mode == 3) {
        vellumark::update::ReadRawLines(input);
    } else {
        vellumark::update::HoldConversation(input, mode);
    }
    return 0;
}
