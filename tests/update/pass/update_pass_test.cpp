// SPDX-License-Identifier: GPL-3.0-or-later
// The update pass against scripted servers on loopback ports: what the user reads and is asked
// after each outcome of each conversation, what an interruption at each step leaves, and which
// downloaded installers are started.

#include "update/pass/update_pass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/conversation_runner.h"
#include "tests/support/script_server.h"
#include "tests/support/signed_installer.h"
#include "tests/support/update_pass_rig.h"
#include "update/launch/installer_launcher.h"
#include "update/presentation/update_wording.h"
#include "update/signature/installer_signature.h"

namespace vellumark::update {
namespace {

using namespace std::chrono_literals;
using testing_support::CloseConnection;
using testing_support::kChecking;
using testing_support::kOwnBuild;
using testing_support::PassRig;
using testing_support::Pause;
using testing_support::ReadWholeFile;
using testing_support::RefusingPort;
using testing_support::ScriptServer;
using testing_support::Send;
using testing_support::ServerScript;
using testing_support::SignedInstallerBytes;
using testing_support::TestPublisher;

using Lines = std::vector<std::string>;

const std::string C(kChecking);
const std::string kSave = PassRig::SavePrompt();
const std::string kConfirm = PassRig::ConfirmPrompt();
const std::string kDownloading = "Downloading VellumarkSctiptCreatorInstall.exe..";
const std::string kInterrupted = "Updating interrupted";

const ServerScript kNoMessage = {Send("YES\n\n")};
const ServerScript kSameBuild = {Send("YES\n" + std::to_string(kOwnBuild) + "\n")};
const ServerScript kNewerBuild = {Send("YES\n" + std::to_string(kOwnBuild + 1) + "\n")};
// A server that goes silent for longer than any test waits.
const ServerScript kStall = {Pause(1min)};

// What the user reads up to the save chooser when the server offers a newer build.
const Lines kOffered = {C, "Message was empty", "There is update available", kDownloading, kSave};

Lines Plus(Lines lines, const Lines& more) {
    lines.insert(lines.end(), more.begin(), more.end());
    return lines;
}

// The bar as the pass last set it.
struct Bar {
    std::int64_t maximum;
    std::int64_t value;
    bool operator==(const Bar&) const = default;
};

// One answer of the server per row, with the choices the user makes.
struct FailureRow {
    std::string name{};
    bool unreachable = false;
    std::vector<ServerScript> scripts{};  // message, build and file conversations, in turn
    bool choose_a_file = false;
    bool file_exists = false;  // an older file is where the user saves
    Lines transcript{};
    std::string caption{};
    Bar bar{};
    std::optional<std::string> saved{};  // the saved file's bytes at the end; none: no new file
    UpdateRunEnd end = UpdateRunEnd::kFinished;
};

void PrintTo(const FailureRow& row, std::ostream* out) {
    *out << row.name;
}

const std::vector<FailureRow> kFailureRows = {
    {.name = "ServerUnreachable",
     .unreachable = true,
     .transcript = {C, "Connection error on Message Check", "Connection error on update check"},
     .caption = "Update Failed",
     .bar = {100, 100}},
    {.name = "MessageReadAndShown",
     .scripts = {{Send("YES\nHello\nWorld\n\n")}, kSameBuild},
     .transcript = {C, "Message read", "? message Hello\rWorld\r", "No update available"},
     .caption = "No Update Available",
     .bar = {100, 100}},
    {.name = "MessageNotOffered",
     .scripts = {{Send("NO\n")}, kSameBuild},
     .transcript = {C, "No update available"},
     .caption = "No Update Available",
     .bar = {100, 100}},
    {.name = "MessageBrokenOff",
     .scripts = {{Send("YES\nHello\n"), CloseConnection()}, kSameBuild},
     .transcript = {C, "Connection error on Message Check", "No update available"},
     .caption = "No Update Available",
     .bar = {100, 100}},
    {.name = "BuildRefused",
     .scripts = {kNoMessage, {Send("NO\n")}},
     .transcript = {C, "Message was empty", "Invalid server response"},
     .caption = "Update Failed",
     .bar = {100, 100}},
    {.name = "BuildNotANumber",
     .scripts = {kNoMessage, {Send("YES\nseven\n")}},
     .transcript = {C, "Message was empty", "Connection error on update check"},
     .caption = "Update Failed",
     .bar = {100, 100}},
    // A cancelled chooser is the user stopping the run: the bar stays where it stood.
    {.name = "SaveCancelled",
     .scripts = {kNoMessage, kNewerBuild},
     .transcript = Plus(kOffered, {kInterrupted}),
     .caption = "Interrupted",
     .bar = {100, 0},
     .end = UpdateRunEnd::kInterrupted},
    {.name = "DownloadRefused",
     .scripts = {kNoMessage, kNewerBuild, {Send("NO\n")}},
     .choose_a_file = true,
     .transcript = Plus(kOffered, {"Invalid download response"}),
     .caption = "Download Failed",
     .bar = {100, 100}},
    {.name = "NoFileOnTheServer",
     .scripts = {kNoMessage, kNewerBuild, {Send("YES\nERR\n")}},
     .choose_a_file = true,
     .transcript = Plus(kOffered, {"Error retrieving file size"}),
     .caption = "Download Failed",
     .bar = {100, 100}},
    {.name = "SizeNotANumber",
     .scripts = {kNoMessage, kNewerBuild, {Send("YES\n12x\n")}},
     .choose_a_file = true,
     .transcript = Plus(kOffered, {"Exception while downloading update"}),
     .caption = "Download Failed",
     .bar = {100, 100}},
    // The bar counts the announced bytes; the run's final 100 fills it.
    {.name = "PayloadBrokenOff",
     .scripts = {kNoMessage, kNewerBuild, {Send("YES\n10\nabcd"), CloseConnection()}},
     .choose_a_file = true,
     .transcript = Plus(kOffered, {"Exception while downloading update"}),
     .caption = "Download Failed",
     .bar = {10, 100},
     .saved = "abcd"},
    // A negative range counts nothing: the window's bar stays empty.
    {.name = "NegativeSize",
     .scripts = {kNoMessage, kNewerBuild, {Send("YES\n-1\n")}},
     .choose_a_file = true,
     .transcript = Plus(kOffered, {"Failed to download update"}),
     .caption = "Download Failed",
     .bar = {-1, 100},
     .saved = ""},
    {.name = "DownloadConnectionLost",
     .scripts = {kNoMessage, kNewerBuild, {CloseConnection()}},
     .choose_a_file = true,
     .transcript = Plus(kOffered, {"Connection error on download"}),
     .caption = "Download failed",
     .bar = {100, 100}},
    {.name = "DownloadedLaunchDeclined",
     .scripts = {kNoMessage, kNewerBuild, {Send("YES\n5\nabcde")}},
     .choose_a_file = true,
     .transcript = Plus(kOffered, {"File downloaded succesfully", kConfirm}),
     .caption = "Update Downloaded",
     .bar = {5, 100},
     .saved = "abcde"},
    {.name = "DownloadedOverAnExistingFile",
     .scripts = {kNoMessage, kNewerBuild, {Send("YES\n5\nabcde")}},
     .choose_a_file = true,
     .file_exists = true,
     .transcript =
         Plus(kOffered, {"Existing file deleted", "File downloaded succesfully", kConfirm}),
     .caption = "Update Downloaded",
     .bar = {5, 100},
     .saved = "abcde"},
};

class FailureTable : public ::testing::TestWithParam<FailureRow> {};

TEST_P(FailureTable, EachOutcomeIsToldAndSkipsWhatCannotFollow) {
    const FailureRow& row = GetParam();
    std::optional<RefusingPort> refusing;
    std::optional<ScriptServer> server;
    if (row.unreachable) {
        refusing.emplace();
    } else {
        server.emplace(row.scripts);
    }
    PassRig rig(row.unreachable ? refusing->port() : server->port());
    const std::string destination = rig.folder.Child("saved installer");
    const std::string older = "an older file, longer than the new";
    if (row.file_exists) rig.folder.WriteFile("saved installer", older);
    if (row.choose_a_file) rig.view.save_answers.push_back(destination);
    rig.view.confirm_answer = false;

    EXPECT_EQ(rig.Run(), row.end);

    EXPECT_EQ(rig.view.transcript, rig.Expand(row.transcript));
    // Every view call came on the view's thread.
    EXPECT_EQ(rig.view.calls_off_view_thread, 0);
    EXPECT_EQ(rig.view.caption, row.caption);
    EXPECT_EQ((Bar{rig.view.maximum, rig.view.value}), row.bar);
    if (row.saved) {
        EXPECT_EQ(ReadWholeFile(destination), row.saved);
    } else {
        EXPECT_EQ(ReadWholeFile(destination),
                  row.file_exists ? std::optional<std::string>(older) : std::nullopt);
    }
    EXPECT_TRUE(rig.launcher->results.empty());
}

INSTANTIATE_TEST_SUITE_P(UpdatePass, FailureTable, ::testing::ValuesIn(kFailureRows),
                         [](const auto& info) { return info.param.name; });

// The installer that the tests' servers offer: it leaves a mark when it runs.
std::string InstallerScript(const std::string& marker) {
    return "#!/bin/sh\necho ran > '" + marker + "'\nexit 0\n";
}

ServerScript ServeFile(const std::string& bytes) {
    return {Send("YES\n" + std::to_string(bytes.size()) + "\n" + bytes)};
}

// True when the file at `path` appears within 20 s.
bool Appears(const std::string& path) {
    for (int tries = 0; tries < 2000; ++tries) {
        if (std::filesystem::exists(path)) return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

// What the file conversation's server does in an interruption row.
enum class Served {
    kNothing,        // no file conversation is expected
    kStall,          // silent after the request
    kPartThenStall,  // announces 10 bytes, sends 4, falls silent
    kInstaller,      // a signed installer that the pass would start
};

// The user stops the run at one moment; whatever was under way, nothing more happens.
struct InterruptionRow {
    std::string name{};
    std::vector<ServerScript> message_and_build{};
    Served file = Served::kNothing;
    // The event at which the user interrupts (see PassRig::InterruptAt); none: the user cancels
    // the save chooser instead.
    std::optional<std::string> at{};
    std::chrono::milliseconds delay{0};
    bool choose_a_file = true;
    // Conversations and launches begun: none after the stop.
    int work_begun = 0;
    Lines transcript{};
    // The saved file's bytes at the end; none: no file; "<installer>": the served installer.
    std::optional<std::string> saved{};
};

void PrintTo(const InterruptionRow& row, std::ostream* out) {
    *out << row.name;
}

const std::string kServedInstaller = "<installer>";
const Lines kDownloaded = Plus(kOffered, {"File downloaded succesfully", kConfirm, kInterrupted});

const std::vector<InterruptionRow> kInterruptionRows = {
    {.name = "BeforeTheRun",
     .message_and_build = {kNoMessage, kNewerBuild},
     .at = "",
     .work_begun = 0,
     .transcript = {C, kInterrupted}},
    {.name = "AtTheFirstLine",
     .message_and_build = {kNoMessage, kNewerBuild},
     .at = C,
     .work_begun = 0,
     .transcript = {C, kInterrupted}},
    {.name = "WhileTheMessageIsRead",
     .message_and_build = {{Send("YES\nHel"), Pause(1min)}},
     .at = C,
     .delay = 300ms,
     .work_begun = 1,
     .transcript = {C, kInterrupted}},
    {.name = "WhileTheMessageIsShown",
     .message_and_build = {{Send("YES\nHello\n\n")}, kNewerBuild},
     .at = "? message",
     .work_begun = 1,
     .transcript = {C, "Message read", "? message Hello\r", kInterrupted}},
    {.name = "WhileTheBuildIsAsked",
     .message_and_build = {kNoMessage, kStall},
     .at = "Message was empty",
     .delay = 300ms,
     .work_begun = 2,
     .transcript = {C, "Message was empty", kInterrupted}},
    {.name = "AtTheBuildsAnswer",
     .message_and_build = {kNoMessage, kNewerBuild},
     .at = "There is update available",
     .work_begun = 2,
     .transcript = {C, "Message was empty", "There is update available", kInterrupted}},
    {.name = "SaveChooserCancelled",
     .message_and_build = {kNoMessage, kNewerBuild},
     .choose_a_file = false,
     .work_begun = 2,
     .transcript = Plus(kOffered, {kInterrupted})},
    {.name = "AtTheSaveChooserWithAFileChosen",
     .message_and_build = {kNoMessage, kNewerBuild},
     .at = "? save",
     .work_begun = 2,
     .transcript = Plus(kOffered, {kInterrupted})},
    {.name = "WhileTheSizeIsAwaited",
     .message_and_build = {kNoMessage, kNewerBuild},
     .file = Served::kStall,
     .at = "? save",
     .delay = 300ms,
     .work_begun = 3,
     .transcript = Plus(kOffered, {kInterrupted})},
    // What arrived stays in the file.
    {.name = "DuringTheDownload",
     .message_and_build = {kNoMessage, kNewerBuild},
     .file = Served::kPartThenStall,
     .at = "progress 4",
     .work_begun = 3,
     .transcript = Plus(kOffered, {kInterrupted}),
     .saved = "abcd"},
    // Answered Yes, but the run was stopped while the question was open.
    {.name = "AtTheLaunchQuestion",
     .message_and_build = {kNoMessage, kNewerBuild},
     .file = Served::kInstaller,
     .at = "? confirm",
     .work_begun = 3,
     .transcript = kDownloaded,
     .saved = kServedInstaller},
    {.name = "AsThePrivateCopyIsMade",
     .message_and_build = {kNoMessage, kNewerBuild},
     .file = Served::kInstaller,
     .at = "launch",
     .work_begun = 4,
     .transcript = kDownloaded,
     .saved = kServedInstaller},
    {.name = "DuringTheSignatureCheck",
     .message_and_build = {kNoMessage, kNewerBuild},
     .file = Served::kInstaller,
     .at = "check",
     .work_begun = 4,
     .transcript = kDownloaded,
     .saved = kServedInstaller},
};

class InterruptionTable : public ::testing::TestWithParam<InterruptionRow> {
protected:
    TestPublisher publisher_;
};

TEST_P(InterruptionTable, StopsAtOnceAndStartsNothing) {
    const InterruptionRow& row = GetParam();
    testing_support::TempFolder outside;
    const std::string marker = outside.Child("installer ran");
    const std::string installer =
        SignedInstallerBytes(InstallerScript(marker), publisher_.keys, kOwnBuild + 1);
    std::vector<ServerScript> scripts = row.message_and_build;
    switch (row.file) {
        case Served::kNothing:
            break;
        case Served::kStall:
            scripts.push_back(kStall);
            break;
        case Served::kPartThenStall:
            scripts.push_back({Send("YES\n10\nabcd"), Pause(1min)});
            break;
        case Served::kInstaller:
            scripts.push_back(ServeFile(installer));
            break;
    }
    ScriptServer server(scripts);
    PassRig rig(server.port());
    rig.setup.trusted_keys = publisher_.TrustedKeys();
    const std::string destination = rig.folder.Child("saved installer");
    if (row.choose_a_file) rig.view.save_answers.push_back(destination);
    rig.view.confirm_answer = true;
    if (row.at) rig.InterruptAt(*row.at, row.delay);

    EXPECT_EQ(rig.Run(), UpdateRunEnd::kInterrupted);

    EXPECT_EQ(rig.view.transcript, rig.Expand(row.transcript));
    // Every view call came on the view's thread.
    EXPECT_EQ(rig.view.calls_off_view_thread, 0);
    EXPECT_EQ(rig.view.caption, "Interrupted");
    EXPECT_EQ(rig.seam.WorkBegun(), row.work_begun);
    // At once: no wait for the stalled server's time-out.
    EXPECT_LT(rig.run_time, 5s);
    EXPECT_EQ(std::count(rig.launcher->results.begin(), rig.launcher->results.end(),
                         LaunchResult::kStarted),
              0);
    EXPECT_FALSE(std::filesystem::exists(marker));
    EXPECT_EQ(ReadWholeFile(destination),
              row.saved == kServedInstaller ? std::optional<std::string>(installer) : row.saved);
}

INSTANTIATE_TEST_SUITE_P(UpdatePass, InterruptionTable, ::testing::ValuesIn(kInterruptionRows),
                         [](const auto& info) { return info.param.name; });

// The installer that was downloaded, as the launch finds it.
enum class Installer {
    kSigned,          // signed by a trusted key as a newer build
    kUntrustedKey,    // signed by a key this build does not trust
    kOlderBuild,      // signed as this very build
    kTampered,        // one byte changed after signing
    kNotAProgram,     // signed, but nothing the system can run
    kSwappedForLink,  // replaced by a symbolic link while the launch question was open
};

struct LaunchRow {
    std::string name{};
    Installer installer{};
    // The line that says why nothing was started; none: it was started.
    std::optional<std::string> refusal{};
};

void PrintTo(const LaunchRow& row, std::ostream* out) {
    *out << row.name;
}

const std::vector<LaunchRow> kLaunchRows = {
    {"ValidSignature", Installer::kSigned, std::nullopt},
    {"UntrustedKey", Installer::kUntrustedKey, LaunchRefusedLine(SignatureCheck::kUnknownKey)},
    {"OlderBuild", Installer::kOlderBuild, LaunchRefusedLine(SignatureCheck::kNotNewer)},
    {"Tampered", Installer::kTampered, LaunchRefusedLine(SignatureCheck::kBadSignature)},
    {"NotAProgram", Installer::kNotAProgram, std::string(kLaunchFailedLine)},
    {"SwappedForALink", Installer::kSwappedForLink, std::string(kLaunchCopyFailedLine)},
};

class LaunchTable : public ::testing::TestWithParam<LaunchRow> {
protected:
    TestPublisher publisher_;
};

TEST_P(LaunchTable, OnlyAValidSignatureStartsTheInstaller) {
    const LaunchRow& row = GetParam();
    testing_support::TempFolder outside;
    const std::string marker = outside.Child("installer ran");
    const std::string script = InstallerScript(marker);
    std::string installer;
    switch (row.installer) {
        case Installer::kSigned:
        case Installer::kSwappedForLink:
            installer = SignedInstallerBytes(script, publisher_.keys, kOwnBuild + 1);
            break;
        case Installer::kUntrustedKey:
            installer = SignedInstallerBytes(script, TestPublisher().keys, kOwnBuild + 1);
            break;
        case Installer::kOlderBuild:
            installer = SignedInstallerBytes(script, publisher_.keys, kOwnBuild);
            break;
        case Installer::kTampered:
            installer = SignedInstallerBytes(script, publisher_.keys, kOwnBuild + 1);
            installer[12] ^= 0x01;
            break;
        case Installer::kNotAProgram:
            installer = SignedInstallerBytes("not a program\n", publisher_.keys, kOwnBuild + 1);
            break;
    }
    ScriptServer server({kNoMessage, kNewerBuild, ServeFile(installer)});
    PassRig rig(server.port());
    rig.setup.trusted_keys = publisher_.TrustedKeys();
    const std::string destination = rig.folder.Child("saved installer");
    rig.view.save_answers.push_back(destination);
    rig.view.confirm_answer = true;
    if (row.installer == Installer::kSwappedForLink) {
        const std::string elsewhere =
            outside.WriteFile("elsewhere", SignedInstallerBytes(script, publisher_.keys, 99));
        const auto interrupt_hook = rig.view.on_event;
        // `elsewhere` by value: the hook outlives this block.
        rig.view.on_event = [&, interrupt_hook, elsewhere](const std::string& event) {
            interrupt_hook(event);
            if (!event.starts_with("? confirm")) return;
            std::filesystem::remove(destination);
            std::filesystem::create_symlink(elsewhere, destination);
        };
    }

    const UpdateRunEnd end = rig.Run();

    Lines expected = Plus(kOffered, {"File downloaded succesfully", kConfirm});
    if (row.refusal) expected.push_back(*row.refusal);
    EXPECT_EQ(rig.view.transcript, rig.Expand(expected));
    // Every view call came on the view's thread.
    EXPECT_EQ(rig.view.calls_off_view_thread, 0);
    EXPECT_EQ(rig.view.caption, "Update Downloaded");
    EXPECT_EQ(rig.view.value, 100);
    ASSERT_EQ(rig.launcher->results.size(), 1u);
    if (row.refusal) {
        EXPECT_EQ(end, UpdateRunEnd::kFinished);
        EXPECT_NE(rig.launcher->results.front(), LaunchResult::kStarted);
        EXPECT_FALSE(std::filesystem::exists(marker));
    } else {
        EXPECT_EQ(end, UpdateRunEnd::kInstallerStarted);
        EXPECT_EQ(rig.launcher->results.front(), LaunchResult::kStarted);
        // The installer runs on its own; the pass does not wait for it.
        EXPECT_TRUE(Appears(marker));
    }
}

INSTANTIATE_TEST_SUITE_P(UpdatePass, LaunchTable, ::testing::ValuesIn(kLaunchRows),
                         [](const auto& info) { return info.param.name; });

// Each run has its own log and bar: an interruption ends with its run, and a download's range
// with the next run's start.
TEST(UpdatePassRuns, EachRunStartsAfresh) {
    ScriptServer server({{Send("YES\nHello\n\n")},
                         kNoMessage,
                         kNewerBuild,
                         {Send("YES\n5\nabcde")},
                         kNoMessage,
                         kSameBuild});
    PassRig rig(server.port());
    rig.view.save_answers.push_back(rig.folder.Child("installer"));
    rig.InterruptAt("? message");

    EXPECT_EQ(rig.Run(), UpdateRunEnd::kInterrupted);
    EXPECT_EQ(rig.view.transcript,
              rig.Expand({C, "Message read", "? message Hello\r", kInterrupted}));

    EXPECT_EQ(rig.Run(), UpdateRunEnd::kFinished);
    EXPECT_EQ(rig.view.transcript,
              rig.Expand(Plus(kOffered, {"File downloaded succesfully", kConfirm})));
    EXPECT_EQ(rig.view.maximum, 5);

    const auto third_run = static_cast<std::ptrdiff_t>(rig.view.events.size());
    EXPECT_EQ(rig.Run(), UpdateRunEnd::kFinished);
    const Lines opening(rig.view.events.begin() + third_run,
                        rig.view.events.begin() + third_run + 3);
    EXPECT_EQ(opening, (Lines{"clear", "range 100", "progress 0"}));
    EXPECT_EQ(rig.view.transcript, rig.Expand({C, "Message was empty", "No update available"}));
    EXPECT_EQ((Bar{rig.view.maximum, rig.view.value}), (Bar{100, 100}));
    EXPECT_EQ(rig.view.caption, "No Update Available");
    // The interrupted run asked for no build: the next connection was the next run's.
    EXPECT_NE(server.Received(1).find("GETMESSAGE"), std::string::npos);
    EXPECT_NE(server.Received(5).find("GETBUILD"), std::string::npos);
    // Every view call came on the view's thread.
    EXPECT_EQ(rig.view.calls_off_view_thread, 0);
}

// A step that fails in a way no outcome covers ends the run with a line that says what; it is
// neither an interruption nor a finished run.
struct FailureThrown {
    std::string name{};
    std::function<void()> fail;
    std::string line{};
};

void PrintTo(const FailureThrown& row, std::ostream* out) {
    *out << row.name;
}

class UnexpectedFailures : public ::testing::TestWithParam<FailureThrown> {};

TEST_P(UnexpectedFailures, EndTheRunWithTheirLine) {
    ScriptServer server({kNoMessage, kNewerBuild});
    PassRig rig(server.port());
    rig.view.on_event = [&](const std::string& event) {
        if (event.starts_with("? save")) GetParam().fail();
    };

    EXPECT_EQ(rig.Run(), UpdateRunEnd::kUnexpectedFailure);

    EXPECT_EQ(rig.view.transcript, rig.Expand(Plus(kOffered, {GetParam().line})));
    // Every view call came on the view's thread.
    EXPECT_EQ(rig.view.calls_off_view_thread, 0);
    EXPECT_EQ(rig.view.value, 0);
}

INSTANTIATE_TEST_SUITE_P(
    UpdatePass, UnexpectedFailures,
    ::testing::Values(FailureThrown{"StandardException",
                                    [] { throw std::runtime_error("chooser broke"); },
                                    "Unexpected failure: chooser broke"},
                      FailureThrown{"AnythingElse", [] { throw 7; }, "Unexpected failure"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace vellumark::update
