// SPDX-License-Identifier: GPL-3.0-or-later
// The message conversation against a real server: how the message is put together and where it
// ends.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/conversation_runner.h"
#include "tests/support/script_server.h"
#include "update/protocol/update_protocol.h"

namespace vellumark::update {
namespace {

using namespace std::chrono_literals;
using testing_support::CloseConnection;
using testing_support::Conversation;
using testing_support::Flood;
using testing_support::kPatientWait;
using testing_support::kSilenceWait;
using testing_support::Pause;
using testing_support::RunConversation;
using testing_support::ScriptServer;
using testing_support::Send;
using testing_support::ServerScript;

struct MessageCase {
    std::string name;
    ServerScript script;
    bool provokes_silence;
    std::string outcome;
    std::string message;
};

void PrintTo(const MessageCase& c, std::ostream* out) {
    *out << c.name;
}

class MessageConversationTest : public testing::TestWithParam<MessageCase> {};

TEST_P(MessageConversationTest, ReportsTheMessage) {
    const MessageCase& c = GetParam();
    ScriptServer server(c.script);
    const auto result = RunConversation(Conversation::kMessage, server.port(),
                                        c.provokes_silence ? kSilenceWait : kPatientWait);
    EXPECT_EQ(result.outcome, c.outcome);
    EXPECT_EQ(result.message, c.message);
    EXPECT_TRUE(result.agrees);
}

const std::string kLongest(kMaxReplyLineBytes, 'm');

// A message of exactly `bytes` as the client keeps it (each line with a CR), in lines no longer
// than a reply line may be, each sent with an LF; `bytes` is a multiple of kMaxReplyLineBytes.
std::string MessageOfSize(std::size_t bytes) {
    std::string lines;
    for (std::size_t kept = 0; kept < bytes; kept += kMaxReplyLineBytes)
        lines += std::string(kMaxReplyLineBytes - 1, 'm') + "\n";
    return lines;
}

std::string KeptAs(const std::string& lines) {
    std::string kept = lines;
    for (char& c : kept) {
        if (c == '\n') c = '\r';
    }
    return kept;
}

const std::string kWholeMessage = MessageOfSize(kMaxMessageBytes);
// One byte more: the first line one byte longer.
const std::string kMessageOneByteOver = "m" + kWholeMessage;

INSTANTIATE_TEST_SUITE_P(
    Replies, MessageConversationTest,
    testing::Values(
        MessageCase{
            "LineThenSilence", {Send("YES\r\nHello there\r\n")}, true, "message", "Hello there\r"},
        MessageCase{"LineThenClose",
                    {Send("YES\r\nHello\r\n"), CloseConnection()},
                    false,
                    "connection error",
                    ""},
        MessageCase{"EmptyLineAtOnce", {Send("YES\r\n\r\n")}, false, "empty", ""},
        MessageCase{
            "EmptyLineThenClose", {Send("YES\r\n\r\n"), CloseConnection()}, false, "empty", ""},
        MessageCase{
            "SeveralLines", {Send("YES\r\nOne\r\nTwo\n\r\n")}, false, "message", "One\rTwo\r"},
        MessageCase{"LfOnly", {Send("YES\nOne\nTwo\n\n")}, false, "message", "One\rTwo\r"},
        MessageCase{"CrsInsideKept", {Send("YES\r\na\rb\r\r\n\r\n")}, false, "message", "a\rb\r\r"},
        MessageCase{"NothingReadAfterTheEmptyLine",
                    {Send("YES\r\nA\r\n\r\nB\r\n\r\n")},
                    false,
                    "message",
                    "A\r"},
        MessageCase{"LongestLine",
                    {Send("YES\r\n" + kLongest + "\n\n")},
                    false,
                    "message",
                    kLongest + "\r"},
        MessageCase{"LongestLineWithCrIsTooLong",
                    {Send("YES\r\n" + kLongest + "\r\n\r\n")},
                    false,
                    "connection error",
                    ""},
        MessageCase{"ExactlyTheMostBytesKept",
                    {Send("YES\r\n" + kWholeMessage + "\n")},
                    false,
                    "message",
                    KeptAs(kWholeMessage)},
        MessageCase{"OneByteMoreThanTheMostKept",
                    {Send("YES\r\n" + kMessageOneByteOver + "\n")},
                    false,
                    "connection error",
                    ""},
        // Lines that never end would make the message grow without bound.
        MessageCase{"EndlessMessage",
                    {Send("YES\r\n"), Flood(std::string(4000, 'x') + "\n")},
                    false,
                    "connection error",
                    ""}),
    [](const auto& info) { return info.param.name; });

// Each arrival starts a new wait: a line that comes in slowly, each pause shorter than the wait,
// is read whole however long it takes in all.
TEST(MessageConversation, EveryArrivalStartsANewWait) {
    constexpr std::chrono::milliseconds kWait{1000};
    constexpr std::chrono::milliseconds kPauseUnderTheWait{300};
    ServerScript script = {Send("YES\r\n")};
    for (const char* piece : {"sl", "ow", "ly", "\r", "\n", "\r\n"}) {
        script.push_back(Pause(kPauseUnderTheWait));
        script.push_back(Send(piece));
    }
    ScriptServer server(script);
    const auto result = RunConversation(Conversation::kMessage, server.port(), kWait);
    EXPECT_EQ(result.outcome, "message");
    EXPECT_EQ(result.message, "slowly\r");
}

}  // namespace
}  // namespace vellumark::update
