// SPDX-License-Identifier: GPL-3.0-or-later
// The start-up's first steps taken on a thread of their own while the program starts: fontconfig
// reading its configuration, and Qt connecting to the session bus.

#include "app/early_start.h"

#include <gtest/gtest.h>
#include <QDBusConnection>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>

#include "tests/secrets/private_session_bus.h"
#include "tests/support/temp_folder.h"

namespace vellumark {
namespace {

using secrets::testing_support::PrivateSessionBus;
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

// Starts as the program does, with a session bus of the case's own. Says on standard error how
// many connections the bus had before the start, once Wait() returned, and once the main thread
// had asked Qt for the session bus, as the window's first control does.
[[noreturn]] void ConnectAndReport() {
    int before = 0;
    int after_wait = 0;
    int after_asking = 0;
    bool connected = false;
    {
        const PrivateSessionBus bus;
        before = bus.OtherConnections();
        EarlyStart start;
        start.Wait();
        after_wait = bus.OtherConnections();
        connected = QDBusConnection::sessionBus().isConnected();
        after_asking = bus.OtherConnections();
    }
    std::fprintf(stderr, "connections before %d, after %d, after asking %d, connected %d\n", before,
                 after_wait, after_asking, connected ? 1 : 0);
    std::_Exit(0);
}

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
                "connections before 0, after 1, after asking 1, connected 1\n");
}

}  // namespace
}  // namespace vellumark
