// SPDX-License-Identifier: GPL-3.0-or-later
// vellumark-thumbnails run as a process, as scripts run it.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "cli/progress_bar.h"
#include "tests/support/jpeg_fixtures.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_folder.h"
#include "tests/support/unprivileged.h"

namespace vellumark {
namespace {

using testing_support::ProcessResult;
using testing_support::TempFolder;

// Takes the list by value because it puts the tool's path in front, as the program to start;
// callers pass only the arguments after it. The exit code and both output streams come back
// separately, so a test can pin which stream a message went to.
ProcessResult RunTool(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), VELLUMARK_THUMBNAILS_TOOL);
    return testing_support::RunProcess(arguments);
}

TEST(ThumbnailCommandLineTest, HelpAndVersionGoToStandardOutput) {
    const ProcessResult help = RunTool({"--help"});
    EXPECT_EQ(help.exit_code, 0);
    for (const char* option : {"--pictures", "--thumbs", "--size", "--quality", "--jobs", "--force",
                               "--prune", "--version"}) {
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    }
    EXPECT_EQ(help.err, "");

    const ProcessResult version = RunTool({"--version"});
    EXPECT_EQ(version.exit_code, 0);
    // rfind from position 0 can match only at the very start, so this is a prefix test; the
    // version number after the name is left open.
    EXPECT_EQ(version.out.rfind("vellumark-thumbnails ", 0), 0u) << version.out;
}

TEST(ThumbnailCommandLineTest, WrongArgumentsGetOneLineNamingThemAndExitTwo) {
    // One wrong command line, and the option or stray word its error message has to contain.
    struct Case {
        std::vector<std::string> arguments;
        std::string named;
    };
    // The cases cover a missing required option, a value that is no number, numbers out of range,
    // an unknown option and a stray word. Values come both as a separate argument and after an
    // equals sign.
    const Case cases[] = {
        {{"--thumbs", "t"}, "--pictures"},
        {{"--pictures", "p"}, "--thumbs"},
        {{"--pictures", "p", "--thumbs", "t", "--size", "big"}, "--size"},
        {{"--pictures", "p", "--thumbs", "t", "--size=0"}, "--size"},
        {{"--pictures", "p", "--thumbs", "t", "--quality", "101"}, "--quality"},
        {{"--pictures", "p", "--thumbs", "t", "--jobs=-1"}, "--jobs"},
        {{"--pictures", "p", "--thumbs", "t", "--colour", "red"}, "--colour"},
        {{"--pictures", "p", "--thumbs", "t", "stray"}, "stray"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.named);
        const ProcessResult result = RunTool(c.arguments);
        EXPECT_EQ(result.exit_code, 2);
        EXPECT_EQ(result.out, "");
        // Exactly one newline, so neither a usage text nor a second message may follow the error.
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        EXPECT_NE(result.err.find(c.named), std::string::npos) << result.err;
        EXPECT_NE(result.err.find("see --help"), std::string::npos) << result.err;
    }
}

