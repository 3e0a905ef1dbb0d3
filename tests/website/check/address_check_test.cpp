// SPDX-License-Identifier: GPL-3.0-or-later
#include "website/check/address_check.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/background_process.h"
#include "tests/support/loopback_listener.h"
#include "tests/support/static_web_server.h"
#include "tests/support/temp_folder.h"

namespace vellumark::website {
namespace {

using std::chrono::milliseconds;
using testing_support::LoopbackListener;
using testing_support::StaticWebServer;
using testing_support::TempFolder;
using Clock = std::chrono::steady_clock;

// Checks that published addresses answer with the expected status and length, by running
// CheckAddresses against a local nginx and against listeners that never reply. Each test builds a
// list of addresses with lengths, runs the check under given limits and a cancel flag, and
// compares the report's counts, summary and first failures. The fixture's folder and server supply
// the good answers, the 404s and the redirects, while silent listeners exercise deadlines and
// cancelling. Checks with nothing to cancel share this constant flag; the others set their own
// from a second thread.
const std::atomic<bool> kNeverCancel{false};

// Uses the steady clock, so a change of the system time during a test cannot distort the measured
// span.
milliseconds Since(Clock::time_point start) {
    return std::chrono::duration_cast<milliseconds>(Clock::now() - start);
}

// A served folder with a photo in it, and the redirect a misconfigured site might have.
class AddressCheckTest : public ::testing::Test {
protected:
    // The server is already constructed when this body runs; the files can still be added because
    // they only have to exist when they are requested.
    AddressCheckTest() {
        site_.MakeFolder("photos");
        // The two photos differ in size, 1234 and 10 bytes, so a length matched to the wrong
        // address shows up as a failure.
        site_.WriteFile("photos/0001.jpg", std::string(1234, 'p'));
        site_.WriteFile("photos/0002.jpg", std::string(10, 'q'));
        site_.WriteFile("index.html", "<p>gallery</p>\n");
    }

