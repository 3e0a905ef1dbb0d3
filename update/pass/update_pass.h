// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One update run, in the order the user follows it: the server's message, the build check and,
// when the server has a newer build, the download to a file the user chooses and the offer to
// start it, which starts it only when its signature holds. Each conversation runs off the view's
// thread; its steps come back to the view's thread, so the view sees them in the order of the run.
//
// A run stops at once when interrupted, at whatever step it is: the conversation under way is
// closed, what the server still says is not shown, nothing is downloaded or started from then
// on, and the log says "Updating interrupted". A cancelled save chooser ends the run the same way.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/work_seam.h"
#include "update/client/cancel_signal.h"
#include "update/client/destination.h"
#include "update/client/update_client.h"
#include "update/launch/installer_launcher.h"
#include "update/pass/update_view.h"
#include "update/protocol/fetch_outcomes.h"

namespace vellumark::update {

// How a run ended.
enum class UpdateRunEnd {
    kFinished,           // every step that applied ran; the log and caption say how it went
    kInterrupted,        // stopped by the user; nothing was started
    kInstallerStarted,   // a checked installer runs on its own: the program should end
    kUnexpectedFailure,  // a step failed in a way no outcome covers; the log says what
};

// For diagnostics: "finished", "interrupted", ...
std::string_view ToText(UpdateRunEnd end);

// What every run of a pass uses.
struct UpdatePassSetup {
    // Port, waits and how connections are made; the pass puts its own cancel signal in.
    UpdateClientSettings client;
    // The update server.
    std::string host;
    // The program's executable file name, by which the server knows who asks.
    std::string own_file_name;
    // The build of this program: only a newer one is downloaded and started.
    std::int32_t own_build = 0;
    // Publisher keys whose signed installers may be started.
    std::vector<std::string> trusted_keys;
    // Removes an older download and starts a checked installer; never null.
    std::shared_ptr<const InstallerLauncher> launcher = std::make_shared<InstallerLauncher>();
};

// What the view's side knows at the start of each run.
struct UpdateRunInputs {
    // Where the save chooser starts.
    std::string save_folder;
    // The user's decimal separator, for sizes in captions.
    std::string decimal_point = ".";
};

class UpdatePass {
public:
    // `view` and `seam` must outlive the pass.
    UpdatePass(UpdateView& view, const WorkSeam& seam, UpdatePassSetup setup);
    UpdatePass(const UpdatePass&) = delete;
    UpdatePass& operator=(const UpdatePass&) = delete;

    // Runs one update from its first log line to its last, on the view's thread; returns once
    // it has ended. Throws only when the view fails while saying that a step failed.
    UpdateRunEnd Run(const UpdateRunInputs& inputs);

    // Stops the run under way at once; safe from any thread. One made between runs stops the
    // next run before its first conversation (a view may ask for a run and be closed before it
    // begins).
    void Interrupt();

private:
    UpdateRunEnd Steps(const UpdateRunInputs& inputs);
    bool Interrupted() const { return interrupted_.load(); }

    // The conversations, each run off the view's thread.
    void FetchMessage();
    // True when the server has a newer build.
    bool FetchBuild();
    // Downloads the installer to `destination`; true when the user then asks to start it.
    bool DownloadInstaller(const std::string& destination, const std::string& decimal_point);
    // Starts the installer at `path` when its signature holds; else says why it was not
    // started. True when it was started.
    bool LaunchInstaller(const std::string& path);

    // Their steps, each run on the view's thread.
    void ReportMessage(MessageOutcome outcome, const std::string& message);
    bool ReportBuild(BuildOutcome outcome);
    std::unique_ptr<Destination> PrepareDestination(const std::string& destination,
                                                    std::int32_t announced_size,
                                                    const std::string& decimal_point);
    void ShowProgress(std::int64_t written, std::int64_t total, const std::string& decimal_point);
    bool ReportDownload(FileOutcome outcome);

    UpdateView& view_;
    const WorkSeam& seam_;
    const UpdatePassSetup setup_;
    // Triggered by Interrupt; the client's waits watch it.
    CancelSignal cancel_;
    const UpdateClient client_;
    // Set by Interrupt; cleared when a run ends.
    std::atomic<bool> interrupted_{false};
};

}  // namespace vellumark::update
