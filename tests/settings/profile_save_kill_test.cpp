// SPDX-License-Identifier: GPL-3.0-or-later
// A save killed at any moment leaves the settings file with its old content or its new content,
// whole, and no temporary file that outlives the next save. A child process saves the window's
// 30 keys in a loop, alternating between two sets of values, and is killed with SIGKILL after
// a random wait; the file is then checked, for many rounds.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "settings/profile_settings.h"
#include "settings/profile_text.h"
#include "tests/support/file_contents.h"
#include "tests/support/temp_folder.h"

namespace vellumark {
namespace {

using testing_support::ReadWholeFile;
using testing_support::TempFolder;

constexpr int kRounds = 150;
constexpr int kKeyCount = 30;

std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The 30 keys with values of one generation: every key differs from one save to the next.
ProfileChanges Generation(int generation) {
    ProfileChanges changes;
    for (int i = 0; i < kKeyCount; ++i) {
        changes.SetString("key" + std::to_string(i),
                          "generation " + std::to_string(generation) + " of key " +
                              std::to_string(i) + std::string(static_cast<std::size_t>(i), 'x'));
    }
    return changes;
}

std::string WithGeneration(const std::string& text, int generation) {
    const ProfileChanges changes = Generation(generation);
    return profile::WithValues(text, "TorvanZovuvu", changes.Entries());
}

// Saves generations 1 and 2 one after the other, each in one batch write, until killed. Writes
// a byte to `ready` just before the first save, so that the time a loaded machine takes to
// start the process does not eat the window in which the kill is meant to land.
[[noreturn]] void SaveForever(const std::string& path, TemporaryKind kind, int ready) {
    const ProfileFile file(path, kind);
    const ProfileChanges generations[] = {Generation(1), Generation(2)};
    const std::vector<profile::Entry> entries[] = {generations[0].Entries(),
                                                   generations[1].Entries()};
    if (write(ready, "r", 1) != 1) _exit(4);
    for (int save = 0;; ++save) {
        if (file.Write("TorvanZovuvu", entries[save % 2]).result != ProfileWriteResult::kWritten) {
            _exit(3);
        }
    }
}

class SaveKillTest : public testing::TestWithParam<TemporaryKind> {};

TEST_P(SaveKillTest, KilledSaveLeavesOldOrNewContentWhole) {
    TempFolder folder;
    // Other programs' keys around the window's section, so that a save has some bytes to
    // write while it can be killed.
    std::string original = "; kept\r\n[Other]\r\n";
    for (int line = 0; original.size() < std::size_t{256} * 1024; ++line)
        original += "entry" + std::to_string(line) + "=some value\r\n";
    original += "[TorvanZovuvu]\r\nkey0=original\r\n[Last]\r\nx=1\r\n";
    const std::string first = WithGeneration(original, 1);
    const std::string second = WithGeneration(first, 2);
    ASSERT_EQ(WithGeneration(second, 1), first);

    const std::string path = folder.WriteFile("Dizirirere.ini", original);
    std::mt19937 random(12345);
    int seen_original = 0;
    int seen_first = 0;
    int seen_second = 0;
    int left_at_kill = 0;
    for (int round = 0; round < kRounds; ++round) {
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) SaveForever(path, GetParam(), ready[1]);
        close(ready[1]);
        char byte = 0;
        const bool started = read(ready[0], &byte, 1) == 1;
        close(ready[0]);
        if (started) std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
        ASSERT_EQ(kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status))
            << "the saving process failed on its own, status " << status;

        const std::string content = ReadWholeFile(path).value_or("");
        if (content == original) {
            ++seen_original;
        } else if (content == first) {
            ++seen_first;
        } else if (content == second) {
            ++seen_second;
        } else {
            FAIL() << "round " << round << ": the file is neither the old nor the new content ("
                   << content.size() << " bytes)";
        }
        const std::vector<std::string> entries = FolderEntries(folder.path());
        for (const std::string& name : entries) {
            if (name != "Dizirirere.ini") {
                ASSERT_TRUE(IsReplacementTemporary(name, "Dizirirere.ini")) << name;
                ++left_at_kill;
            }
        }
        // The next save removes what a killed one left.
        const ProfileChanges next = Generation(1);
        ASSERT_EQ(ProfileFile(path, GetParam()).Write("TorvanZovuvu", next.Entries()).result,
                  ProfileWriteResult::kWritten);
        ASSERT_EQ(FolderEntries(folder.path()), std::vector<std::string>{"Dizirirere.ini"})
            << "round " << round;
        std::ofstream(path, std::ios::binary | std::ios::trunc) << original;
    }
    std::printf(
        "%s temporaries: %d rounds; file found as before the saves %d, first set %d, "
        "second set %d; temporaries found right after the kill %d, all removed by the "
        "next save\n",
        std::string(ToText(GetParam())).c_str(), kRounds, seen_original, seen_first, seen_second,
        left_at_kill);
    // Both sets were seen, so kills landed while saves went on.
    EXPECT_GT(seen_first + seen_second, 0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, SaveKillTest,
                         testing::Values(TemporaryKind::kUnnamedWherePossible,
                                         TemporaryKind::kNamed),
                         [](const auto& info) {
                             return info.param == TemporaryKind::kNamed ? "Named" : "Unnamed";
                         });

}  // namespace
}  // namespace vellumark
