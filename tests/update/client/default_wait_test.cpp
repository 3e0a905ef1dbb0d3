// SPDX-License-Identifier: GPL-3.0-or-later
// The client's defaults: proved on the wire, it goes to port 4995 and waits five seconds for a
// silent server before it takes the silence as an empty line; and the bounds on a whole
// conversation, which the dialog takes as they are.

#include <gtest/gtest.h>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>

#include "tests/support/script_server.h"
#include "update/client/update_client.h"
#include "update/protocol/update_protocol.h"

namespace vellumark::update {
namespace {

using testing_support::ScriptServer;

TEST(DefaultSettings, WaitFiveSecondsOnPort4995) {
    std::unique_ptr<ScriptServer> server;
    try {
        server = std::make_unique<ScriptServer>(std::vector<testing_support::ServerScript>{{}},
                                                kUpdatePort);
    } catch (const std::exception&) {
        GTEST_SKIP() << "port 4995 on loopback is taken by another program";
    }
    const UpdateClient client;
    const auto started = std::chrono::steady_clock::now();
    const BuildOutcome outcome = client.FetchBuild("127.0.0.1", "x", 1, {});
    const auto waited = std::chrono::steady_clock::now() - started;

    EXPECT_EQ(outcome, BuildOutcome::kInvalidResponse) << "a silent first line reads as empty";
    EXPECT_GE(waited, std::chrono::milliseconds(5000));
    EXPECT_LT(waited, std::chrono::milliseconds(9000));
    EXPECT_EQ(server->Received(), "VellumarkUpdate\r\nGETBUILD\r\nx\r\n");
}

// The dialog sets only its cancel signal: a changed default changes every user's update check.
TEST(DefaultSettings, BoundAConversationAsPublished) {
    const UpdateClientSettings defaults;
    EXPECT_EQ(defaults.port, 4995);
    EXPECT_EQ(defaults.read_timeout, std::chrono::seconds(5));
    EXPECT_EQ(defaults.connect_timeout, std::chrono::seconds(10));
    EXPECT_EQ(defaults.line_deadline, std::chrono::seconds(30));
    EXPECT_EQ(defaults.min_payload_rate, 1024);
    EXPECT_EQ(defaults.low_speed_window, std::chrono::seconds(30));
}

}  // namespace
}  // namespace vellumark::update
