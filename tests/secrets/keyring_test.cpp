// SPDX-License-Identifier: GPL-3.0-or-later
#include "secrets/keyring.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>

#include "tests/secrets/private_session_bus.h"
#include "tests/support/scoped_variable.h"
#include "tests/support/temp_folder.h"

namespace vellumark::secrets {
namespace {

using std::chrono::milliseconds;
using testing_support::KeyringDaemon;
using testing_support::PrivateSessionBus;
using testing_support::SilentSecretService;
using vellumark::testing_support::ScopedVariable;

// Puts StorePassword, LookUpPassword and RemovePassword to work on a private bus with a real
// keyring daemon, then against four kinds of missing or mute service. The calls take no bus
// argument: the tests steer them through environment variables, so the bus or variable object has
// to live until the last call of its test. Tests with a keyring compare statuses and passwords;
// those without go through ExpectEveryCallEndsWith, which also holds each call to a time limit.
// kSite is common to them all, and each parameterised site is kSite with one attribute changed.
const SiteKey kSite = {.protocol = "sftp", .host = "example.org", .port = 22, .user = "alice"};

class KeyringTest : public ::testing::Test {
protected:
    // Declared before keyring_ because members are built in order and destroyed in reverse: the
    // daemon needs a bus to connect to, and the bus outlives it. GoogleTest builds a new fixture
    // for each test, so no stored password carries over.
    PrivateSessionBus bus_;
    KeyringDaemon keyring_{bus_};
};

TEST_F(KeyringTest, StoredPasswordComesBackUntilRemoved) {
    // C3 A4 is one letter in UTF-8. With the quotes, the dollar sign and the final backslash, it
    // would come back changed if a step quoted, expanded or re-encoded the text.
    const std::string password = "p\xC3\xA4ss w\"or'd $HOME \\";
    ASSERT_EQ(StorePassword(kSite, password).status, KeyringStatus::kDone);

    const KeyringResult found = LookUpPassword(kSite);
    EXPECT_EQ(found.status, KeyringStatus::kDone) << found.detail;
    EXPECT_EQ(found.password, password);

    EXPECT_EQ(RemovePassword(kSite).status, KeyringStatus::kDone);
    const KeyringResult gone = LookUpPassword(kSite);
    EXPECT_EQ(gone.status, KeyringStatus::kNotStored) << gone.detail;
    EXPECT_EQ(gone.password, "");
    // Removing what is no longer there is reported as kNotStored, not as a second success.
    EXPECT_EQ(RemovePassword(kSite).status, KeyringStatus::kNotStored);
}

TEST_F(KeyringTest, StoringAgainReplacesThePassword) {
    ASSERT_EQ(StorePassword(kSite, "first").status, KeyringStatus::kDone);
    ASSERT_EQ(StorePassword(kSite, "second").status, KeyringStatus::kDone);
    EXPECT_EQ(LookUpPassword(kSite).password, "second");
    // One removal leaves nothing behind: the second store did not add an item beside the first.
    EXPECT_EQ(RemovePassword(kSite).status, KeyringStatus::kDone);
    EXPECT_EQ(LookUpPassword(kSite).status, KeyringStatus::kNotStored);
}

// Two sites that differ in one attribute each keep their own passwords.
struct OtherSite {
    // Becomes the test's name suffix, so it must be unique among the rows and made of letters,
    // digits or underscores.
    const char* differs_in;
    SiteKey site;
};

class KeyringSitesTest : public KeyringTest, public ::testing::WithParamInterface<OtherSite> {};

TEST_P(KeyringSitesTest, SitesDifferingInOneAttributeKeepTheirOwnPasswords) {
    const SiteKey& other = GetParam().site;
    ASSERT_EQ(StorePassword(kSite, "for the first").status, KeyringStatus::kDone);
    // Asked while only kSite is stored: a search that ignored the port, say, would find the item
    // for 22 when asked for 2222.
    EXPECT_EQ(LookUpPassword(other).status, KeyringStatus::kNotStored);
    ASSERT_EQ(StorePassword(other, "for the other").status, KeyringStatus::kDone);

    EXPECT_EQ(LookUpPassword(kSite).password, "for the first");
    EXPECT_EQ(LookUpPassword(other).password, "for the other");
    // Removal has to match on every attribute too, or it would take the first site's item along.
    ASSERT_EQ(RemovePassword(other).status, KeyringStatus::kDone);
    EXPECT_EQ(LookUpPassword(kSite).password, "for the first");
}

INSTANTIATE_TEST_SUITE_P(
    OneAttributeApart, KeyringSitesTest,
    ::testing::Values(
        OtherSite{"protocol",
                  {.protocol = "ftps", .host = "example.org", .port = 22, .user = "alice"}},
        OtherSite{"host", {.protocol = "sftp", .host = "example.net", .port = 22, .user = "alice"}},
        OtherSite{"port",
                  {.protocol = "sftp", .host = "example.org", .port = 2222, .user = "alice"}},
        OtherSite{"user", {.protocol = "sftp", .host = "example.org", .port = 22, .user = "bob"}}),
    [](const ::testing::TestParamInfo<OtherSite>& info) {
        return std::string(info.param.differs_in);
    });

// Each call, timed: every kind of missing keyring must end well within its deadline.
struct TimedResult {
    KeyringResult result;
    milliseconds took{};
};

template <typename Call>
TimedResult Timed(Call call) {
    const auto start = std::chrono::steady_clock::now();
    KeyringResult result = call();
    // Braces evaluate left to right and call() has already returned, so the second clock reading
    // covers the whole call. The cast drops fractions: 999.9 ms counts as 999.
    return {std::move(result),
            std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - start)};
}

// `deadline` is handed to each call, `within` limits the time measured. With 3000 and 1000, a call
// that merely waited out its deadline would fail the test even if its status were right.
void ExpectEveryCallEndsWith(KeyringStatus expected, milliseconds deadline, milliseconds within) {
    const TimedResult store = Timed([&] { return StorePassword(kSite, "secret", deadline); });
    const TimedResult look_up = Timed([&] { return LookUpPassword(kSite, deadline); });
    const TimedResult remove = Timed([&] { return RemovePassword(kSite, deadline); });
    for (const TimedResult* call : {&store, &look_up, &remove}) {
        EXPECT_EQ(call->result.status, expected) << call->result.detail;
        EXPECT_LT(call->took, within);
        EXPECT_EQ(call->result.password, "");
    }
}

TEST(KeyringAbsentTest, BusAddressPointingNowhereIsNoKeyring) {
    const vellumark::testing_support::TempFolder folder;
    // The folder exists but nothing creates "no-bus" in it, so there is no socket to connect to.
    const ScopedVariable bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + folder.Child("no-bus"));
    ExpectEveryCallEndsWith(KeyringStatus::kNoKeyring, milliseconds(3000), milliseconds(1000));
}

