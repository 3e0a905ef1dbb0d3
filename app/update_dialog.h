// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The update dialog. Design names (the controls' object names) and their roles:
//   Label1            heading_        "Progress:"
//   API_listbox1      log_            the activity log, newest line first, each line stamped
//                                     with the time
//   API_grbutton4     close_button_   "Close" (its click handler is API_grbutton1Click)
//   API_progressbar1  progress_bar_   how far the run got; its caption says how it ended
// Every showing runs one update pass (update::UpdatePass) as soon as the dialog becomes active.
// The pass holds the run's rules; the dialog draws what the pass shows, asks what it asks and
// forwards Close, Escape and the close box during a run to UpdatePass::Interrupt. A started
// installer ends the showing by itself, and with it the program.

#include <QDialog>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/worker_thread_runner.h"
#include "core/build_settings.h"
#include "update/client/update_client.h"
#include "update/launch/installer_launcher.h"
#include "update/pass/update_pass.h"
#include "update/pass/update_view.h"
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
    // The update server.
    std::string default_host{build::kUpdateHost};
    // Publisher keys whose signed installers may be started.
    std::vector<std::string> trusted_keys = update::BuiltInTrustedKeys();
    // Removes an older download and starts a checked installer.
    std::shared_ptr<const update::InstallerLauncher> launcher =
        std::make_shared<update::InstallerLauncher>();
};

class Tf_update : public QDialog, private update::UpdateView {
    Q_OBJECT

public:
    // The dialog, hidden. `prompts` must outlive it.
    explicit Tf_update(UpdatePrompts& prompts, const UpdateDialogSetup& setup,
                       QWidget* parent = nullptr);
    ~Tf_update() override;

    // A caption to show instead of "Vellumark Script Update" from the next activation on; empty
    // text brings the default back.
    void SetDialogCaption(std::string caption) { dialog_caption_ = std::move(caption); }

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

    void FormShow();
    void FormActivate();
    void FormClose(QCloseEvent* event);
    void API_grbutton1Click();

    // One run of the pass, from the event loop.
    void RunPass();
    // Where the save chooser starts.
    std::string InstallerFolder() const;

    // update::UpdateView, drawn into the controls and asked through the prompts.
    void AddLogLine(const std::string& text) override;
    void ClearLog() override;
    void SetCaption(const std::string& caption) override;
    void SetProgressRange(std::int64_t maximum) override;
    void SetProgress(std::int64_t value) override;
    std::string ChooseSaveFile(const std::string& preset_path) override;
    bool Confirm(const std::string& question) override;
    void ShowMessage(const std::string& text) override;

    UpdatePrompts& prompts_;
    // The folder of this program's executable.
    const std::string program_folder_;
    const WorkerThreadRunner worker_;
    update::UpdatePass pass_;

    QLabel* heading_ = nullptr;
    LogListBox* log_ = nullptr;
    GradientButton* close_button_ = nullptr;
    CaptionProgressBar* progress_bar_ = nullptr;

    // Replaces the default window caption when not empty.
    std::string dialog_caption_;
    // False whenever the dialog is shown; true once this showing's run has been asked for.
    bool started_ = false;
    // True from the activation that starts a run until the run has ended.
    bool running_ = false;
    // An installer was started; the program ends when this showing is over.
    bool end_requested_ = false;
};

}  // namespace vellumark
