// SPDX-License-Identifier: GPL-3.0-or-later
// Qt's X11 platform files loaded ahead: which ones, in which environments, and that the files
// named are the ones this Qt has.

#include "app/platform_preload.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QFile>
#include <QLibraryInfo>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/scoped_variable.h"

namespace vellumark {
namespace {

using testing_support::ScopedVariable;

// Checks the choice of files to load ahead, then the loading itself. The table hands the choice an
// invented environment, arguments and plugin folder and compares the list it gives back. The last
// test instead changes the real environment variables, lets the files be loaded from the running
// Qt's own plugin folder and asks the dynamic loader which are in memory. That test needs a
// process in which none of the three files is loaded yet, and takes its steps from "nothing
// loaded" to "loaded", as there is no way back.
constexpr const char* kPlugins = "/qt/plugins";
const std::string kPlatform = "/qt/plugins/platforms/libqxcb.so";
const std::string kCursors = "libXcursor.so.1";
const std::string kCompose =
    "/qt/plugins/platforminputcontexts/libcomposeplatforminputcontextplugin.so";

// One row of the table. A variable missing from `environment` is looked up as null and one given
// as "" as an empty string, so a row can tell unset from empty. `files` is compared in order as
// well as in content.
struct PreloadCase {
    const char* name;
    std::map<std::string, std::string> environment;
    std::vector<std::string_view> arguments;
    std::vector<std::string> files;
};

class PlatformFilesToPreloadTest : public testing::TestWithParam<PreloadCase> {};

TEST_P(PlatformFilesToPreloadTest, NamesTheFilesOnlyWhereQtWillTakeThem) {
    const PreloadCase& row = GetParam();
    // The pointer handed out points into the row's own map, which stays as it is for the whole
    // test.
    const EnvironmentLookup variable = [&row](const char* name) -> const char* {
        const auto found = row.environment.find(name);
        return found == row.environment.end() ? nullptr : found->second.c_str();
    };
    EXPECT_EQ(PlatformFilesToPreload(variable, row.arguments, kPlugins), row.files);
}

// Copies the three names while the program's statics are set up, which goes from top to bottom
// within a file, so it has to stay below them.
const std::vector<std::string> kAllThree = {kPlatform, kCursors, kCompose};
const std::vector<std::string> kNone;

// Rows worth reading in pairs: "xcb:no-glx" gives the files and "xcbfoo" none, so the name must
// end at the colon or at the end of the text; "-platform" gives none, while a bare "platform"
// changes nothing. The row names become test names, so they must be unique and hold no spaces or
// dashes.
INSTANTIATE_TEST_SUITE_P(
    Environments, PlatformFilesToPreloadTest,
    testing::Values(
        PreloadCase{"X11Desktop", {{"DISPLAY", ":0"}, {"XDG_SESSION_TYPE", "x11"}}, {}, kAllThree},
        PreloadCase{"DisplayAlone", {{"DISPLAY", ":1"}}, {}, kAllThree},
        PreloadCase{"NoDisplay", {}, {}, kNone},
        PreloadCase{"EmptyDisplay", {{"DISPLAY", ""}}, {}, kNone},
        PreloadCase{"X11Named", {{"QT_QPA_PLATFORM", "xcb"}}, {}, kAllThree},
        PreloadCase{"X11NamedWithOptions", {{"QT_QPA_PLATFORM", "xcb:no-glx"}}, {}, kAllThree},
        PreloadCase{"X11NamedInAWaylandSession",
                    {{"QT_QPA_PLATFORM", "xcb"}, {"WAYLAND_DISPLAY", "wayland-0"}},
                    {},
                    kAllThree},
        PreloadCase{"Offscreen", {{"DISPLAY", ":0"}, {"QT_QPA_PLATFORM", "offscreen"}}, {}, kNone},
        PreloadCase{
            "PlatformList", {{"DISPLAY", ":0"}, {"QT_QPA_PLATFORM", "wayland;xcb"}}, {}, kNone},
        PreloadCase{"PrefixOfAnotherName", {{"QT_QPA_PLATFORM", "xcbfoo"}}, {}, kNone},
        PreloadCase{
            "WaylandSession", {{"DISPLAY", ":0"}, {"XDG_SESSION_TYPE", "wayland"}}, {}, kNone},
        PreloadCase{
            "WaylandDisplay", {{"DISPLAY", ":0"}, {"WAYLAND_DISPLAY", "wayland-0"}}, {}, kNone},
        PreloadCase{"PlatformArgument", {{"DISPLAY", ":0"}}, {"-platform", "offscreen"}, kNone},
        PreloadCase{"PlatformArgumentTwoDashes", {{"DISPLAY", ":0"}}, {"--platform", "xcb"}, kNone},
        PreloadCase{
            "PluginPathArgument", {{"DISPLAY", ":0"}}, {"-platformpluginpath", "/p"}, kNone},
        PreloadCase{
            "OtherArguments", {{"DISPLAY", ":0"}}, {"-style", "fusion", "platform"}, kAllThree},
        PreloadCase{
            "UsersPluginFolder", {{"DISPLAY", ":0"}, {"QT_PLUGIN_PATH", "/mine"}}, {}, kNone},
        PreloadCase{"UsersPlatformFolder",
                    {{"DISPLAY", ":0"}, {"QT_QPA_PLATFORM_PLUGIN_PATH", "/mine"}},
                    {},
                    kNone},
        PreloadCase{
            "ComposeNamed", {{"DISPLAY", ":0"}, {"QT_IM_MODULE", "compose"}}, {}, kAllThree},
        PreloadCase{"EmptyInputMethod", {{"DISPLAY", ":0"}, {"QT_IM_MODULE", ""}}, {}, kAllThree},
        PreloadCase{"OtherInputMethod",
                    {{"DISPLAY", ":0"}, {"QT_IM_MODULE", "ibus"}},
                    {},
                    std::vector<std::string>{kPlatform, kCursors}}),
    [](const testing::TestParamInfo<PreloadCase>& info) { return std::string(info.param.name); });

TEST(PlatformFilesToPreloadTest, NamesNothingWithoutAPluginFolder) {
    // DISPLAY by itself is enough for the three files when there is a plugin folder, as the row
    // DisplayAlone shows, so an empty list here comes from the empty folder. Even the cursor
    // library, whose name holds no folder, is left out.
    const EnvironmentLookup variable = [](const char* name) -> const char* {
        return std::string_view(name) == "DISPLAY" ? ":0" : nullptr;
    };
    EXPECT_TRUE(PlatformFilesToPreload(variable, {}, "").empty());
}

bool IsLoaded(const std::string& file) {
    // RTLD_NOLOAD gives a handle to a library already in memory and null for any other, so asking
    // does not load the file.
    void* handle = dlopen(file.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (handle == nullptr) return false;
    dlclose(handle);  // only the reference RTLD_NOLOAD took
    return true;
}

// Against this machine's Qt: a file misnamed would load nothing, and the start would quietly
// lose what the loading ahead gains. In one test, as a library once loaded stays.
TEST(PreloadPlatformFilesTest, LoadsThisQtsFilesOnlyForItsX11Platform) {
    const std::string plugins =
        QFile::encodeName(QLibraryInfo::path(QLibraryInfo::PluginsPath)).toStdString();
    // The three variables are taken away because the table shows that the first two suppress the
    // whole list and the third can drop the compose plugin: a tester's own setting would fail the
    // test.
    const ScopedVariable no_plugin_path("QT_PLUGIN_PATH", std::nullopt);
    const ScopedVariable no_platform_path("QT_QPA_PLATFORM_PLUGIN_PATH", std::nullopt);
    const ScopedVariable no_input_method("QT_IM_MODULE", std::nullopt);
    const std::vector<std::string> files = {
        plugins + "/platforms/libqxcb.so", "libXcursor.so.1",
        plugins + "/platforminputcontexts/libcomposeplatforminputcontextplugin.so"};
    // A file already in memory would make the last check pass whatever PreloadPlatformFiles did,
    // so the test stops here.
    for (const std::string& file : files)
        ASSERT_FALSE(IsLoaded(file)) << file << " was loaded before the test";
    {
        // The case that loads nothing comes first: after the X11 case the files stay loaded and
        // this could no longer be told.
        const ScopedVariable offscreen("QT_QPA_PLATFORM", "offscreen");
        PreloadPlatformFiles({});
        for (const std::string& file : files)
            EXPECT_FALSE(IsLoaded(file)) << file;
    }
    // Naming the platform outright works without DISPLAY and inside a Wayland session, so the
    // result does not hang on the desktop the test runs in.
    const ScopedVariable x11("QT_QPA_PLATFORM", "xcb");
    PreloadPlatformFiles({});
    for (const std::string& file : files)
        EXPECT_TRUE(IsLoaded(file)) << file;
}

}  // namespace
}  // namespace vellumark
