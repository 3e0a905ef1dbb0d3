// SPDX-License-Identifier: GPL-3.0-or-later
// The start-up's first steps taken on a thread of their own while the program starts: fontconfig
// reading its configuration, and Qt connecting to the session bus.

#include "app/early_start.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <QDBusConnection>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "tests/secrets/private_session_bus.h"
#include "tests/support/scoped_variable.h"
#include "tests/support/temp_folder.h"

namespace vellumark {
namespace {

using secrets::testing_support::PrivateSessionBus;
using testing_support::ScopedVariable;
using testing_support::TempFolder;

enum class Ending { kWait, kScope };

// Enough folders that the reading takes a while: a wait that does not wait finds some of their
// caches missing.
constexpr int kFontFolders = 100;

int FilesIn(const std::string& folder) {
    return static_cast<int>(std::distance(std::filesystem::directory_iterator(folder),
                                          std::filesystem::directory_iterator()));
}

// Makes a fontconfig configuration of the folder's own the process's: empty font folders whose
// caches go to the folder returned, written as the configuration is read.
std::string UseOwnFontConfiguration(const TempFolder& folder) {
    const std::string cache = folder.MakeFolder("cache");
    std::string configuration = "<?xml version=\"1.0\"?>\n<fontconfig>";
    for (int index = 0; index < kFontFolders; ++index)
        configuration += "<dir>" + folder.MakeFolder("fonts" + std::to_string(index)) + "</dir>";
    configuration += "<cachedir>" + cache + "</cachedir></fontconfig>\n";
    setenv("FONTCONFIG_FILE", folder.WriteFile("fonts.conf", configuration).c_str(), 1);
    return cache;
}

// Starts as the program does, under a font configuration of the case's own and a session bus
// that is not there. Says on standard error how many of the font caches were there before the
// start began and once it had ended, by Wait() or by the end of its scope.
[[noreturn]] void ReadFontsAndReport(Ending ending) {
    int cached_before = 0;
    int cached_after = 0;
    {
        const TempFolder folder;
        const std::string cache = UseOwnFontConfiguration(folder);
        setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + folder.Child("no-bus")).c_str(), 1);
        cached_before = FilesIn(cache);
        {
            EarlyStart start;
            if (ending == Ending::kWait) {
                start.Wait();
                cached_after = FilesIn(cache);
            }
        }
        if (ending == Ending::kScope) cached_after = FilesIn(cache);
    }
    std::fprintf(stderr, "cached before %d, after %d\n", cached_before, cached_after);
    std::_Exit(0);
}

// The names of the connections in `now` that were not in `before`.
std::set<std::string> Made(const std::set<std::string>& now, const std::set<std::string>& before) {
    std::set<std::string> made;
    std::set_difference(now.begin(), now.end(), before.begin(), before.end(),
                        std::inserter(made, made.end()));
    return made;
}

// Starts as the program does, with a session bus of the case's own. Says on standard error how
// many connections to it the process had made once Wait() returned, and once the main thread
// had then asked Qt for the session bus, as the window's first control does; whether those are
// the same; and whether Qt's connection is up.
[[noreturn]] void ConnectAndReport() {
    std::size_t made_early = 0;
    std::size_t made_in_all = 0;
    bool same = false;
    bool connected = false;
    {
        const PrivateSessionBus bus;
        const std::set<std::string> before = bus.Connections();
        EarlyStart start;
        start.Wait();
        const std::set<std::string> early = Made(bus.Connections(), before);
        connected = QDBusConnection::sessionBus().isConnected();
        const std::set<std::string> all = Made(bus.Connections(), before);
        made_early = early.size();
        made_in_all = all.size();
        same = early == all;
    }
    std::fprintf(stderr, "made early %zu, in all %zu, the same %d, connected %d\n", made_early,
                 made_in_all, same ? 1 : 0, connected ? 1 : 0);
    std::_Exit(0);
}

// `value` as a D-Bus address value: bytes other than letters, digits and -_/.\\* as %XX.
std::string AddressValue(std::string_view value) {
    std::string escaped;
    for (const char c : value) {
        if (std::isalnum(static_cast<unsigned char>(c)) != 0 ||
            std::string_view("-_/.\\*").find(c) != std::string_view::npos) {
            escaped += c;
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", static_cast<unsigned char>(c));
            escaped += hex;
        }
    }
    return escaped;
}

// Starts as the program does, with a session bus address that has D-Bus start a program, one
// that leaves a mark. Says on standard error whether the mark is there once Wait() returned.
[[noreturn]] void StartWithALaunchingAddressAndReport() {
    bool launched = false;
    {
        const TempFolder folder;
        const std::string mark = folder.Child("launched");
        const std::string address =
            "unixexec:path=/bin/sh,argv0=sh,argv1=-c,argv2=" + AddressValue("touch '" + mark + "'");
        setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
        EarlyStart start;
        start.Wait();
        launched = std::filesystem::exists(mark);
    }
    std::fprintf(stderr, "launched %d\n", launched ? 1 : 0);
    std::_Exit(0);
}

