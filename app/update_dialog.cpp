// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/update_dialog.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QLocale>
#include <QShowEvent>
#include <QStandardPaths>
#include <QTime>

#include <exception>

#include "app/update_prompts.h"
#include "controls/caption_progress_bar.h"
#include "controls/gradient_button.h"
#include "controls/log_list_box.h"
#include "controls/window_font.h"
#include "core/path_parts.h"
#include "core/program_locations.h"
#include "update/client/file_destination.h"
#include "update/presentation/byte_size_text.h"
#include "update/presentation/long_time_text.h"
#include "update/presentation/update_wording.h"

namespace vellumark {
namespace {

using update::BuildOutcome;
using update::FileOutcome;
using update::MessageOutcome;

constexpr int kClientWidth = 380;
constexpr int kClientHeight = 187;

static_assert(build::kVersionBuild >= 0 && build::kVersionBuild <= 65535,
              "the build number is the fourth number of the version, 0 to 65535");

std::string PathOf(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

std::string DecimalPoint() {
    return QLocale().decimalPoint().toStdString();
}

// The client's settings, with the dialog's cancel signal in them.
update::UpdateClientSettings WithCancel(update::UpdateClientSettings settings,
                                        const update::CancelSignal& cancel) {
    settings.cancel = &cancel;
    return settings;
}

}  // namespace

Tf_update::Tf_update(UpdatePrompts& prompts, UpdateDialogSetup setup, QWidget* parent)
    : QDialog(parent),
      prompts_(prompts),
      setup_(std::move(setup)),
      client_(WithCancel(setup_.client, cancel_)),
      worker_(this) {
    BuildControls();
    connect(API_grbutton4, &GradientButton::clicked, this, &Tf_update::API_grbutton1Click);
    FormCreate();
}

Tf_update::~Tf_update() = default;

void Tf_update::BuildControls() {
    setObjectName(QStringLiteral("f_update"));
    setWindowTitle(QStringLiteral("Update"));
    setFont(WindowFont());
    setFixedSize(kClientWidth, kClientHeight);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);

