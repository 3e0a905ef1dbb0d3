// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/pass/update_pass.h"

#include <exception>
#include <utility>

#include "core/path_parts.h"
#include "update/client/file_destination.h"
#include "update/presentation/update_wording.h"
#include "update/protocol/update_protocol.h"
#include "update/signature/installer_signature.h"

namespace vellumark::update {
namespace {

// The client's settings, with the pass's cancel signal in them.
UpdateClientSettings WithCancel(UpdateClientSettings settings, const CancelSignal& cancel) {
    // The settings came in by value, so the pointer goes into the client's copy and setup_ stays
    // as given. Any cancel signal the caller had put there is replaced.
    settings.cancel = &cancel;
    return settings;
}

}  // namespace

std::string_view ToText(UpdateRunEnd end) {
    switch (end) {
        case UpdateRunEnd::kFinished:
            return "finished";
        case UpdateRunEnd::kInterrupted:
            return "interrupted";
        case UpdateRunEnd::kInstallerStarted:
            return "installer started";
        case UpdateRunEnd::kUnexpectedFailure:
            return "unexpected failure";
    }
    // Reached only by a value outside the enumerators. Without a default case, a compiler can
    // still warn when a new one is left out.
    return "unknown";
}

// Members are initialised in the order the class declares them, so setup_ and cancel_ must stay
// declared before client_, which reads one and keeps the address of the other. Copying is deleted,
// which keeps that address right.
UpdatePass::UpdatePass(UpdateView& view, const WorkSeam& seam, UpdatePassSetup setup)
    : view_(view),
      seam_(seam),
      setup_(std::move(setup)),
      client_(WithCancel(setup_.client, cancel_)) {}

void UpdatePass::Interrupt() {
    // The flag goes up before the signal: a conversation that the signal breaks off ends in an
    // error outcome, and its report step must already see the flag to keep that error off the
    // view.
    interrupted_ = true;
    cancel_.Trigger();
}

UpdateRunEnd UpdatePass::Run(const UpdateRunInputs& inputs) {
    // This value stands when Steps throws before it can assign its own.
    UpdateRunEnd end = UpdateRunEnd::kUnexpectedFailure;
    try {
        end = Steps(inputs);
    } catch (const std::exception& failure) {
        view_.AddLogLine(UnexpectedFailureLine(failure.what()));
    } catch (...) {
        view_.AddLogLine(UnexpectedFailureLine());
    }
    // No conversation runs now: the next run starts afresh.
    cancel_.Reset();
    // Cleared at the end of a run and not at its start, so that an Interrupt made between two runs
    // is still there for the next one to find.
    interrupted_ = false;
    return end;
}

UpdateRunEnd UpdatePass::Steps(const UpdateRunInputs& inputs) {
    view_.ClearLog();
    // An earlier download set the range to its size; the run's values are percentages again.
    view_.SetProgressRange(100);
    view_.SetProgress(0);
    view_.AddLogLine(CheckingLine(setup_.host, setup_.client.port));

    // The message's outcome is not passed on: a failed message conversation does not keep the
    // build check from running.
    if (!Interrupted()) FetchMessage();
    const bool update_available = !Interrupted() && FetchBuild();

    bool save_cancelled = false;
    bool started = false;
    if (update_available && !Interrupted()) {
        view_.AddLogLine(DownloadingInstallerLine());
        const std::string destination =
            view_.ChooseSaveFile(JoinFolderAndName(inputs.save_folder, kInstallerName));
        save_cancelled = destination.empty();
        // The chooser may stay open for long, so a stop is looked for again before any connection
        // is made. A second look follows the download, because the user may interrupt while being
        // asked about the launch.
        if (!save_cancelled && !Interrupted() &&
            DownloadInstaller(destination, inputs.decimal_point) && !Interrupted()) {
            started = LaunchInstaller(destination);
        }
    }

    // A started installer has passed its check: the run is over whatever came after it.
    if (!started && (save_cancelled || Interrupted())) {
        // The bar stays where the run stood.
        view_.AddLogLine(std::string(kInterruptedWords.log_line));
        view_.SetCaption(std::string(kInterruptedWords.caption));
        return UpdateRunEnd::kInterrupted;
    }
    view_.SetProgress(100);
    // A failed download, a declined launch and a refused installer all count as kFinished too; the
    // log tells them apart.
    return started ? UpdateRunEnd::kInstallerStarted : UpdateRunEnd::kFinished;
}

void UpdatePass::FetchMessage() {
    seam_.RunOffThread([&] {
        client_.FetchMessage(setup_.host, setup_.own_file_name,
                             [&](MessageOutcome outcome, const std::string& message) {
                                 seam_.OnViewThread([&] { ReportMessage(outcome, message); });
                             });
    });
}

bool UpdatePass::FetchBuild() {
    bool update_available = false;
    // The lambdas write to a local by reference and the result is read right after, so this relies
    // on RunOffThread and OnViewThread returning only once their work is done.
    seam_.RunOffThread([&] {
        client_.FetchBuild(setup_.host, setup_.own_file_name, setup_.own_build,
                           [&](BuildOutcome outcome) {
                               seam_.OnViewThread([&] { update_available = ReportBuild(outcome); });
                           });
    });
    return update_available;
}

bool UpdatePass::DownloadInstaller(const std::string& destination,
                                   const std::string& decimal_point) {
    bool launch_requested = false;
    // Set by the prepare step and read by the progress step. Both touch it on the view's thread,
    // and prepare comes first, so it needs no lock.
    std::int64_t announced = 0;
    seam_.RunOffThread([&] {
        client_.FetchFile(
            setup_.host,
            [&](std::int32_t announced_size) {
                std::unique_ptr<Destination> file;
                seam_.OnViewThread([&] {
                    announced = announced_size;
                    file = PrepareDestination(destination, announced_size, decimal_point);
                });
                return file;
            },
            [&](std::int64_t written) {
                seam_.OnViewThread([&] { ShowProgress(written, announced, decimal_point); });
            },
            [&](FileOutcome outcome) {
                seam_.OnViewThread([&] { launch_requested = ReportDownload(outcome); });
            });
    });
    // The wish to launch is only carried out of the conversation: the report step runs while the
    // destination is still open, and the installer may be copied only after FetchFile has closed
    // it.
    return launch_requested;
}

bool UpdatePass::LaunchInstaller(const std::string& path) {
    SignatureCheck check = SignatureCheck::kValid;
    LaunchResult result = LaunchResult::kRefused;
    // Copying and hashing a large installer takes a moment: off the view's thread too. What is
    // checked is the private copy, and the copy is what starts; a stop before the check has
    // ended refuses it.
    seam_.RunOffThread([&] {
        result = setup_.launcher->StartChecked(path, [&](const std::string& copy) {
            // A stop that came during the copying spares the verification; the second look below
            // catches one that came while it ran.
            if (Interrupted()) return false;
            check = VerifyInstaller(copy, setup_.trusted_keys, setup_.own_build);
            return check == SignatureCheck::kValid && !Interrupted();
        });
    });
    // Tested before the interruption, since a stop that arrives after the check cannot call back a
    // process already started.
    if (result == LaunchResult::kStarted) return true;
    // The end of the run says why nothing started.
    if (Interrupted()) return false;
    switch (result) {
        case LaunchResult::kStarted:
            break;
        case LaunchResult::kRefused:
            // When the check above refuses without a stop, `check` holds something other than
            // kValid. A refusal caused by a stop has already returned, because the flag stays up
            // until Run ends.
            view_.AddLogLine(LaunchRefusedLine(check));
            break;
        case LaunchResult::kCannotCopy:
            view_.AddLogLine(std::string(kLaunchCopyFailedLine));
            break;
        case LaunchResult::kCannotStart:
            view_.AddLogLine(std::string(kLaunchFailedLine));
            break;
    }
    return false;
}

void UpdatePass::ReportMessage(MessageOutcome outcome, const std::string& message) {
    // A stop ends the conversation as an error, which would otherwise be logged as if the server
    // had failed.
    if (Interrupted()) return;
    const OutcomeWords words = WordsFor(outcome);
    if (!words.log_line.empty()) view_.AddLogLine(std::string(words.log_line));
    // The conversation stays open until the user has read it.
    if (outcome == MessageOutcome::kMessage) view_.ShowMessage(message);
}

bool UpdatePass::ReportBuild(BuildOutcome outcome) {
    if (Interrupted()) return false;
    const OutcomeWords words = WordsFor(outcome);
    view_.AddLogLine(std::string(words.log_line));
    if (!words.caption.empty()) view_.SetCaption(std::string(words.caption));
    return outcome == BuildOutcome::kUpdateAvailable;
}

std::unique_ptr<Destination> UpdatePass::PrepareDestination(const std::string& destination,
                                                            std::int32_t announced_size,
                                                            const std::string& decimal_point) {
    // Comes before the removal, so an interrupted run leaves the user's earlier file alone. The
    // null result ends the conversation as a transfer error, which ReportDownload then keeps quiet
    // about.
    if (Interrupted()) return nullptr;
    if (setup_.launcher->RemoveExisting(destination)) {
        view_.AddLogLine(std::string(kExistingFileDeleted));
    }
    // Still a percentage: the range is 100 until the destination exists. After that it is the
    // announced size, so with 5,000,000 bytes announced, 2,500,000 written is half the bar. If
    // creation fails, the scale stays at 100.
    view_.SetProgress(10);
    view_.SetCaption(DownloadingCaption(announced_size, decimal_point));
    std::unique_ptr<Destination> file = FileDestination::Create(destination);
    if (file) view_.SetProgressRange(announced_size);
    return file;
}

void UpdatePass::ShowProgress(std::int64_t written, std::int64_t total,
                              const std::string& decimal_point) {
    if (Interrupted()) return;
    view_.SetCaption(ProgressCaption(written, total, decimal_point));
    view_.SetProgress(written);
}

bool UpdatePass::ReportDownload(FileOutcome outcome) {
    if (Interrupted()) return false;
    const OutcomeWords words = WordsFor(outcome);
    view_.AddLogLine(std::string(words.log_line));
    view_.SetCaption(std::string(words.caption));
    // The question is put only after a complete download; a size mismatch or transfer error
    // returns false without asking.
    return outcome == FileOutcome::kDownloaded && view_.Confirm(std::string(kLaunchQuestion));
}

}  // namespace vellumark::update
