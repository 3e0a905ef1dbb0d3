// SPDX-License-Identifier: GPL-3.0-or-later
// How libvips is started for the thumbnail maker: without its plugin modules, with its
// translations where they were installed.

#include "thumbnails/vips_session.h"

#include <gtest/gtest.h>
#include <libintl.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "thumbnails/thumbnail_maker_loader.h"

namespace vellumark {
namespace {

// Whether a libvips plugin module is loaded in this process.
bool VipsModuleLoaded() {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        if (line.find("/vips-modules-") != std::string::npos) return true;
    }
    return false;
}

// Starts libvips under the environment it is given and reports, on standard error, whether a
// module was loaded and where the translations are looked for.
[[noreturn]] void StartAndReport() {
    const bool started = StartVips();
    const char* translations = bindtextdomain(VELLUMARK_VIPS_TEXT_DOMAIN, nullptr);
    std::fprintf(stderr, "started %d; modules %s; translations in %s\n", started ? 1 : 0,
                 VipsModuleLoaded() ? "loaded" : "none", translations ? translations : "?");
    std::_Exit(0);
}

// libvips starts once per process, under the environment it finds then: each case starts it in
// a process of its own, made from this program anew.
class VipsSessionTest : public testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(VipsSessionTest, StartsWithoutItsModulesAndWithItsTranslations) {
    EXPECT_EXIT(
        {
            unsetenv("VIPSHOME");
            KeepLibvipsModulesOut();
            StartAndReport();
        },
        testing::ExitedWithCode(0),
        "started 1; modules none; translations in " VELLUMARK_VIPS_LOCALE_FOLDER "\n");
}

// Left to itself, libvips loads the modules of its folder (which shows that a loaded one is
// seen), and exports its home for its children; a home set before, as such a parent passes
// it, is replaced all the same.
TEST_F(VipsSessionTest, ItsOwnHomeWouldBringTheModules) {
    if (!std::filesystem::is_directory(VELLUMARK_VIPS_MODULE_FOLDER))
        GTEST_SKIP() << "this libvips has no module folder: " << VELLUMARK_VIPS_MODULE_FOLDER;
    EXPECT_EXIT(
        {
            unsetenv("VIPSHOME");
            StartAndReport();
        },
        testing::ExitedWithCode(0),
        "started 1; modules loaded; translations in " VELLUMARK_VIPS_LOCALE_FOLDER "\n");
    EXPECT_EXIT(
        {
            setenv("VIPSHOME", VELLUMARK_VIPS_PREFIX, 1);
            KeepLibvipsModulesOut();
            StartAndReport();
        },
        testing::ExitedWithCode(0),
        "started 1; modules none; translations in " VELLUMARK_VIPS_LOCALE_FOLDER "\n");
}

}  // namespace
}  // namespace vellumark