// The three runs share one thumbnails folder and build on each other: each expected count depends
// on what the run before left there, so their order matters.
TEST(ThumbnailCommandLineTest, RunSumsUpAndExitsOneWhenAPictureFailed) {
    TempFolder root;
    const std::string pictures = root.MakeFolder("pictures");
    // Child only names a path and creates nothing, so the first run has to make this folder
    // itself.
    const std::string thumbnails = root.Child("thumbnails");
    testing_support::WriteNoisyJpeg(pictures + "/portrait.jpg", 600, 800);
    testing_support::WriteNoisyJpeg(pictures + "/turned.jpg", 800, 600, 6);
    root.WriteFile("pictures/broken.jpg", "\xFF\xD8\xFF\xE0 nothing more");

    const ProcessResult first =
        RunTool({"--pictures", pictures, "--thumbs=" + thumbnails, "--size", "100"});
    EXPECT_EQ(first.exit_code, 1);
    EXPECT_EQ(first.out, "made 2, kept 0, failed 1\n");
    EXPECT_NE(first.err.find("broken.jpg"), std::string::npos) << first.err;
    // Standard error is no terminal here: no progress bar.
    EXPECT_EQ(first.err.find('\r'), std::string::npos);

    std::filesystem::remove(pictures + "/broken.jpg");
    // The thumbnail made for portrait.jpg now has no picture, and renamed.jpg has no thumbnail.
    // With turned.jpg untouched, the next run makes 1, keeps 1 and reports 1 without a picture,
    // which alone does not turn the exit code to 1.
    std::filesystem::rename(pictures + "/portrait.jpg", pictures + "/renamed.jpg");
    const ProcessResult second =
        RunTool({"--pictures", pictures, "--thumbs", thumbnails, "--size=100", "--jobs", "1"});
    EXPECT_EQ(second.exit_code, 0);
    EXPECT_EQ(second.out, "made 1, kept 1, failed 0, without a picture 1\n");
    EXPECT_NE(second.err.find("portrait.jpg"), std::string::npos) << second.err;

    // --force makes the thumbnail of turned.jpg again although it was kept a moment ago, hence
    // made 2, kept 0. --prune deletes the leftover portrait.jpg and counts it as pruned instead of
    // without a picture.
    const ProcessResult pruned = RunTool(
        {"--pictures", pictures, "--thumbs", thumbnails, "--size=100", "--prune", "--force"});
    EXPECT_EQ(pruned.exit_code, 0);
    EXPECT_EQ(pruned.out, "made 2, kept 0, failed 0, pruned 1\n");
    EXPECT_FALSE(std::filesystem::exists(thumbnails + "/portrait.jpg"));
}

// libvips and its libraries come in a module, loaded only once a picture needs a thumbnail: a run
// with nothing to do starts as fast as the listing allows. The loader's own account of what it
// loads (LD_DEBUG) shows which.
TEST(ThumbnailCommandLineTest, LibvipsIsLoadedOnlyWhenAPictureNeedsAThumbnail) {
    TempFolder root;
    const std::string pictures = root.MakeFolder("pictures");
    const std::string thumbnails = root.Child("thumbnails");
    testing_support::WriteNoisyJpeg(pictures + "/a.jpg", 400, 300);
    // env sets LD_DEBUG for the tool alone. The loader writes its account to standard error, so
    // standard output can still be compared exactly, while standard error can only be searched.
    const auto run = [&] {
        return testing_support::RunProcess({"/usr/bin/env", "LD_DEBUG=libs",
                                            VELLUMARK_THUMBNAILS_TOOL, "--pictures", pictures,
                                            "--thumbs", thumbnails});
    };
    const ProcessResult making = run();
    EXPECT_EQ(making.exit_code, 0) << making.err;
    EXPECT_EQ(making.out, "made 1, kept 0, failed 0\n");
    // This also proves that the loader's account is captured at all; without it, the absence
    // checked after the second run would mean nothing.
    EXPECT_NE(making.err.find("libvips.so"), std::string::npos);
    // Nor its plugin modules: every loader the run does not use.
    EXPECT_EQ(making.err.find("/vips-modules-"), std::string::npos);

    const ProcessResult nothing_to_do = run();
    EXPECT_EQ(nothing_to_do.exit_code, 0) << nothing_to_do.err;
    EXPECT_EQ(nothing_to_do.out, "made 0, kept 1, failed 0\n");
    EXPECT_EQ(nothing_to_do.err.find("libvips.so"), std::string::npos);
}

// Failed pictures and thumbnails without a picture are listed by name; a name must not be able
// to drive the terminal (ESC [2J clears the screen).
TEST(ThumbnailCommandLineTest, NamesThatWouldDriveTheTerminalArePrintedEscaped) {
    TempFolder root;
    const std::string pictures = root.MakeFolder("pictures");
    const std::string thumbnails = root.MakeFolder("thumbnails");
    root.WriteFile("pictures/\x1B[2Jbroken.jpg", "\xFF\xD8\xFF\xE0 nothing more");
    // A line break in the name as well: printed raw, it would split the message in two.
    root.WriteFile("thumbnails/\x1B[2Jstale\n.jpg", "old");

    const ProcessResult result = RunTool({"--pictures", pictures, "--thumbs", thumbnails});
    EXPECT_EQ(result.exit_code, 1);
    // The doubled backslash stands for a literal one: the escape byte has to appear as the four
    // characters \x1B.
    EXPECT_NE(result.err.find("vellumark-thumbnails: \\x1B[2Jbroken.jpg: "), std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("vellumark-thumbnails: \\x1B[2Jstale\\x0A.jpg: no picture"),
              std::string::npos)
        << result.err;
    // Searches the whole of standard error, so a raw escape byte in any other message fails too.
    EXPECT_EQ(result.err.find('\x1B'), std::string::npos) << result.err;
}