enum class RuntimeBus { kNoFolder, kNothing, kSocket, kPlainFile };

struct BusPlace {
    const char* name;
    std::optional<std::string> address;  // nullopt: not set
    RuntimeBus runtime;
    bool without_launching;
};

void MakeSocket(const std::string& path) {
    const int listening = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listening, 0);
    sockaddr_un where{};
    where.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof where.sun_path);
    std::copy(path.begin(), path.end(), where.sun_path);
    ASSERT_EQ(bind(listening, reinterpret_cast<const sockaddr*>(&where), sizeof where), 0);
    close(listening);
}

class SessionBusPlaceTest : public testing::TestWithParam<BusPlace> {};

// Only an address or a socket D-Bus connects to as it stands lets the session bus be connected
// early: anything else would have D-Bus start a program, forking the process.
TEST_P(SessionBusPlaceTest, IsFoundWithoutLaunchingOnlyWhereDBusWouldNotStartAProgram) {
    const BusPlace& place = GetParam();
    const TempFolder folder;
    const std::string runtime = folder.MakeFolder("runtime");
    if (place.runtime == RuntimeBus::kSocket) MakeSocket(runtime + "/bus");
    if (place.runtime == RuntimeBus::kPlainFile) folder.WriteFile("runtime/bus");
    const ScopedVariable address("DBUS_SESSION_BUS_ADDRESS", place.address);
    const ScopedVariable runtime_folder("XDG_RUNTIME_DIR", place.runtime == RuntimeBus::kNoFolder
                                                               ? std::nullopt
                                                               : std::optional(runtime));
    EXPECT_EQ(SessionBusWithoutLaunching(), place.without_launching);
}

INSTANTIATE_TEST_SUITE_P(
    Places, SessionBusPlaceTest,
    testing::Values(
        BusPlace{"GivenSocket", "unix:path=/run/user/1000/bus", RuntimeBus::kNothing, true},
        BusPlace{"GivenAbstractSocketWithGuid", "unix:abstract=/tmp/dbus-x,guid=0123abcd",
                 RuntimeBus::kNothing, true},
        BusPlace{"GivenAutolaunch", "autolaunch:", RuntimeBus::kSocket, false},
        BusPlace{"AutolaunchAfterASocket", "unix:path=/nowhere;autolaunch:", RuntimeBus::kSocket,
                 false},
        BusPlace{"GivenProgram", "unixexec:path=/usr/bin/ssh,argv1=host", RuntimeBus::kNothing,
                 false},
        BusPlace{"NoneGivenSocketInRuntimeFolder", std::nullopt, RuntimeBus::kSocket, true},
        BusPlace{"NoneGivenPlainFileInRuntimeFolder", std::nullopt, RuntimeBus::kPlainFile, false},
        BusPlace{"NoneGivenNothingInRuntimeFolder", std::nullopt, RuntimeBus::kNothing, false},
        BusPlace{"NoneGivenNoRuntimeFolder", std::nullopt, RuntimeBus::kNoFolder, false},
        BusPlace{"EmptyGivenSocketInRuntimeFolder", "", RuntimeBus::kSocket, true}),
    [](const testing::TestParamInfo<BusPlace>& info) { return std::string(info.param.name); });

// Fontconfig reads its configuration, and Qt connects to the session bus, once per process:
// each case starts in a process of its own, made from this program anew.
class EarlyStartTest : public testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(EarlyStartTest, FontConfigurationIsReadByTheTimeWaitReturns) {
    EXPECT_EXIT(ReadFontsAndReport(Ending::kWait), testing::ExitedWithCode(0),
                "cached before 0, after 100\n");
}

TEST_F(EarlyStartTest, FontConfigurationIsReadByTheEndOfItsScope) {
    EXPECT_EXIT(ReadFontsAndReport(Ending::kScope), testing::ExitedWithCode(0),
                "cached before 0, after 100\n");
}

// The one connection made early is the one the main thread is given later.
TEST_F(EarlyStartTest, SessionBusIsConnectedOnceByTheTimeWaitReturns) {
    EXPECT_EXIT(ConnectAndReport(), testing::ExitedWithCode(0),
                "made early 1, in all 1, the same 1, connected 1\n");
}

// Left to Qt, which starts the program when the window's first control is made, while the main
// thread waits: a process forked while another thread holds a lock can hang.
TEST_F(EarlyStartTest, SessionBusIsNotConnectedEarlyWhereDBusWouldStartAProgram) {
    EXPECT_EXIT(StartWithALaunchingAddressAndReport(), testing::ExitedWithCode(0), "launched 0\n");
}

}  // namespace
}  // namespace vellumark
