#include "app/update_dialog.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QShowEvent>
#include <QStandardPaths>
#include <QTime>

#include <unistd.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <system_error>

#include "app/update_prompts.h"
#include "controls/caption_progress_bar.h"
#include "controls/gradient_button.h"
#include "controls/log_list_box.h"
#include "controls/window_font.h"
#include "core/path_parts.h"
#include "core/program_locations.h"
#include "update/client/file_destination.h"

namespace vellumark {
namespace {

using update::BuildOutcome;
using update::FileOutcome;
using update::MessageOutcome;

constexpr int kClientWidth = 380;
constexpr int kClientHeight = 187;

static_assert(build::kVersionBuild >= 0 && build::kVersionBuild <= 65535,
              "the build number is the fourth number of the version, 0 to 65535");

// What the user reads for one outcome: a log line and, when not null, the bar's new caption.
struct OutcomeWords {
    const char* log_line;
    const char* caption;
};

OutcomeWords WordsFor(BuildOutcome outcome) {
    switch (outcome) {
        case BuildOutcome::kUpdateAvailable:
            return {"There is update available", nullptr};
        case BuildOutcome::kNoUpdate:
            return {"No update available", "No Update Available"};
        case BuildOutcome::kInvalidResponse:
            return {"Invalid server response", "Update Failed"};
        case BuildOutcome::kConnectionError:
            return {"Connection error on update check", "Update Failed"};
    }
    return {"", nullptr};
}

OutcomeWords WordsFor(FileOutcome outcome) {
    switch (outcome) {
        case FileOutcome::kInvalidResponse:
            return {"Invalid download response", "Download Failed"};
        case FileOutcome::kNoSize:
            return {"Error retrieving file size", "Download Failed"};
        case FileOutcome::kTransferError:
            return {"Exception while downloading update", "Download Failed"};
        case FileOutcome::kSizeMismatch:
            return {"Failed to download update", "Download Failed"};
        case FileOutcome::kDownloaded:
            return {"File downloaded succesfully", "Update Downloaded"};
        case FileOutcome::kConnectionError:
            return {"Connection error on download", "Download failed"};
    }
    return {"", nullptr};
}

std::string PathOf(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

}  // namespace

Tf_update::Tf_update(UpdatePrompts& prompts, UpdateDialogSetup setup, QWidget* parent)
    : QDialog(parent),
      prompts_(prompts),
      setup_(std::move(setup)),
      client_(setup_.client),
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
    // No connection outlives its conversation, and none is open once the run has ended: closing
    // waits for that.
    if (running_) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void Tf_update::done(int result) {
    // The Close button and the Escape key end the showing here, not through closeEvent.
    if (running_) return;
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
    try {
        API_listbox1->clear();
        // An earlier download set the range to its size; the run's values are percentages again.
        API_progressbar1->setRange(0, 100);
        API_progressbar1->setValue(0);
        if (UpdateHost.empty()) UpdateHost = setup_.default_host;
        const std::string host = UpdateHost;
        AddLog("Checking updates on " + host + ":" + std::to_string(setup_.client.port) + "..");

        worker_.Run([&] {
            client_.FetchMessage(host, own_file_name_,
                                 [&](MessageOutcome outcome, const std::string& message) {
                                     worker_.OnHomeThread([&] { ReportMessage(outcome, message); });
                                 });
        });

        bool update_available = false;
        worker_.Run([&] {
            client_.FetchBuild(host, own_file_name_, CurrentBuild, [&](BuildOutcome outcome) {
                worker_.OnHomeThread([&] { update_available = ReportBuild(outcome); });
            });
        });

        bool interrupted = false;
        if (update_available) {
            AddLog("Downloading " + std::string(update::kInstallerName) + "..");
            const std::string destination = prompts_.ChooseSaveFile(
                JoinFolderAndName(InstallerFolder(), update::kInstallerName));
            if (destination.empty()) {
                AddLog("Updating interrupted");
                SetCaption("Interrupted");
                interrupted = true;
            } else if (DownloadInstaller(host, destination)) {
                LaunchInstaller(destination);
            }
        }
        // An interrupted run leaves the bar where it stood.
        if (!interrupted) API_progressbar1->setValue(100);
    } catch (const std::exception& failure) {
        AddLog(std::string("Unexpected failure: ") + failure.what());
    } catch (...) {
        AddLog("Unexpected failure");
    }
    running_ = false;
    emit RunFinished();
}

void Tf_update::ReportMessage(MessageOutcome outcome, const std::string& message) {
    switch (outcome) {
        case MessageOutcome::kMessage:
            AddLog("Message read");
            // The conversation stays open until the user has read it.
            prompts_.ShowMessage(message);
            break;
        case MessageOutcome::kEmpty:
            AddLog("Message was empty");
            break;
        case MessageOutcome::kNotOffered:
            break;
        case MessageOutcome::kConnectionError:
            AddLog("Connection error on Message Check");
            break;
    }
}

bool Tf_update::ReportBuild(BuildOutcome outcome) {
    const OutcomeWords words = WordsFor(outcome);
    AddLog(words.log_line);
    if (words.caption) SetCaption(words.caption);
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
    // unlink: a folder of that name is never removed, and a link goes rather than its target.
    if (::unlink(destination.c_str()) == 0) AddLog("Existing file deleted");
    API_progressbar1->setValue(10);
    SetCaption("Downloading " + FormatByteSize(announced_size) + "..");
    std::unique_ptr<update::Destination> file = update::FileDestination::Create(destination);
    if (file) API_progressbar1->setMaximum(announced_size);
    return file;
}

bool Tf_update::ReportDownload(FileOutcome outcome) {
    const OutcomeWords words = WordsFor(outcome);
    AddLog(words.log_line);
    SetCaption(words.caption);
    return outcome == FileOutcome::kDownloaded &&
           prompts_.Confirm("Do you want to launch downloaded file now?");
}

void Tf_update::LaunchInstaller(const std::string& path) {
    update::SignatureCheck check = update::SignatureCheck::kValid;
    // Hashing a large installer takes a moment: off this thread too.
    worker_.Run([&] { check = update::VerifyInstaller(path, setup_.trusted_keys, CurrentBuild); });
    if (check != update::SignatureCheck::kValid) {
        AddLog("Launch refused: " + std::string(update::ToText(check)));
        return;
    }
    std::error_code error;
    std::filesystem::permissions(path, std::filesystem::perms::owner_exec,
                                 std::filesystem::perm_options::add, error);
    // The full path, so that the program is never looked up on the search path.
    const QString program =
        QFileInfo(QFile::decodeName(QByteArray::fromStdString(path))).absoluteFilePath();
    if (error || !QProcess::startDetached(program, {})) {
        AddLog("Launch failed: the installer could not be started");
        return;
    }
    end_requested_ = true;
}

void Tf_update::AddLog(const std::string& text) {
    API_listbox1->insertLineAtTop(
        QString::fromStdString(LongTimeText(QTime::currentTime()) + "> " + text));
}

void Tf_update::DownloadProgress(std::int64_t total) {
    API_progressbar1->setValue(total);
    SetCaption(FormatByteSize(total) + " of " + FormatByteSize(API_progressbar1->maximum()));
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
    const auto scaled = [size](double unit, const char* suffix) {
        char digits[64];
        std::snprintf(digits, sizeof digits, "%.2f", static_cast<double>(size) / unit);
        // ASCII digits as printf writes them, with the user's decimal separator.
        QString text = QString::fromLatin1(digits);
        text.replace(QLatin1Char('.'), QLocale().decimalPoint());
        return text.toStdString() + suffix;
    };
    if (size >= 1073741824) return scaled(1073741824.0, " GB");
    if (size >= 1048576) return scaled(1048576.0, " MB");
    if (size >= 1024) return scaled(1024.0, " KB");
    return std::to_string(size) + " Byte(s)";
}

std::string Tf_update::LongTimeText(const QTime& time) {
    const QLocale locale;
    QString format = locale.timeFormat(QLocale::LongFormat);
    // Qt's long format names the time zone ("t"); the log shows the clock time only.
    static const QRegularExpression kTimeZone(QStringLiteral("\\s*\\bt+\\b"));
    format.remove(kTimeZone);
    return locale.toString(time, format.trimmed()).toStdString();
}

}  // namespace vellumark
