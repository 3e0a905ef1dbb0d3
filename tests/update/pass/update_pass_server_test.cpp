// SPDX-License-Identifier: GPL-3.0-or-later
// The update pass against vellumark-update-server run as a process on a loopback port, serving
// a release folder as a publisher would: message, build and signed installer, from the first
// line of the run to the installer that runs.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/conversation_runner.h"
#include "tests/support/signed_installer.h"
#include "tests/support/update_pass_rig.h"
#include "tests/support/update_server_process.h"
#include "update/pass/update_pass.h"
#include "update/presentation/update_wording.h"
#include "update/protocol/update_protocol.h"
#include "update/signature/installer_signature.h"

namespace vellumark::update {
namespace {

using namespace std::chrono_literals;
using testing_support::kChecking;
using testing_support::kOwnBuild;
using testing_support::PassRig;
using testing_support::ReadWholeFile;
using testing_support::SignedInstallerBytes;
using testing_support::TestPublisher;
using testing_support::UpdateServerProcess;

using Lines = std::vector<std::string>;

// What the release folder holds beside build.txt.
enum class Served { kNone, kSigned, kTampered };
// Where the user saves the download.
enum class SaveAnswer { kCancel, kNewFile, kExistingFile };

struct ServerRow {
    std::string name{};
    std::optional<std::string> message{};  // message.txt; none: no such file
    bool newer = false;                    // the server's build is newer than ours
    Served installer = Served::kNone;
    SaveAnswer save = SaveAnswer::kCancel;
    bool launch = false;  // the answer to the launch question
    Lines transcript{};
    std::string caption{};
    std::int64_t value = 100;  // the bar's final value
    UpdateRunEnd end = UpdateRunEnd::kFinished;
};

void PrintTo(const ServerRow& row, std::ostream* out) {
    *out << row.name;
}

const std::string C(kChecking);
const Lines kOffered = {C, "Message was empty", "There is update available",
                        "Downloading VellumarkSctiptCreatorInstall.exe..", PassRig::SavePrompt()};
const Lines kDownloaded = [] {
    Lines lines = kOffered;
    lines.emplace_back("File downloaded succesfully");
    lines.push_back(PassRig::ConfirmPrompt());
    return lines;
}();

Lines Plus(Lines lines, const Lines& more) {
    lines.insert(lines.end(), more.begin(), more.end());
    return lines;
}

const std::vector<ServerRow> kRows = {
    {.name = "NoNewerBuild",
     .transcript = {C, "Message was empty", "No update available"},
     .caption = "No Update Available"},
    {.name = "MessageShown",
     .message = "A new gallery theme is out.\nHave a look.",
     .transcript = {C, "Message read", "? message A new gallery theme is out.\rHave a look.\r",
                    "No update available"},
     .caption = "No Update Available"},
    {.name = "SaveDialogCancelled",
     .newer = true,
     .installer = Served::kSigned,
     .transcript = Plus(kOffered, {"Updating interrupted"}),
     .caption = "Interrupted",
     .value = 0,
     .end = UpdateRunEnd::kInterrupted},
    {.name = "DownloadedLaunchDeclined",
     .newer = true,
     .installer = Served::kSigned,
     .save = SaveAnswer::kNewFile,
     .transcript = kDownloaded,
     .caption = "Update Downloaded"},
    {.name = "DownloadedOverAnExistingFile",
     .newer = true,
     .installer = Served::kSigned,
     .save = SaveAnswer::kExistingFile,
     .transcript = Plus(kOffered, {"Existing file deleted", "File downloaded succesfully",
                                   PassRig::ConfirmPrompt()}),
     .caption = "Update Downloaded"},
    {.name = "Launched",
     .newer = true,
     .installer = Served::kSigned,
     .save = SaveAnswer::kNewFile,
     .launch = true,
     .transcript = kDownloaded,
     .caption = "Update Downloaded",
     .end = UpdateRunEnd::kInstallerStarted},
    {.name = "TamperedInstallerRefused",
     .newer = true,
     .installer = Served::kTampered,
     .save = SaveAnswer::kNewFile,
     .launch = true,
     .transcript = Plus(kDownloaded, {LaunchRefusedLine(SignatureCheck::kBadSignature)}),
     .caption = "Update Downloaded"},
};

// True when the file at `path` appears within 20 s.
bool Appears(const std::string& path) {
    for (int tries = 0; tries < 2000; ++tries) {
        if (std::filesystem::exists(path)) return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

class AgainstTheUpdateServer : public ::testing::TestWithParam<ServerRow> {
protected:
    TestPublisher publisher_;
    testing_support::TempFolder folder_;
};

TEST_P(AgainstTheUpdateServer, RunsFromMessageToInstaller) {
    const ServerRow& row = GetParam();
    const std::int32_t server_build = kOwnBuild + (row.newer ? 1 : 0);
    const std::string release = folder_.MakeFolder("release");
    folder_.WriteFile("release/build.txt", std::to_string(server_build) + "\n");
    if (row.message) folder_.WriteFile("release/message.txt", *row.message);
    // The installer a user would run: it leaves a mark, so the test sees that it ran.
    const std::string marker = folder_.Child("installer ran");
    std::string served;
    if (row.installer != Served::kNone) {
        served = SignedInstallerBytes("#!/bin/sh\necho ran > '" + marker + "'\nexit 0\n",
                                      publisher_.keys, server_build);
        if (row.installer == Served::kTampered) served[12] ^= 0x01;
        folder_.WriteFile("release/" + std::string(kInstallerName), served);
    }
    std::vector<std::string> options;
    if (row.installer == Served::kTampered) options.emplace_back("--allow-unsigned");
    const UpdateServerProcess server(VELLUMARK_UPDATE_SERVER, release, options);

    PassRig rig(server.port());
    rig.setup.trusted_keys = publisher_.TrustedKeys();
    const std::string destination = rig.folder.Child(std::string(kInstallerName));
    if (row.save == SaveAnswer::kExistingFile)
        rig.folder.WriteFile(std::string(kInstallerName), "old");
    if (row.save != SaveAnswer::kCancel) rig.view.save_answers.push_back(destination);
    rig.view.confirm_answer = row.launch;

    EXPECT_EQ(rig.Run(), row.end);

    EXPECT_EQ(rig.view.transcript, rig.Expand(row.transcript));
    // Every view call came on the view's thread.
    EXPECT_EQ(rig.view.calls_off_view_thread, 0);
    EXPECT_EQ(rig.view.caption, row.caption);
    EXPECT_EQ(rig.view.value, row.value);
    if (row.save != SaveAnswer::kCancel) {
        EXPECT_EQ(ReadWholeFile(destination), served);
    }
    if (row.end == UpdateRunEnd::kInstallerStarted) {
        // The installer runs on its own; the pass does not wait for it.
        EXPECT_TRUE(Appears(marker));
    } else {
        EXPECT_FALSE(std::filesystem::exists(marker));
    }
    if (row.installer == Served::kTampered) {
        // Refused before anything was done to it.
        struct stat status {};
        ASSERT_EQ(::stat(destination.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & S_IXUSR, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(UpdatePass, AgainstTheUpdateServer, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace vellumark::update
