// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/program_locations.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <string_view>

#include "tests/support/temp_folder.h"

namespace vellumark {
namespace {

using testing_support::TempFolder;

// Both uses of the rule, each with the program's folder writable and not.
struct LocationCase {
    std::string_view use;
    bool program_folder_writable;
    std::string_view program_folder;
    std::string_view expected;
};

// GoogleTest prints a parameter with this operator when a case fails. It must live in the type's
// own namespace to be found.
std::ostream& operator<<(std::ostream& out, const LocationCase& c) {
    return out << c.use << (c.program_folder_writable ? ", writable " : ", read-only ")
               << c.program_folder;
}

std::string Locate(const LocationCase& c) {
    // The check must be asked about the program's folder itself, not the user's.
    const auto may_create_files = [&c](const std::string& folder) {
        // Runs only if the function under test asks at all. It checks which folder was asked
        // about, and does not demand that the question be put.
        EXPECT_EQ(folder, c.program_folder);
        return c.program_folder_writable;
    };
    // The word "settings" picks one function, and any other word picks the installer's, so a
    // misspelt use would silently test the wrong one.
    if (c.use == "settings")
        return SettingsFolder(c.program_folder, "/home/ann/.config/Vellumark Script Creator",
                              may_create_files);
    return InstallerSaveFolder(c.program_folder, "/home/ann/Downloads", may_create_files);
}

class ProgramLocationsTest : public testing::TestWithParam<LocationCase> {};

// Being writable is needed but not enough: /opt/vellumark with a check that says yes still gives
// the user's folder.
TEST_P(ProgramLocationsTest, UsesTheProgramFolderOnlyWhenWritable) {
    EXPECT_EQ(Locate(GetParam()), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Uses, ProgramLocationsTest,
    testing::Values(
        LocationCase{"settings", true, "/home/ann/apps/vellumark", "/home/ann/apps/vellumark"},
        LocationCase{"settings", false, "/home/ann/apps/vellumark",
                     "/home/ann/.config/Vellumark Script Creator"},
        // Root may write into the system's folders, and must not leave files there.
        LocationCase{"settings", true, "/usr/bin", "/home/ann/.config/Vellumark Script Creator"},
        LocationCase{"settings", true, "/opt/vellumark",
                     "/home/ann/.config/Vellumark Script Creator"},
        LocationCase{"settings", true, "/", "/home/ann/.config/Vellumark Script Creator"},
        LocationCase{"settings", false, "/usr/bin", "/home/ann/.config/Vellumark Script Creator"},
        LocationCase{"installer", true, "/home/ann/apps/vellumark", "/home/ann/apps/vellumark"},
        LocationCase{"installer", true, "/opt/vellumark", "/home/ann/Downloads"},
        LocationCase{"installer", false, "/usr/bin", "/home/ann/Downloads"}));

struct SystemFolderCase {
    std::string_view folder;
    // Whether the folder must count as one of the system's.
    bool system;
};

std::ostream& operator<<(std::ostream& out, const SystemFolderCase& c) {
    return out << c.folder;
}

class SystemFolderTest : public testing::TestWithParam<SystemFolderCase> {};

TEST_P(SystemFolderTest, KnowsTheSystemsFolders) {
    // The install folder is passed in, so the results do not depend on where this build would be
    // installed.
    EXPECT_EQ(IsSystemFolder(GetParam().folder, "/home/ann/.local/bin"), GetParam().system);
}

// Spelling must not matter: doubled slashes, a dot or a final slash still lead to /usr/bin. Names
// are matched by whole components, so /usrlocal and /optimal do not count, and
// /usr/../home/ann/vellumark is judged by where it leads. Of the install prefix only its bin
// counts, not the folder above it.
INSTANTIATE_TEST_SUITE_P(
    Folders, SystemFolderTest,
    testing::Values(SystemFolderCase{"/usr/bin", true}, SystemFolderCase{"/usr/local/bin", true},
                    SystemFolderCase{"/usr", true}, SystemFolderCase{"/usr/bin/", true},
                    SystemFolderCase{"//usr//bin", true}, SystemFolderCase{"/usr/./bin", true},
                    SystemFolderCase{"/opt/vellumark/bin", true}, SystemFolderCase{"/opt", true},
                    SystemFolderCase{"/bin", true}, SystemFolderCase{"/sbin", true},
                    SystemFolderCase{"/", true},
                    // The install prefix's bin, wherever the build put it.
                    SystemFolderCase{"/home/ann/.local/bin", true},
                    SystemFolderCase{"/home/ann/.local/bin/", true},
                    SystemFolderCase{"/home/ann/.local", false},
                    SystemFolderCase{"/usrlocal/bin", false}, SystemFolderCase{"/optimal", false},
                    SystemFolderCase{"/usr/../home/ann/vellumark", false},
                    SystemFolderCase{"/home/ann/usr/bin", false},
                    SystemFolderCase{"/home/ann/opt", false}));

TEST(SystemFolderTest, TheInstallFolderOfThisBuildIsOne) {
    // Checked first and fatally, since asking about an empty folder name would say nothing about
    // the build.
    ASSERT_FALSE(InstallBinFolder().empty());
    EXPECT_TRUE(IsSystemFolder(InstallBinFolder()));
}

TEST(SystemFolderTest, AFolderLinkedToASystemFolderIsOne) {
    const TempFolder temp;
    const std::string link = temp.Child("bin");
    // A real link is needed: its own path lies in a temporary folder and gives no hint of
    // /usr/bin, so the link has to be followed.
    ASSERT_EQ(symlink("/usr/bin", link.c_str()), 0);
    // The check always says yes, so only the rule about system folders can send the settings
    // elsewhere.
    EXPECT_EQ(SettingsFolder(link, "/home/ann/.config", [](const std::string&) { return true; }),
              "/home/ann/.config");
    // The counterpart: the folder that holds the link is an ordinary one and is used, so the
    // refusal above came from the link's target.
    EXPECT_EQ(
        SettingsFolder(temp.path(), "/home/ann/.config", [](const std::string&) { return true; }),
        temp.path());
}

TEST(UserMayCreateFilesInTest, AnswersForRealFolders) {
    const TempFolder temp;
    const std::string open_folder = temp.MakeFolder("open");
    const std::string locked_folder = temp.MakeFolder("locked");
    // Takes the write bit from everyone, the owner included, while the folder can still be listed
    // and entered.
    ASSERT_EQ(chmod(locked_folder.c_str(), 0555), 0);
    const std::string file = temp.WriteFile("plain.txt");

    EXPECT_TRUE(UserMayCreateFilesIn(open_folder));
    // A missing folder, a plain file and an empty name all get a plain no.
    EXPECT_FALSE(UserMayCreateFilesIn(temp.Child("missing")));
    EXPECT_FALSE(UserMayCreateFilesIn(file)) << "a file is no folder";
    EXPECT_FALSE(UserMayCreateFilesIn(""));
    // The permission bits bind everyone but root, who may write there all the same.
    EXPECT_EQ(UserMayCreateFilesIn(locked_folder), geteuid() == 0);

    ASSERT_EQ(chmod(locked_folder.c_str(), 0755), 0);  // so that the folder can be removed
}

// The XDG variable wins when absolute; a relative one, or none, falls back under HOME.
TEST(UserXdgFolderTest, TakesTheAbsoluteVariableElseTheFolderUnderHome) {
    const char* saved_home = std::getenv("HOME");
    const char* saved_cache = std::getenv("XDG_CACHE_HOME");
    // Copied before anything is set, because setenv may change or free the text that getenv
    // pointed to. The pointers are used later only to tell unset from set.
    const std::string home = saved_home != nullptr ? saved_home : "";
    const std::string cache = saved_cache != nullptr ? saved_cache : "";
    // A fixed HOME makes the fallback predictable: .cache under it is /home/alice/.cache on any
    // machine.
    ASSERT_EQ(setenv("HOME", "/home/alice", 1), 0);
    struct Case {
        const char* variable;  // null: unset
        std::string expected;
    };
    const Case cases[] = {
        {"/var/cache/alice", "/var/cache/alice"},
        {"relative/cache", "/home/alice/.cache"},
        {"", "/home/alice/.cache"},
        {nullptr, "/home/alice/.cache"},
    };
    for (const Case& c : cases) {
        // Names the case in a failure message. A null pointer cannot be printed as text, so it
        // gets a word of its own.
        SCOPED_TRACE(c.variable != nullptr ? c.variable : "unset");
        if (c.variable != nullptr) {
            ASSERT_EQ(setenv("XDG_CACHE_HOME", c.variable, 1), 0);
        } else {
            ASSERT_EQ(unsetenv("XDG_CACHE_HOME"), 0);
        }
        EXPECT_EQ(UserXdgFolder("XDG_CACHE_HOME", ".cache"), c.expected);
    }
    if (saved_home != nullptr) setenv("HOME", home.c_str(), 1);
    // The environment is shared by all tests in the process. A variable that was unset is unset
    // again, not left empty, since programs can tell the two apart.
    if (saved_cache != nullptr) {
        setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    } else {
        unsetenv("XDG_CACHE_HOME");
    }
}

}  // namespace
}  // namespace vellumark
