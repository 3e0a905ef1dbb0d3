// SPDX-License-Identifier: GPL-3.0-or-later
// Fontconfig's configuration read on a thread of its own while the program starts.

#include "app/early_font_configuration.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>

#include "tests/support/temp_folder.h"

namespace vellumark {
namespace {

using testing_support::TempFolder;

enum class Ending { kWait, kScope };

// Enough folders that the reading takes a while: a wait that does not wait finds some of their
// caches missing.
constexpr int kFontFolders = 100;

int FilesIn(const std::string& folder) {
    return static_cast<int>(std::distance(std::filesystem::directory_iterator(folder),
                                          std::filesystem::directory_iterator()));
}

// Reads the configuration as the program does, under a configuration of the case's own: empty
// font folders whose caches go to a folder of their own, written as the configuration is read.
// Says on standard error how many of those caches were there before the reading began and once
// it had ended, by Wait() or by the end of its scope.
[[noreturn]] void ReadAndReport(Ending ending) {
    int cached_before = 0;
    int cached_after = 0;
    {
        const TempFolder folder;
        const std::string cache = folder.MakeFolder("cache");
        std::string configuration = "<?xml version=\"1.0\"?>\n<fontconfig>";
        for (int index = 0; index < kFontFolders; ++index)
            configuration +=
                "<dir>" + folder.MakeFolder("fonts" + std::to_string(index)) + "</dir>";
        configuration += "<cachedir>" + cache + "</cachedir></fontconfig>\n";
        setenv("FONTCONFIG_FILE", folder.WriteFile("fonts.conf", configuration).c_str(), 1);
        cached_before = FilesIn(cache);
        {
            EarlyFontConfiguration reading;
            if (ending == Ending::kWait) {
                reading.Wait();
                cached_after = FilesIn(cache);
            }
        }
        if (ending == Ending::kScope) cached_after = FilesIn(cache);
    }
    std::fprintf(stderr, "cached before %d, after %d\n", cached_before, cached_after);
    std::_Exit(0);
}

// Fontconfig reads its configuration once per process: each case reads it in a process of its
// own, made from this program anew.
class EarlyFontConfigurationTest : public testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(EarlyFontConfigurationTest, IsReadByTheTimeWaitReturns) {
    EXPECT_EXIT(ReadAndReport(Ending::kWait), testing::ExitedWithCode(0),
                "cached before 0, after 100\n");
}

TEST_F(EarlyFontConfigurationTest, IsReadByTheEndOfItsScope) {
    EXPECT_EXIT(ReadAndReport(Ending::kScope), testing::ExitedWithCode(0),
                "cached before 0, after 100\n");
}

}  // namespace
}  // namespace vellumark
