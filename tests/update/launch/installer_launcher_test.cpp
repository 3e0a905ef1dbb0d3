// SPDX-License-Identifier: GPL-3.0-or-later
// The launcher on real files and processes: what runs is the private copy that was checked,
// whatever happens to the saved file meanwhile.

#include "update/launch/installer_launcher.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "tests/support/temp_folder.h"

namespace vellumark::update {

// Runs the launcher on small shell scripts in a temporary folder and judges each outcome by the
// returned LaunchResult and by what is left on disk. A test saves a script and hands its path to
// StartChecked with a callback; the callback gets the path of the copy, and its answer decides
// whether that copy is started. A started script runs on its own, so its only sign of life is the
// marker file it writes, which the tests poll for.
void PrintTo(LaunchResult result, std::ostream* out) {
    *out << ToText(result);
}

namespace {

using vellumark::testing_support::TempFolder;

// A file that cannot be opened reads as empty text, so WaitForMark can poll before the marker
// exists.
std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Waits for the file at `path` to hold a line; its text, or empty text after ten seconds.
std::string WaitForMark(const std::string& path) {
    for (int tries = 0; tries < 1000; ++tries) {
        std::string text = ReadWholeFile(path);
        // The shell creates the marker before echo writes to it, so existence is not enough; the
        // final newline shows that the line is complete.
        if (text.ends_with('\n')) return text;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return {};
}

// An installer that writes `name` into `marker` when it runs.
std::string Installer(const std::string& name, const std::string& marker) {
    return "#!/bin/sh\necho " + name + " > '" + marker + "'\n";
}

class InstallerLauncherTest : public ::testing::Test {
protected:
    // Members initialise in declaration order: the folder must exist before the paths made from
    // it, and the private root before the launcher that takes it.
    TempFolder folder_;
    const std::string private_root_ = folder_.MakeFolder("private");
    const std::string marker_ = folder_.Child("ran");
    const InstallerLauncher launcher_{private_root_};
};

TEST_F(InstallerLauncherTest, StartsAPrivateCopyThatOnlyThisUserCanReach) {
    const std::string saved = folder_.WriteFile("setup.exe", Installer("saved", marker_));
    std::string checked;
    const LaunchResult result = launcher_.StartChecked(saved, [&](const std::string& copy) {
        checked = copy;
        return true;
    });
    ASSERT_EQ(result, LaunchResult::kStarted);
    EXPECT_EQ(WaitForMark(marker_), "saved\n");
    EXPECT_TRUE(checked.starts_with(private_root_ + "/")) << checked;
    EXPECT_NE(checked, saved);
    struct stat status {};
    // The folder around the copy is what gets tested: with mode 0700, other ordinary users cannot
    // reach the copy whatever its own mode is. The mask 0777 drops the file type bits from
    // st_mode.
    ASSERT_EQ(stat(std::filesystem::path(checked).parent_path().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    EXPECT_EQ(status.st_uid, getuid());
}

// Someone who can write to the download folder swaps the installer while it is being checked:
// the checked bytes still run, the swapped ones never do.
TEST_F(InstallerLauncherTest, FileSwappedBetweenCheckAndStartIsNotWhatRuns) {
    const std::string saved = folder_.WriteFile("setup.exe", Installer("checked", marker_));
    folder_.WriteFile("evil", Installer("swapped", marker_));
    // The rename keeps this mode, so a launcher that ran the saved path would really run the
    // swapped script and leave "swapped" in the marker.
    chmod(folder_.Child("evil").c_str(), 0755);
    const LaunchResult result = launcher_.StartChecked(saved, [&](const std::string& copy) {
        const bool good = ReadWholeFile(copy) == Installer("checked", marker_);
        // The swap comes after the copy has been read and before the verdict is returned, which
        // places it exactly between check and start.
        std::filesystem::rename(folder_.Child("evil"), saved);
        return good;
    });
    ASSERT_EQ(result, LaunchResult::kStarted);
    EXPECT_EQ(WaitForMark(marker_), "checked\n");
}

TEST_F(InstallerLauncherTest, RefusedInstallerIsNeitherStartedNorKept) {
    const std::string saved = folder_.WriteFile("setup.exe", Installer("saved", marker_));
    EXPECT_EQ(launcher_.StartChecked(saved, [](const std::string&) { return false; }),
              LaunchResult::kRefused);
    EXPECT_TRUE(std::filesystem::is_empty(private_root_));
    // A script started by mistake would write its marker a little later, so its absence means
    // something only after a pause.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(std::filesystem::exists(marker_));
}

TEST_F(InstallerLauncherTest, OnlyARegularFileIsCopied) {
    const std::string target = folder_.WriteFile("real.exe", Installer("saved", marker_));
    std::filesystem::create_symlink(target, folder_.Child("link.exe"));
    folder_.MakeFolder("folder.exe");
    // The link leads to a valid installer, so its refusal comes from being a link and not from its
    // content.
    for (const std::string& path : {folder_.Child("link.exe"), folder_.Child("folder.exe"),
                                    folder_.Child("missing.exe"), std::string()}) {
        bool checked = false;
        EXPECT_EQ(launcher_.StartChecked(path,
                                         [&](const std::string&) {
                                             checked = true;
                                             return true;
                                         }),
                  LaunchResult::kCannotCopy)
            << path;
        EXPECT_FALSE(checked) << path;
    }
}

TEST_F(InstallerLauncherTest, FileThatCannotBeExecutedIsReported) {
    // Without a "#!" line or a binary format the system cannot execute this text, so the failure
    // comes at the start, after the check has accepted it.
    const std::string saved = folder_.WriteFile("setup.exe", "no program, no interpreter line");
    EXPECT_EQ(launcher_.StartChecked(saved, [](const std::string&) { return true; }),
              LaunchResult::kCannotStart);
}

TEST_F(InstallerLauncherTest, RemoveExistingRemovesFilesAndLinksOnly) {
    const std::string file = folder_.WriteFile("old.exe", "old");
    const std::string target = folder_.WriteFile("target", "kept");
    std::filesystem::create_symlink(target, folder_.Child("link.exe"));
    const std::string folder = folder_.MakeFolder("folder.exe");

    EXPECT_TRUE(launcher_.RemoveExisting(file));
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_TRUE(launcher_.RemoveExisting(folder_.Child("link.exe")));
    EXPECT_EQ(ReadWholeFile(target), "kept");
    // The folder is empty, so a plain std::filesystem::remove would have deleted it; the launcher
    // has to look at the type first.
    EXPECT_FALSE(launcher_.RemoveExisting(folder));
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_FALSE(launcher_.RemoveExisting(folder_.Child("missing")));
}

}  // namespace
}  // namespace vellumark::update
