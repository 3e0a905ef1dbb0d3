// SPDX-License-Identifier: GPL-3.0-or-later
// Every way a conversation can fail, across the three conversations, against a real server on
// loopback: each row ends each conversation in the outcome that its caller must see.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "tests/support/conversation_runner.h"
#include "tests/support/script_server.h"
#include "tests/support/temp_folder.h"
#include "update/client/update_client.h"
#include "update/protocol/update_protocol.h"

namespace vellumark::update {
namespace {

using testing_support::CloseConnection;
using testing_support::Conversation;
using testing_support::Flood;
using testing_support::kPatientWait;
using testing_support::kSilenceWait;
using testing_support::RowAndConversationName;
using testing_support::RunConversation;
using testing_support::ScriptServer;
using testing_support::Send;
using testing_support::ServerScript;

// One server script with the outcome text that each of the three conversations must end in when it
// meets that script.
struct FailureRow {
    std::string name;
    ServerScript script;
    bool provokes_silence;  // the client must wait out a pause of the server
    std::string message;    // outcome of each conversation
    std::string build;
    std::string file;
};

std::string Expected(const FailureRow& row, Conversation conversation) {
    switch (conversation) {
        case Conversation::kMessage:
            return row.message;
        case Conversation::kBuild:
            return row.build;
        case Conversation::kFile:
            return row.file;
    }
    // A conversation with no case above lands here; without this line the function could end
    // without returning a value, which is undefined.
    return {};
}

// One byte over the limit, even before its line end is counted. It must stay above kRows, which
// copies it while being built: these objects are initialised in the order they are defined.
const std::string kTooLong(kMaxReplyLineBytes + 1, 'a');

// A closed connection and a silent one are told apart: silence is read as an empty line, so after
// YES it gives empty, no update and no size, while a close gives a connection error in all three.
// The first line must be exactly YES: of two CRs at most one is dropped, and the one left spoils
// the match; an empty line is not skipped to reach the YES behind it. The flood sends no LF and
// does not fall silent, so the length limit has to end it.
const std::vector<FailureRow> kRows = {
    {"CloseBeforeFirstLine",
     {CloseConnection()},
     false,
     "connection error",
     "connection error",
     "connection error"},
    {"CloseBeforeSecondLine",
     {Send("YES\r\n"), CloseConnection()},
     false,
     "connection error",
     "connection error",
     "connection error"},
    {"CloseInsideFirstLine",
     {Send("YE"), CloseConnection()},
     false,
     "connection error",
     "connection error",
     "connection error"},
    {"SilenceForFirstLine", {}, true, "not offered", "invalid response", "invalid response"},
    {"SilenceForSecondLine", {Send("YES\r\n")}, true, "empty", "no update", "no size"},
    {"FirstLineTooLong",
     {Send(kTooLong + "\r\n")},
     false,
     "connection error",
     "connection error",
     "connection error"},
    {"SecondLineTooLong",
     {Send("YES\r\n" + kTooLong + "\n")},
     false,
     "connection error",
     "connection error",
     "connection error"},
    {"EndlessBytesWithoutLf",
     {Flood(std::string(4096, 'a'))},
     false,
     "connection error",
     "connection error",
     "connection error"},
    {"FirstLineLowercase",
     {Send("yes\r\nHi\r\n\r\n")},
     false,
     "not offered",
     "invalid response",
     "invalid response"},
    {"FirstLineWithTrailingSpace",
     {Send("YES \r\n8\r\n")},
     false,
     "not offered",
     "invalid response",
     "invalid response"},
    {"FirstLineWithTwoCrs",
     {Send("YES\r\r\n8\r\n")},
     false,
     "not offered",
     "invalid response",
     "invalid response"},
    {"FirstLineEmpty",
     {Send("\r\nYES\r\n")},
     false,
     "not offered",
     "invalid response",
     "invalid response"},
    {"FirstLineNo", {Send("NO\r\n")}, false, "not offered", "invalid response", "invalid response"},
};

class FailureTableTest : public testing::TestWithParam<std::tuple<FailureRow, Conversation>> {};

TEST_P(FailureTableTest, EndsInTheTableOutcome) {
    const auto& [row, conversation] = GetParam();
    const testing_support::TempFolder folder;
    ScriptServer server(row.script);
    // The wait has to run out only in rows where the server goes quiet with the connection open;
    // elsewhere the patient wait keeps a slow machine from being mistaken for a silent server.
    const auto result = RunConversation(conversation, server.port(),
                                        row.provokes_silence ? kSilenceWait : kPatientWait,
                                        folder.Child("installer"));
    EXPECT_EQ(result.outcome, Expected(row, conversation));
    EXPECT_TRUE(result.agrees) << "reported once, and the outcome returned";
    EXPECT_FALSE(result.prepared) << "no destination before a size line";
    // The lowercase row does send Hi after its refused first line; that text must not come out as
    // a message.
    EXPECT_EQ(result.message, "");
}

INSTANTIATE_TEST_SUITE_P(Rows, FailureTableTest,
                         testing::Combine(testing::ValuesIn(kRows),
                                          testing::Values(Conversation::kMessage,
                                                          Conversation::kBuild,
                                                          Conversation::kFile)),
                         [](const auto& info) { return RowAndConversationName(info.param); });

class NoServerTest : public testing::TestWithParam<Conversation> {};

TEST_P(NoServerTest, RefusedConnectionIsAConnectionError) {
    const testing_support::RefusingPort port;
    // A destination in a missing folder ends in a transfer error once a size has come, so a
    // connection error here shows that the conversation failed before the file was tried.
    const auto result = RunConversation(GetParam(), port.port(), kPatientWait, "/nonexistent/x");
    EXPECT_EQ(result.outcome, "connection error");
    EXPECT_TRUE(result.agrees);
}

TEST_P(NoServerTest, UnresolvableHostIsAConnectionError) {
    // The client is called directly here, to give it an empty host name, so the test has to count
    // the reports and check the returned outcome itself.
    const UpdateClient client;
    int reports = 0;
    switch (GetParam()) {
        case Conversation::kMessage:
            EXPECT_EQ(client.FetchMessage("", "x", [&](auto, const auto&) { ++reports; }),
                      MessageOutcome::kConnectionError);
            break;
        case Conversation::kBuild:
            EXPECT_EQ(client.FetchBuild("", "x", 1, [&](auto) { ++reports; }),
                      BuildOutcome::kConnectionError);
            break;
        case Conversation::kFile:
            EXPECT_EQ(client.FetchFile("", {}, {}, [&](auto) { ++reports; }),
                      FileOutcome::kConnectionError);
            break;
    }
    // The count is read right after the call, so the report must have been made before the call
    // returned, and just once.
    EXPECT_EQ(reports, 1);
}

INSTANTIATE_TEST_SUITE_P(Conversations, NoServerTest,
                         testing::Values(Conversation::kMessage, Conversation::kBuild,
                                         Conversation::kFile),
                         [](const auto& info) {
                             std::ostringstream name;
                             name << info.param;
                             return name.str();
                         });

// A failed conversation leaves nothing behind: the next one, on a fresh connection, is served.
TEST(ConversationsInTurn, FailureDoesNotStopTheNext) {
    // One script for each connection, used in order, so the three conversations below must keep
    // this order too.
    ScriptServer server(std::vector<ServerScript>{
        {CloseConnection()}, {Send("YES\r\n8\r\nleft over")}, {Send("YES\r\nHi\r\n\r\n")}});
    EXPECT_EQ(RunConversation(Conversation::kMessage, server.port(), kPatientWait).outcome,
              "connection error");
    // The own build is left at its default, which has to be below 8 for this outcome. The bytes
    // after the build line would show in the next conversation if anything carried them over.
    EXPECT_EQ(RunConversation(Conversation::kBuild, server.port(), kPatientWait).outcome,
              "update available");
    const auto third = RunConversation(Conversation::kMessage, server.port(), kPatientWait);
    // The CR of the text line stays in the message; its LF and the closing empty line do not.
    EXPECT_EQ(third.outcome, "message");
    EXPECT_EQ(third.message, "Hi\r") << "nothing left over from the conversation before";
}

}  // namespace
}  // namespace vellumark::update