TEST(KeyringAbsentTest, NoSessionBusAtAllIsNoKeyring) {
    const vellumark::testing_support::TempFolder folder;
    const ScopedVariable bus("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
    // Without an address, D-Bus clients try the socket "bus" in XDG_RUNTIME_DIR. The empty folder
    // keeps the test away from the session bus of whoever runs it.
    const ScopedVariable runtime("XDG_RUNTIME_DIR", folder.path());
    ExpectEveryCallEndsWith(KeyringStatus::kNoKeyring, milliseconds(3000), milliseconds(1000));
}

TEST(KeyringAbsentTest, BusWithoutASecretServiceIsNoKeyring) {
    // Not used by name: its constructor points the environment at a bus where nobody owns the
    // Secret Service's name.
    const PrivateSessionBus bus;
    ExpectEveryCallEndsWith(KeyringStatus::kNoKeyring, milliseconds(3000), milliseconds(1000));
}

TEST(KeyringAbsentTest, ServiceThatNeverAnswersEndsAtTheDeadline) {
    const PrivateSessionBus bus;
    const SilentSecretService silent(bus, VELLUMARK_NAME_SQUATTER);
    // Short, since each of the three calls waits it out in full; the limit below comes to 300 +
    // 700 = 1000 ms per call.
    const milliseconds deadline(300);
    // The deadline, and the moment it takes a cancelled call to wind down.
    ExpectEveryCallEndsWith(KeyringStatus::kNoAnswer, deadline, deadline + milliseconds(700));
}

}  // namespace
}  // namespace vellumark::secrets