    Label1 = new QLabel(QStringLiteral("Progress:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->move(8, 6);
    Label1->adjustSize();

    API_listbox1 = new LogListBox(this);
    API_listbox1->setObjectName(QStringLiteral("API_listbox1"));
    API_listbox1->setGeometry(8, 22, 361, 124);
    // Readers take a list's name from the list alone, not from the heading above it.
    API_listbox1->setAccessibleName(QStringLiteral("Progress log"));

    API_grbutton4 = new GradientButton(this);
    API_grbutton4->setObjectName(QStringLiteral("API_grbutton4"));
    API_grbutton4->setGeometry(8, 156, 97, 22);
    API_grbutton4->setText(QStringLiteral("Close"));

    API_progressbar1 = new CaptionProgressBar(this);
    API_progressbar1->setObjectName(QStringLiteral("API_progressbar1"));
    API_progressbar1->setGeometry(111, 156, 258, 22);
    API_progressbar1->setRange(0, 100);
    API_progressbar1->setValue(20);
}

void Tf_update::FormCreate() {
    CurrentBuild = build::kVersionBuild;
    const std::string executable = PathOf(QCoreApplication::applicationFilePath());
    ProgramFolder = FolderPart(executable);
    own_file_name_ = NamePart(executable);
}

void Tf_update::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A spontaneous show is the window system restoring the window, not a new showing.
    if (event->spontaneous()) return;
    FormShow();
    // The run starts on activation; ask for it rather than wait for a window manager that may
    // not hand it out by itself.
    activateWindow();
}

void Tf_update::FormShow() {
    Started = false;
}

bool Tf_update::event(QEvent* event) {
    const bool handled = QDialog::event(event);
    if (event->type() == QEvent::WindowActivate) FormActivate();
    return handled;
}

void Tf_update::FormActivate() {
    setWindowTitle(DialogCaption.empty() ? QStringLiteral("Vellumark Script Update")
                                         : QString::fromStdString(DialogCaption));
    if (Started) return;
    // Marked now, so that further activations before the run begins start no second run.
    Started = true;
    running_ = true;
    // The run waits in nested event loops; it starts once the window system's activation has
    // been handled rather than inside it.
    QMetaObject::invokeMethod(this, &Tf_update::RunUpdate, Qt::QueuedConnection);
}

void Tf_update::closeEvent(QCloseEvent* event) {
    FormClose(event);
}

void Tf_update::FormClose(QCloseEvent* event) {
    // No connection outlives its conversation: a close during the run stops it, and the dialog
    // closes once that is done and the user asks again.
    if (running_) {
        InterruptRun();
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void Tf_update::InterruptRun() {
    if (!running_ || interrupted_) return;
    interrupted_ = true;
    cancel_.Trigger();
}

void Tf_update::done(int result) {
    // The Close button and the Escape key end the showing here, not through closeEvent.
    if (running_) {
        InterruptRun();
        return;
    }
    QDialog::done(result);
    if (end_requested_) {
        end_requested_ = false;
        emit ApplicationEndRequested();
    }
}

void Tf_update::API_grbutton1Click() {
    close();
}

void Tf_update::RunUpdate() {
    interrupted_ = false;
    cancel_.Reset();
    bool stopped = false;  // the user ended the run: the bar stays where it stood
    try {
        API_listbox1->clear();
        // An earlier download set the range to its size; the run's values are percentages again.
        API_progressbar1->setRange(0, 100);
        API_progressbar1->setValue(0);
        if (UpdateHost.empty()) UpdateHost = setup_.default_host;
        const std::string host = UpdateHost;
        AddLog(update::CheckingLine(host, setup_.client.port));

        worker_.Run([&] {
            client_.FetchMessage(host, own_file_name_,
                                 [&](MessageOutcome outcome, const std::string& message) {
                                     worker_.OnHomeThread([&] { ReportMessage(outcome, message); });
                                 });
        });

        bool update_available = false;
        if (!interrupted_) {
            worker_.Run([&] {
                client_.FetchBuild(host, own_file_name_, CurrentBuild, [&](BuildOutcome outcome) {
                    worker_.OnHomeThread([&] { update_available = ReportBuild(outcome); });
                });
            });
        }

        if (update_available && !interrupted_) {
            AddLog(update::DownloadingInstallerLine());
            const std::string destination = prompts_.ChooseSaveFile(
                JoinFolderAndName(InstallerFolder(), update::kInstallerName));
            if (destination.empty()) {
                stopped = true;
            } else if (DownloadInstaller(host, destination) && !interrupted_) {
                LaunchInstaller(destination);
            }
        }
        stopped = stopped || interrupted_;
        if (stopped) {
            AddLog(std::string(update::kInterruptedWords.log_line));
            SetCaption(std::string(update::kInterruptedWords.caption));
        } else {
            API_progressbar1->setValue(100);
        }
    } catch (const std::exception& failure) {
        AddLog(std::string("Unexpected failure: ") + failure.what());
    } catch (...) {
        AddLog("Unexpected failure");
    }
    running_ = false;
    emit RunFinished();
    // The installer has taken over: the showing ends without waiting for the user.
    if (end_requested_ && isVisible()) done(QDialog::Accepted);
}

void Tf_update::ReportMessage(MessageOutcome outcome, const std::string& message) {
    if (interrupted_) return;
    const update::OutcomeWords words = update::WordsFor(outcome);
    if (!words.log_line.empty()) AddLog(std::string(words.log_line));
    // The conversation stays open until the user has read it.
    if (outcome == MessageOutcome::kMessage) prompts_.ShowMessage(message);
}

bool Tf_update::ReportBuild(BuildOutcome outcome) {
    if (interrupted_) return false;
    const update::OutcomeWords words = update::WordsFor(outcome);
    AddLog(std::string(words.log_line));
    if (!words.caption.empty()) SetCaption(std::string(words.caption));
    return outcome == BuildOutcome::kUpdateAvailable;
}

bool Tf_update::DownloadInstaller(const std::string& host, const std::string& destination) {
    bool launch_requested = false;
    worker_.Run([&] {
        client_.FetchFile(
            host,
            [&](std::int32_t announced_size) {
                std::unique_ptr<update::Destination> file;
                worker_.OnHomeThread(
                    [&] { file = PrepareDestination(destination, announced_size); });
                return file;
            },
            [&](std::int64_t total) { worker_.OnHomeThread([&] { DownloadProgress(total); }); },
            [&](FileOutcome outcome) {
                worker_.OnHomeThread([&] { launch_requested = ReportDownload(outcome); });
            });
    });
    return launch_requested;
}

std::unique_ptr<update::Destination> Tf_update::PrepareDestination(const std::string& destination,
                                                                   std::int32_t announced_size) {
    if (interrupted_) return nullptr;
    if (setup_.launcher->RemoveExisting(destination)) {
        AddLog(std::string(update::kExistingFileDeleted));
    }
    API_progressbar1->setValue(10);
    SetCaption(update::DownloadingCaption(announced_size, DecimalPoint()));
    std::unique_ptr<update::Destination> file = update::FileDestination::Create(destination);
    if (file) API_progressbar1->setMaximum(announced_size);
    return file;
}

bool Tf_update::ReportDownload(FileOutcome outcome) {
    if (interrupted_) return false;
    const update::OutcomeWords words = update::WordsFor(outcome);
    AddLog(std::string(words.log_line));
    SetCaption(std::string(words.caption));
    return outcome == FileOutcome::kDownloaded &&
           prompts_.Confirm(std::string(update::kLaunchQuestion));
}

void Tf_update::LaunchInstaller(const std::string& path) {
    update::SignatureCheck check = update::SignatureCheck::kValid;
    update::LaunchResult result = update::LaunchResult::kRefused;
    // Copying and hashing a large installer takes a moment: off this thread too. What is checked
    // is the private copy, and the copy is what starts.
    worker_.Run([&] {
        result = setup_.launcher->StartChecked(path, [&](const std::string& copy) {
            check = update::VerifyInstaller(copy, setup_.trusted_keys, CurrentBuild);
            return check == update::SignatureCheck::kValid;
        });
    });
    switch (result) {
        case update::LaunchResult::kStarted:
            end_requested_ = true;
            break;
        case update::LaunchResult::kRefused:
            AddLog(update::LaunchRefusedLine(check));
            break;
        case update::LaunchResult::kCannotCopy:
            AddLog(std::string(update::kLaunchCopyFailedLine));
            break;
        case update::LaunchResult::kCannotStart:
            AddLog(std::string(update::kLaunchFailedLine));
            break;
    }
}

void Tf_update::AddLog(const std::string& text) {
    API_listbox1->insertLineAtTop(
        QString::fromStdString(LongTimeText(QTime::currentTime()) + "> " + text));
}

void Tf_update::DownloadProgress(std::int64_t total) {
    if (interrupted_) return;
    API_progressbar1->setValue(total);
    SetCaption(update::ProgressCaption(total, API_progressbar1->maximum(), DecimalPoint()));
    API_progressbar1->repaint();
}

void Tf_update::SetCaption(const std::string& caption) {
    API_progressbar1->setCaption(QString::fromStdString(caption));
}

std::string Tf_update::InstallerFolder() const {
    // Beside the program as designed; a program installed in a folder the user may not write
    // to offers the user's download folder instead.
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    return InstallerSaveFolder(ProgramFolder, QFile::encodeName(downloads).toStdString());
}

std::string Tf_update::FormatByteSize(std::int64_t size) {
    return update::FormatByteSize(size, DecimalPoint());
}

std::string Tf_update::LongTimeText(const QTime& time) {
    const QLocale locale;
    return update::LongTimeText({time.hour(), time.minute(), time.second()},
                                locale.timeFormat(QLocale::LongFormat).toStdString(),
                                {locale.amText().toStdString(), locale.pmText().toStdString()});
}

}  // namespace vellumark
