// SPDX-License-Identifier: GPL-3.0-or-later
// What the client sends: the three request lines, byte for byte, each in a write of its own, and
// nothing else; a write that fails ends the conversation as a connection error.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/conversation_runner.h"
#include "tests/support/event_log.h"
#include "tests/support/outcome_printing.h"
#include "tests/support/script_server.h"
#include "tests/support/scripted_socket.h"
#include "tests/support/temp_folder.h"
#include "update/client/update_client.h"

namespace vellumark::update {
namespace {

using testing_support::Bytes;
using testing_support::Conversation;
using testing_support::EventLog;
using testing_support::kPatientWait;
using testing_support::RunConversation;
using testing_support::ScriptedConnection;
using testing_support::ScriptServer;
using testing_support::Send;
using testing_support::ServerScript;
using testing_support::SocketRecord;

// There is no name field: the conversation also names the test, so each one can appear only once
// in the table.
struct RequestCase {
    Conversation conversation;
    ServerScript reply;
    std::string expected;
};

void PrintTo(const RequestCase& c, std::ostream* out) {
    *out << c.conversation;
}

class RequestBytesTest : public testing::TestWithParam<RequestCase> {};

TEST_P(RequestBytesTest, SendsExactlyTheThreeLines) {
    const testing_support::TempFolder folder;
    ScriptServer server(GetParam().reply);
    // Each scripted reply is complete, so the conversation ends by itself and not by running into
    // the wait. The path gives the file conversation somewhere to put its five bytes.
    RunConversation(GetParam().conversation, server.port(), kPatientWait,
                    folder.Child("installer"));
    EXPECT_EQ(server.Received(), GetParam().expected);
}

// The first line is the same for all three and the second names the request. The third is the
// program's own name for a message or a build, but the name of the wanted file for a download. The
// comparison is byte for byte, so these texts must match what the client sends down to the
// spelling.
INSTANTIATE_TEST_SUITE_P(
    Conversations, RequestBytesTest,
    testing::Values(RequestCase{Conversation::kMessage,
                                {Send("YES\r\nHi\r\n\r\n")},
                                "VellumarkUpdate\r\nGETMESSAGE\r\nvellumark-script-creator\r\n"},
                    RequestCase{Conversation::kBuild,
                                {Send("YES\r\n8\r\n")},
                                "VellumarkUpdate\r\nGETBUILD\r\nvellumark-script-creator\r\n"},
                    RequestCase{
                        Conversation::kFile,
                        {Send("YES\r\n5\r\nhello")},
                        "VellumarkUpdate\r\nGETFILE\r\nVellumarkSctiptCreatorInstall.exe\r\n"}),
    [](const auto& info) {
        std::ostringstream name;
        name << info.param.conversation;
        return name.str();
    });

// Text is bytes: a program name outside ASCII goes out unchanged.
TEST(RequestBytes, OwnFileNameIsSentAsItsBytes) {
    // The name mixes encodings on purpose: \xE9 followed by "t" is not valid UTF-8, while \xC3\xA9
    // is. A client that decoded and encoded the name again would change at least one of them.
    const std::string name = "\xE9t\xE9 \xC3\xA9.exe";
    ScriptServer server(ServerScript{Send("NO\r\n")});
    const UpdateClient client({.port = server.port(), .read_timeout = kPatientWait});
    client.FetchMessage("127.0.0.1", name, {});
    EXPECT_EQ(server.Received(), "VellumarkUpdate\r\nGETMESSAGE\r\n" + name + "\r\n");
}

TEST(RequestWrites, EachLineInAWriteOfItsOwn) {
    SocketRecord record;
    const UpdateClient client({.open_socket = ScriptedConnection({Bytes("NO\r\n")}, record)});
    client.FetchBuild("server", "me", 1, {});
    // Only a scripted socket can check this. A real connection carries a stream of bytes, so a
    // server sees the same text whether it was sent in one write or in three.
    EXPECT_EQ(record.sends,
              (std::vector<std::string>{"VellumarkUpdate\r\n", "GETBUILD\r\n", "me\r\n"}));
}

// The second parameter is the zero-based index of the write that fails, one for each request line.
class BrokenWriteTest : public testing::TestWithParam<std::tuple<Conversation, std::size_t>> {};

TEST_P(BrokenWriteTest, IsAConnectionErrorReportedAfterClosing) {
    const auto [conversation, failing_write] = GetParam();
    EventLog log;
    SocketRecord record;
    // The peer has a full answer ready that would suit a download. If the client went on to read
    // after the failed write, there would be bytes to take, and the check on `delivered` would
    // notice.
    const UpdateClient client(
        {.open_socket = ScriptedConnection({Bytes("YES\r\n5\r\nhello\r\n\r\n")}, record, &log,
                                           failing_write)});
    bool prepared = false;
    auto report = [&](auto outcome, auto&&...) {
        log.push_back("report " + std::string(ToText(outcome)));
    };
    switch (conversation) {
        case Conversation::kMessage:
            client.FetchMessage("server", "me", report);
            break;
        case Conversation::kBuild:
            client.FetchBuild("server", "me", 1, report);
            break;
        case Conversation::kFile:
            client.FetchFile(
                "server",
                [&](std::int32_t) -> std::unique_ptr<Destination> {
                    // Reaching the prepare step would mean that a reply had been acted on although
                    // the request never went out whole. The flag can change only in the file
                    // conversation.
                    prepared = true;
                    return nullptr;
                },
                {}, report);
            break;
    }
    EXPECT_EQ(log, (EventLog{"connection closed", "report connection error"}));
    // The failed write itself is not recorded, so the count equals its index: with index 2 the
    // first two lines are on record, with index 0 none.
    EXPECT_EQ(record.sends.size(), failing_write) << "nothing sent after the failed write";
    EXPECT_EQ(record.delivered, 0u) << "nothing read";
    EXPECT_FALSE(prepared);
}

// Combine pairs each of the three conversations with each of the three lines, which makes nine
// tests. The name needs both parts to stay unique, for example ending in "Line0" when the first
// write fails.
INSTANTIATE_TEST_SUITE_P(EveryLine, BrokenWriteTest,
                         testing::Combine(testing::Values(Conversation::kMessage,
                                                          Conversation::kBuild,
                                                          Conversation::kFile),
                                          testing::Values(0u, 1u, 2u)),
                         [](const auto& info) {
                             std::ostringstream name;
                             name << std::get<0>(info.param) << "Line" << std::get<1>(info.param);
                             return name.str();
                         });

}  // namespace
}  // namespace vellumark::update
