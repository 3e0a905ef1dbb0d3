// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The update dialog. Design names and their roles:
//   Label1            "Progress:" heading
//   API_listbox1      the activity log, newest line first, each line stamped with the time
//   API_grbutton4     "Close" (its click handler is API_grbutton1Click)
//   API_progressbar1  how far the run got; its caption says how it ended
// Every showing runs one update pass (RunUpdate) as soon as the dialog becomes active: the
// server's message, the build check and, when the server has a newer build, the download to a
// file the user chooses and the offer to start it. Each conversation with the server runs on a
// worker thread while this window keeps painting and moving; the log lines, captions and boxes
// still come in the order of the pass, each conversation's steps handed back to this thread.
// Close, Escape or the close box during a run stop it at once; a started installer ends the
// showing by itself, and with it the program.

#include <QDialog>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/worker_thread_runner.h"
#include "core/build_settings.h"
#include "update/client/cancel_signal.h"
#include "update/client/update_client.h"
#include "update/launch/installer_launcher.h"
#include "update/protocol/fetch_outcomes.h"
#include "update/signature/installer_signature.h"

class QLabel;
class QTime;

namespace vellumark {

class CaptionProgressBar;
class GradientButton;
class LogListBox;
class UpdatePrompts;

// What the dialog needs from outside. The defaults are the program's own.
struct UpdateDialogSetup {
    // Port, read time-out and how connections are made.
    update::UpdateClientSettings client;
    // The update server, when nothing else has been set.
    std::string default_host{build::kUpdateHost};
    // Publisher keys whose signed installers may be started.
    std::vector<std::string> trusted_keys = update::BuiltInTrustedKeys();
    // Removes an older download and starts a checked installer.
    std::shared_ptr<const update::InstallerLauncher> launcher =
        std::make_shared<update::InstallerLauncher>();
};

class Tf_update : public QDialog {
    Q_OBJECT

public:
    // The dialog, hidden. `prompts` must outlive it.
    explicit Tf_update(UpdatePrompts& prompts, UpdateDialogSetup setup, QWidget* parent = nullptr);
    ~Tf_update() override;

    // A caption to show instead of "Vellumark Script Update" from the next activation on; empty
    // text brings the default back.
    void SetDialogCaption(std::string caption) { DialogCaption = std::move(caption); }

    // A byte count for the user: "1.50 KB", with the user's decimal separator and no thousands
    // separator, from 1024 bytes on (KB, MB, GB); "1023 Byte(s)" below, negative counts included.
    static std::string FormatByteSize(std::int64_t size);
    // `time` in the user's long time format (hours, minutes and seconds, 12- or 24-hour as the
    // user's settings say), without a time zone.
    static std::string LongTimeText(const QTime& time);

    // During a run: stops it (its conversation is closed at once, the log says "Updating
    // interrupted") and the dialog stays open; afterwards it closes the dialog.
    void done(int result) override;
    // Stops the run under way, if any, as Close does; the dialog stays open.
    void InterruptRun();

signals:
    // The update pass of the current showing has ended; the dialog stays open.
    void RunFinished();
    // An installer was started: the program should end. Sent once the showing that started it is
    // over, which the dialog ends by itself.
    void ApplicationEndRequested();

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildControls();

    void FormCreate();
    void FormShow();
    void FormActivate();
    void FormClose(QCloseEvent* event);
    void API_grbutton1Click();

    void RunUpdate();
    // The steps of RunUpdate, each run on this thread.
    void ReportMessage(update::MessageOutcome outcome, const std::string& message);
    // True when the server has a newer build.
    bool ReportBuild(update::BuildOutcome outcome);
    // Downloads the installer to `destination`; true when the user then asks to start it.
    bool DownloadInstaller(const std::string& host, const std::string& destination);
    std::unique_ptr<update::Destination> PrepareDestination(const std::string& destination,
                                                            std::int32_t announced_size);
    // True when the user asks to start the downloaded installer.
    bool ReportDownload(update::FileOutcome outcome);
    // Starts the installer at `path` when its signature holds; else says why it was not started.
    void LaunchInstaller(const std::string& path);

    void AddLog(const std::string& text);
    void DownloadProgress(std::int64_t total);
    void SetCaption(const std::string& caption);
    // Where the save chooser starts.
    std::string InstallerFolder() const;

    UpdatePrompts& prompts_;
    const UpdateDialogSetup setup_;
    // Triggered by Close during a run; the client's waits watch it.
    update::CancelSignal cancel_;
    const update::UpdateClient client_;
    const WorkerThreadRunner worker_;

    QLabel* Label1 = nullptr;
    LogListBox* API_listbox1 = nullptr;
    GradientButton* API_grbutton4 = nullptr;
    CaptionProgressBar* API_progressbar1 = nullptr;

    // False whenever the dialog is shown; true once this showing's run has begun.
    bool Started = false;
    // The build of this program: the fourth number of its version.
    std::int32_t CurrentBuild = 0;
    // The folder of this program's executable.
    std::string ProgramFolder;
    // The file name of this program's executable, by which the server knows who asks.
    std::string own_file_name_;
    // The update server; empty until the first run fills in the default.
    std::string UpdateHost;
    // Replaces the default window caption when not empty.
    std::string DialogCaption;

    // True from the activation that starts a run until the run has ended.
    bool running_ = false;
    // The user stopped the run under way; what the server still says is not shown.
    bool interrupted_ = false;
    // An installer was started; the program ends when this showing is over.
    bool end_requested_ = false;
};

}  // namespace vellumark