TEST(ThumbnailCommandLineTest, MissingPicturesFolderIsAFailureNotAUsageError) {
    TempFolder root;
    const ProcessResult result =
        RunTool({"--pictures", root.Child("none"), "--thumbs", root.Child("thumbnails")});
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.err, "vellumark-thumbnails: the pictures folder does not exist\n");
    // The run has to give up before it creates the thumbnails folder.
    EXPECT_FALSE(std::filesystem::exists(root.Child("thumbnails")));
}

// A folder that exists but cannot be listed (mode 711) is not an empty folder: taking it for one
// would prune every thumbnail.
TEST(ThumbnailCommandLineTest, AFolderThatCannotBeListedIsAFailureAndNothingIsPruned) {
    // Says which of the two folders loses its read permission, and the message expected for it;
    // the other folder stays open, so it can't be the cause.
    struct Case {
        bool pictures_locked;
        std::string message;
    };
    for (const Case& c : {Case{true, "the pictures folder can't be read"},
                          Case{false, "the thumbnails folder can't be read"}}) {
        SCOPED_TRACE(c.message);
        TempFolder root;
        testing_support::OpenToOthers(root.path());
        const std::string pictures = root.MakeFolder("pictures");
        const std::string thumbnails = root.MakeFolder("thumbnails");
        root.WriteFile("pictures/kept.jpg");
        const std::string thumbnail = root.WriteFile("thumbnails/kept.jpg");
        for (const std::string& folder : {pictures, thumbnails})
            std::filesystem::permissions(folder, std::filesystem::perms(0777));
        // 0711 leaves others the right to enter the folder but not to list it. Its owner may still
        // list it and root ignores the mode, so the test works only if the tool runs as another,
        // ordinary user.
        std::filesystem::permissions(c.pictures_locked ? pictures : thumbnails,
                                     std::filesystem::perms(0711));

        const ProcessResult result = testing_support::RunProcess(
            testing_support::WithoutPrivileges({VELLUMARK_THUMBNAILS_TOOL, "--pictures", pictures,
                                                "--thumbs", thumbnails, "--prune"}));
        EXPECT_EQ(result.exit_code, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "vellumark-thumbnails: " + c.message + "\n");
        // --prune was given, so a folder wrongly taken for empty would show here as a deleted
        // thumbnail.
        EXPECT_TRUE(std::filesystem::exists(thumbnail));
    }
}

TEST(TextProgressBarTest, ShowsCountRateAndTimeLeft) {
    // With nothing done there is no rate to divide by, so both rate and time left are omitted.
    EXPECT_EQ(TextProgressBar::Render(0, 10, 0.0), "[------------------------------] 0/10");
    // 5 done in 2 seconds is 2.5/s, and the 5 remaining take 2 seconds more. Half of the 30 cells
    // are filled.
    EXPECT_EQ(TextProgressBar::Render(5, 10, 2.0),
              "[###############---------------] 5/10  2.5/s  0:02 left");
    // A quarter of 30 cells is 7.5, rounded down to 7. The remaining 900 at 5.0/s take 180
    // seconds, shown as 3:00.
    EXPECT_EQ(TextProgressBar::Render(300, 1200, 60.0),
              "[#######-----------------------] 300/1200  5.0/s  3:00 left");
    // When all is done the rate stays and the time left goes.
    EXPECT_EQ(TextProgressBar::Render(10, 10, 4.0),
              "[##############################] 10/10  2.5/s");
    // A total of zero counts as complete and must not lead to a division by zero.
    EXPECT_EQ(TextProgressBar::Render(0, 0, 0.0), "[##############################] 0/0");
}

}  // namespace
}  // namespace vellumark