    // Must be declared before server_, which is built from its path. Destruction runs in reverse,
    // so the server goes before the folder it serves.
    TempFolder site_;
    StaticWebServer server_{site_.path(),
                            "        location = /photos/moved.jpg {\n"
                            "            return 301 /photos/elsewhere.jpg;\n"
                            "        }\n"};
};

// One address to check and the outcome expected for it. For a row without a problem, the test
// returns before it reads status and described.
struct AddressCase {
    const char* name;
    std::string path;
    // The length the list claims, which may differ on purpose from what the server sends: 1235
    // claimed for the 1234-byte photo gives "length 1234 instead of 1235".
    std::uint64_t length;
    std::optional<AddressProblem> problem;  // nullopt: it answers
    long status;
    std::string described;  // part of Describe()'s text
};

// Adds the row parameter to the fixture, so every row gets its own folder and server.
class AddressCheckCasesTest : public AddressCheckTest,
                              public ::testing::WithParamInterface<AddressCase> {};

TEST_P(AddressCheckCasesTest, OneAddressAmongGoodOnes) {
    const AddressCase& row = GetParam();
    // The row's address in the middle of addresses that answer, so a fault cannot hide behind
    // the order they finish in.
    const std::vector<PublishedAddress> addresses = {
        {server_.Url("/photos/0001.jpg"), 1234},
        {server_.Url(row.path), row.length},
        {server_.Url("/index.html"), 15},
        {server_.Url("/photos/0002.jpg"), 10},
    };
    const CheckReport report = CheckAddresses(addresses, CheckLimits{}, kNeverCancel);
    EXPECT_EQ(report.total, 4U);
    EXPECT_FALSE(report.cancelled);
    // With a good row all four addresses answer and there is no failure to look at.
    if (!row.problem) {
        EXPECT_EQ(report.answering, 4U);
        EXPECT_EQ(SummaryText(report), "4 of 4 addresses answer");
        EXPECT_TRUE(report.first_failures.empty());
        return;
    }
    EXPECT_EQ(report.answering, 3U);
    EXPECT_EQ(SummaryText(report), "3 of 4 addresses answer");
    // An ASSERT, because reading element 0 of an empty list would be undefined behaviour.
    ASSERT_EQ(report.first_failures.size(), 1U);
    const AddressFailure& failure = report.first_failures[0];
    EXPECT_EQ(failure.url, server_.Url(row.path));
    EXPECT_EQ(failure.problem, *row.problem);
    EXPECT_EQ(failure.status, row.status);
    // Looks for a part of the text only, since the full description can contain the server's port,
    // which the table cannot know.
    EXPECT_NE(Describe(failure).find(row.described), std::string::npos) << Describe(failure);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, AddressCheckCasesTest,
    ::testing::Values(AddressCase{"Present", "/photos/0002.jpg", 10, std::nullopt, 200, ""},
                      AddressCase{"Missing", "/photos/0003.jpg", 10, AddressProblem::kWrongStatus,
                                  404, "status 404"},
                      AddressCase{"ShorterThanSent", "/photos/0001.jpg", 1235,
                                  AddressProblem::kWrongLength, 200, "length 1234 instead of 1235"},
                      AddressCase{"LongerThanSent", "/photos/0001.jpg", 12,
                                  AddressProblem::kWrongLength, 200, "length 1234 instead of 12"},
                      // nginx sends its own folder redirect; neither is followed.
                      AddressCase{"Redirect", "/photos/moved.jpg", 10, AddressProblem::kRedirect,
                                  301, "redirects to http://127.0.0.1:"},
                      AddressCase{"FolderWithoutSlash", "/photos", 10, AddressProblem::kRedirect,
                                  301, "/photos/"}),
    [](const ::testing::TestParamInfo<AddressCase>& info) { return std::string(info.param.name); });

TEST_F(AddressCheckTest, RedirectNamesWhereItPoints) {
    const CheckReport report =
        CheckAddresses({{server_.Url("/photos/moved.jpg"), 10}}, CheckLimits{}, kNeverCancel);
    ASSERT_EQ(report.first_failures.size(), 1U);
    // The server's rule names only a path, yet the detail must be the full address, so that a
    // reader of the report can see where it leads.
    EXPECT_EQ(report.first_failures[0].detail, server_.Url("/photos/elsewhere.jpg"));
    // Not followed: nginx saw the one request, and nothing for the target.
    EXPECT_EQ(server_.AccessLog().find("elsewhere"), std::string::npos) << server_.AccessLog();
}

// Runs the check, cancelling it should it overrun `watchdog`, so a check that ignores its own
// deadline fails the test instead of holding it up.
CheckReport CheckWithWatchdog(const std::vector<PublishedAddress>& addresses,
                              const CheckLimits& limits, milliseconds watchdog) {
    // Two flags, one for each direction: finished tells the watchdog to stop waiting, cancel tells
    // the check to give up.
    std::atomic<bool> cancel{false};
    std::atomic<bool> finished{false};
    // Wakes when the check is done or the time is up, and sets cancel in both cases. After a
    // normal finish this has no effect, because the report has already been made.
    std::thread dog([&] {
        testing_support::WaitUntil([&] { return finished.load(); }, watchdog);
        cancel = true;
    });
    CheckReport report = CheckAddresses(addresses, limits, cancel);
    // Must come before the join, or the watchdog would sleep out its full time even after a quick
    // check.
    finished = true;
    dog.join();
    return report;
}

TEST_F(AddressCheckTest, ServerThatNeverAnswersFailsAtTheDeadline) {
    // Connections complete in the kernel's backlog; nothing ever reads or answers them.
    const LoopbackListener silent;
    const std::string hanging =
        "http://127.0.0.1:" + std::to_string(silent.port()) + "/photos/0001.jpg";
    // The connect limit is longer than the limit for the whole request, so it must be the 300 ms
    // that end the wait.
    const CheckLimits limits{.connect = milliseconds(1000), .whole_request = milliseconds(300)};
    const auto start = Clock::now();
    const CheckReport report = CheckWithWatchdog(
        {{server_.Url("/photos/0001.jpg"), 1234}, {hanging, 1234}}, limits, milliseconds(5000));
    // The bound lies well below the watchdog's 5000 ms, so a check rescued by the watchdog fails
    // here and again on the cancelled flag.
    EXPECT_LT(Since(start), milliseconds(2000));
    EXPECT_FALSE(report.cancelled);
    EXPECT_EQ(SummaryText(report), "1 of 2 addresses answer");
    ASSERT_EQ(report.first_failures.size(), 1U);
    EXPECT_EQ(report.first_failures[0].url, hanging);
    EXPECT_EQ(report.first_failures[0].problem, AddressProblem::kTimedOut);
    // No status line ever arrived, so the status stays 0.
    EXPECT_EQ(report.first_failures[0].status, 0);
}

TEST_F(AddressCheckTest, CancelEndsAWaitLongBeforeItsDeadline) {
    const LoopbackListener silent;
    std::vector<PublishedAddress> addresses;
    addresses.reserve(20);
    for (int i = 0; i < 20; ++i)
        addresses.push_back(
            {"http://127.0.0.1:" + std::to_string(silent.port()) + "/" + std::to_string(i), 1});
    std::atomic<bool> cancel{false};
    // Cancels from another thread after 200 ms, while CheckAddresses blocks this one.
    std::thread canceller([&] {
        std::this_thread::sleep_for(milliseconds(200));
        cancel = true;
    });
    const auto start = Clock::now();
    const CheckReport report = CheckAddresses(addresses, CheckLimits{}, cancel);
    // Taken before the join, so that only the check itself is timed.
    const milliseconds took = Since(start);
    canceller.join();
    EXPECT_LT(took, milliseconds(2000));
    EXPECT_TRUE(report.cancelled);
    EXPECT_EQ(report.answering, 0U);
    // The total counts the whole list, including addresses the cancelled check never got an answer
    // for.
    EXPECT_EQ(report.total, 20U);
}

TEST_F(AddressCheckTest, NoServerAtThePortFailsWithLibcurlsWords) {
    std::uint16_t port = 0;
    {
        // Borrows a free port and gives it up at the end of the block, leaving a port number where
        // nothing listens.
        const LoopbackListener closed_soon;
        port = closed_soon.port();
    }
    const std::string refused = "http://127.0.0.1:" + std::to_string(port) + "/a.jpg";
    const CheckReport report = CheckAddresses({{refused, 1}}, CheckLimits{}, kNeverCancel);
    ASSERT_EQ(report.first_failures.size(), 1U);
    // A refused connection is reported apart from a timeout, as kNoAnswer.
    EXPECT_EQ(report.first_failures[0].problem, AddressProblem::kNoAnswer);
    // Only checks that there is some text, as libcurl's exact wording can differ between versions.
    EXPECT_FALSE(report.first_failures[0].detail.empty());
}

TEST_F(AddressCheckTest, FirstFailuresAreThoseFirstInTheList) {
    // The first addresses fail last (at their deadline), the quick 404s after them first.
    const LoopbackListener silent;
    std::vector<PublishedAddress> addresses;
    addresses.reserve(33);
    for (int i = 0; i < 3; ++i)
        addresses.push_back(
            {"http://127.0.0.1:" + std::to_string(silent.port()) + "/" + std::to_string(i), 1});
    for (int i = 0; i < 30; ++i)
        addresses.push_back({server_.Url("/missing/" + std::to_string(i) + ".jpg"), 1});
    // Of 3 silent addresses and 30 missing ones, 5 failures are kept: the 3 silent ones and the
    // first 2 of the 404s. Keeping the first 5 to finish would give five 404s instead.
    const CheckReport report = CheckWithWatchdog(
        addresses, CheckLimits{.whole_request = milliseconds(300), .failures_kept = 5},
        milliseconds(5000));
    // Counts all failures, also those beyond the 5 kept.
    EXPECT_EQ(report.failures, 33U);
    ASSERT_EQ(report.first_failures.size(), 5U);
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_EQ(report.first_failures[i].url, addresses[i].url);
}

// The connection numbers nginx logged, one a request.
std::set<std::string> Connections(const std::string& log, std::size_t& requests) {
    std::set<std::string> connections;
    std::istringstream lines(log);
    std::string line;
    // Reset on each call, because the caller polls with the same variable and the whole log is
    // counted again every time.
    requests = 0;
    while (std::getline(lines, line)) {
        connections.insert(line.substr(0, line.find(' ')));
        ++requests;
    }
    return connections;
}

TEST_F(AddressCheckTest, ManyAddressesFinishPromptlyOnBoundedConnections) {
    constexpr int kCount = 2000;
    site_.MakeFolder("many");
    std::vector<PublishedAddress> addresses;
    addresses.reserve(kCount);
    for (int i = 0; i < kCount; ++i) {
        const std::string name = "many/" + std::to_string(i) + ".jpg";
        // Lengths run from 1 to 97 and then start over: file 96 has 97 bytes, file 97 has 1.
        // Neighbours differ and no file is empty, so lengths mixed up between concurrent answers
        // are likely to be noticed.
        const std::size_t length = static_cast<std::size_t>(i % 97) + 1;
        site_.WriteFile(name, std::string(length, 'x'));
        addresses.push_back({server_.Url("/" + name), length});
    }
    const auto start = Clock::now();
    const CheckReport report = CheckAddresses(addresses, CheckLimits{.in_flight = 8}, kNeverCancel);
    const milliseconds took = Since(start);
    EXPECT_EQ(SummaryText(report), "2000 of 2000 addresses answer");
    EXPECT_LT(took, milliseconds(20'000));
    // nginx logs a request once its answer is out, so the last lines may come a moment later.
    std::size_t requests = 0;
    std::set<std::string> connections;
    testing_support::WaitUntil(
        [&] {
            // Rereads the whole log on each poll and replaces both results, so they describe the
            // same state of the log.
            connections = Connections(server_.AccessLog(), requests);
            return requests >= static_cast<std::size_t>(kCount);
        },
        milliseconds(5000));
    // The wait ends at 2000 or more, so this equality also catches addresses that were requested
    // twice.
    EXPECT_EQ(requests, static_cast<std::size_t>(kCount));
    // Several at once, but never more than eight: connections are kept and reused.
    EXPECT_GE(connections.size(), 2U);
    // The upper bound matches in_flight = 8 above; opening a new connection for each address would
    // give 2000.
    EXPECT_LE(connections.size(), 8U);
    std::cout << "2000 addresses checked in " << took.count() << " ms on " << connections.size()
              << " connections\n";
}

}  // namespace
}  // namespace vellumark::website
