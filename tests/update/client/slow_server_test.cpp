// SPDX-License-Identifier: GPL-3.0-or-later
// Servers that try to hold the client: a byte just before every read time-out, a payload that
// crawls, a connection that is never accepted. Each pause stays within the read time-out here,
// so only the conversation's own limits can end them.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "tests/support/conversation_runner.h"
#include "tests/support/loopback_listener.h"
#include "tests/support/script_server.h"
#include "tests/support/temp_folder.h"
#include "update/client/cancel_signal.h"
#include "update/client/low_speed_limit.h"
#include "update/client/posix_socket.h"
#include "update/client/update_client.h"

namespace vellumark::update {
namespace {

using std::chrono::milliseconds;
using testing_support::Conversation;
using testing_support::kPatientWait;
using testing_support::RowAndConversationName;
using testing_support::RunConversation;
using testing_support::ScriptServer;
using testing_support::Send;
using testing_support::ServerScript;
using vellumark::testing_support::LoopbackFamily;
using Clock = std::chrono::steady_clock;

// Sends `bytes` one at a time, each after `pause`.
ServerScript Trickle(const std::string& bytes, milliseconds pause) {
    ServerScript script;
    for (const char byte : bytes) {
        script.push_back(testing_support::Pause(pause));
        script.push_back(Send(std::string(1, byte)));
    }
    return script;
}

ServerScript Then(ServerScript script, const ServerScript& more) {
    script.insert(script.end(), more.begin(), more.end());
    return script;
}

// A client whose only bound on a trickle is the line deadline: every pause is far shorter than
// the read time-out.
UpdateClientSettings ShortDeadline(std::uint16_t port) {
    return {.port = port, .read_timeout = kPatientWait, .line_deadline = milliseconds(300)};
}

struct TrickleRow {
    std::string name;
    ServerScript script;
    std::string message;  // outcome of each conversation
    std::string build;
    std::string file;
};

// The trickles take five times the deadline or more; without the deadline, each of them would
// finish its line and end the conversation differently.
const std::vector<TrickleRow> kTrickles = {
    {"FirstLine", Then(Trickle("YES\r\n", milliseconds(300)), {Send("Hi\r\n\r\n")}), "not offered",
     "invalid response", "invalid response"},
    {"SecondLine",
     Then(Then({Send("YES\r\n")}, Trickle("12345678", milliseconds(200))), {Send("\r\n\r\n")}),
     "empty", "no update", "no size"},
};

void PrintTo(const TrickleRow& row, std::ostream* out) {
    *out << row.name;
}

class TrickleTest : public testing::TestWithParam<std::tuple<TrickleRow, Conversation>> {};

TEST_P(TrickleTest, LineDeadlineEndsAsSilence) {
    const auto& [row, conversation] = GetParam();
    const vellumark::testing_support::TempFolder folder;
    ScriptServer server(row.script);
    const auto result = RunConversation(conversation, ShortDeadline(server.port()), "127.0.0.1",
                                        folder.Child("installer"));
    switch (conversation) {
        case Conversation::kMessage:
            EXPECT_EQ(result.outcome, row.message);
            break;
        case Conversation::kBuild:
            EXPECT_EQ(result.outcome, row.build);
            break;
        case Conversation::kFile:
            EXPECT_EQ(result.outcome, row.file);
            break;
    }
    EXPECT_FALSE(result.prepared);
}

INSTANTIATE_TEST_SUITE_P(Rows, TrickleTest,
                         testing::Combine(testing::ValuesIn(kTrickles),
                                          testing::Values(Conversation::kMessage,
                                                          Conversation::kBuild,
                                                          Conversation::kFile)),
                         [](const auto& info) { return RowAndConversationName(info.param); });

// The message keeps the lines that came in time, as with a pause of the server.
TEST(LineDeadline, MessageKeepsTheLinesBeforeIt) {
    ScriptServer server(Then(Then({Send("YES\r\nHello\r\n")}, Trickle("World", milliseconds(300))),
                             {Send("\r\n\r\n")}));
    const auto result =
        RunConversation(Conversation::kMessage, ShortDeadline(server.port()), "127.0.0.1");
    EXPECT_EQ(result.outcome, "message");
    EXPECT_EQ(result.message, "Hello\r");
}

struct PaceRow {
    std::string name;
    ServerScript script;
    std::string outcome;
    std::size_t most_kept;  // the destination holds at most this many bytes
};

void PrintTo(const PaceRow& row, std::ostream* out) {
    *out << row.name;
}

class PayloadPaceTest : public testing::TestWithParam<PaceRow> {};

// At least 100 bytes a second, judged over half-second windows.
TEST_P(PayloadPaceTest, CrawlingPayloadIsATransferError) {
    const vellumark::testing_support::TempFolder folder;
    ScriptServer server(GetParam().script);
    UpdateClientSettings settings{.port = server.port(), .read_timeout = kPatientWait};
    settings.min_payload_rate = 100;
    settings.low_speed_window = milliseconds(500);
    const auto result =
        RunConversation(Conversation::kFile, settings, "127.0.0.1", folder.Child("installer"));
    EXPECT_EQ(result.outcome, GetParam().outcome);
    const auto kept = testing_support::ReadWholeFile(folder.Child("installer"));
    ASSERT_TRUE(kept.has_value());
    EXPECT_LE(kept->size(), GetParam().most_kept);
}

INSTANTIATE_TEST_SUITE_P(Rows, PayloadPaceTest,
                         testing::Values(
                             // Ten bytes a second for two seconds: four windows below the rate.
                             PaceRow{"Crawl",
                                     Then(Then({Send("YES\r\n120\r\n")},
                                               Trickle(std::string(20, 'a'), milliseconds(100))),
                                          {Send(std::string(100, 'b'))}),
                                     "transfer error", 19},
                             // A short pause within a window is no crawl.
                             PaceRow{"PauseWithinAWindow",
                                     {Send("YES\r\n10\r\nhello"),
                                      testing_support::Pause(milliseconds(200)), Send("world")},
                                     "downloaded",
                                     10}),
                         [](const auto& info) { return info.param.name; });

struct PaceStep {
    int at_ms;
    std::size_t bytes;
    bool keeps_going;
};

TEST(LowSpeedLimit, JudgesEachWholeWindow) {
    const Clock::time_point start{};
    const auto run = [&](std::int64_t rate, const std::vector<PaceStep>& steps) {
        LowSpeedLimit limit(rate, milliseconds(1000), start);
        for (const PaceStep& step : steps) {
            EXPECT_EQ(limit.Note(step.bytes, start + milliseconds(step.at_ms)), step.keeps_going)
                << "rate " << rate << " at " << step.at_ms << " ms";
        }
    };
    // Nothing yet is no failure before the window ends.
    run(100, {{900, 0, true}, {1000, 99, false}});
    run(100, {{500, 60, true}, {1000, 40, true}, {1500, 40, true}, {2000, 9, false}});
    // The window may end late (a wait ran over); the rate counts over its real length.
    run(100, {{3000, 299, false}});
    run(100, {{3000, 300, true}});
    // No minimum: never fails.
    run(0, {{60'000, 0, true}});
}

TEST(Connect, ReachesAServerOnIpv6Loopback) {
    std::optional<ScriptServer> server;
    try {
        server.emplace(std::vector<ServerScript>{{Send("YES\r\n8\r\n")}}, 0, LoopbackFamily::kIPv6);
    } catch (const std::exception&) {
        GTEST_SKIP() << "this machine has no IPv6 loopback";
    }
    const auto result = RunConversation(
        Conversation::kBuild, {.port = server->port(), .read_timeout = kPatientWait}, "::1");
    EXPECT_EQ(result.outcome, "update available");
    EXPECT_NE(server->Received().find("GETBUILD\r\n"), std::string::npos);
}

// A resolver that takes its time, as one whose name servers do not answer does.
int SlowResolver(const char* host, const char* service, const addrinfo* hints, addrinfo** found) {
    std::this_thread::sleep_for(milliseconds(3000));
    return getaddrinfo(host, service, hints, found);
}

TEST(Connect, SlowNameLookupCountsAgainstTheDeadline) {
    ScriptServer server(ServerScript{});
    const Clock::time_point begin = Clock::now();
    const auto socket =
        PosixSocket::ConnectWith("127.0.0.1", server.port(), {milliseconds(300)}, &SlowResolver);
    EXPECT_EQ(socket, nullptr);
    EXPECT_LT(Clock::now() - begin, milliseconds(2000));
}

TEST(Cancel, EndsASlowNameLookup) {
    ScriptServer server(ServerScript{});
    CancelSignal cancel;
    std::thread user([&] {
        std::this_thread::sleep_for(milliseconds(200));
        cancel.Trigger();
    });
    const Clock::time_point begin = Clock::now();
    const auto socket = PosixSocket::ConnectWith("127.0.0.1", server.port(),
                                                 {kPatientWait, &cancel}, &SlowResolver);
    const auto took = Clock::now() - begin;
    user.join();
    EXPECT_EQ(socket, nullptr);
    EXPECT_LT(took, milliseconds(2000));
}

// A listener whose backlog is full: the system drops further connection requests, so a connect
// to it waits until the connecting side gives up.
class FullBacklog {
public:
    FullBacklog() {
        fd_ = vellumark::testing_support::BindLoopback(LoopbackFamily::kIPv4, port_);
        listen(fd_, 0);
        for (int& filler : fillers_) {
            filler = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            address.sin_port = htons(port_);
            // Non-blocking: "in progress" is the answer; the request waits in the backlog.
            (void)connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
        }
        std::this_thread::sleep_for(milliseconds(100));
    }
    ~FullBacklog() {
        for (const int filler : fillers_)
            close(filler);
        close(fd_);
    }
    std::uint16_t port() const { return port_; }

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
    int fillers_[3] = {-1, -1, -1};
};

// The bounds below are ten times the limits or more: what they catch is a wait of minutes.
TEST(Connect, GivesUpAtItsOwnDeadline) {
    const FullBacklog backlog;
    const Clock::time_point begin = Clock::now();
    const auto socket = PosixSocket::Connect("127.0.0.1", backlog.port(), {milliseconds(300)});
    EXPECT_EQ(socket, nullptr);
    EXPECT_LT(Clock::now() - begin, milliseconds(5000));
}

TEST(Cancel, EndsAConnectionAttempt) {
    const FullBacklog backlog;
    CancelSignal cancel;
    std::thread user([&] {
        std::this_thread::sleep_for(milliseconds(200));
        cancel.Trigger();
    });
    const Clock::time_point begin = Clock::now();
    const auto socket = PosixSocket::Connect("127.0.0.1", backlog.port(), {kPatientWait, &cancel});
    const auto took = Clock::now() - begin;
    user.join();
    EXPECT_EQ(socket, nullptr);
    EXPECT_LT(took, milliseconds(5000));
}

TEST(Cancel, EndsAWaitForTheServerAndClosesTheConnection) {
    ScriptServer server(ServerScript{});  // says nothing until the client closes
    CancelSignal cancel;
    UpdateClientSettings settings{.port = server.port(), .read_timeout = milliseconds(60'000)};
    settings.line_deadline = milliseconds(60'000);
    settings.cancel = &cancel;
    std::thread user([&] {
        std::this_thread::sleep_for(milliseconds(200));
        cancel.Trigger();
    });
    const Clock::time_point begin = Clock::now();
    const auto result = RunConversation(Conversation::kMessage, settings, "127.0.0.1");
    const auto took = Clock::now() - begin;
    user.join();
    EXPECT_EQ(result.outcome, "connection error");
    EXPECT_LT(took, milliseconds(5000));
    // The server saw the request and then the connection's end.
    EXPECT_NE(server.Received().find("GETMESSAGE\r\n"), std::string::npos);
    // Once reset, the same signal lets the next conversation through.
    cancel.Reset();
    ScriptServer next(ServerScript{Send("YES\r\n\r\n")});
    settings.port = next.port();
    EXPECT_EQ(RunConversation(Conversation::kMessage, settings, "127.0.0.1").outcome, "empty");
}

}  // namespace
}  // namespace vellumark::update
