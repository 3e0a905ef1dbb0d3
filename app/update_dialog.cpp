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

#include "app/update_prompts.h"
#include "controls/caption_progress_bar.h"
#include "controls/gradient_button.h"
#include "controls/log_list_box.h"
#include "controls/window_font.h"
#include "core/path_parts.h"
#include "core/program_locations.h"
#include "update/presentation/byte_size_text.h"
#include "update/presentation/long_time_text.h"

namespace vellumark {
namespace {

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

std::string ExecutablePath() {
    return PathOf(QCoreApplication::applicationFilePath());
}

// The pass as this program runs it: it names itself to the server by its executable's file name
// and compares the server's build with its own.
update::UpdatePassSetup PassSetup(const UpdateDialogSetup& setup) {
    const std::string executable = ExecutablePath();
    return {.client = setup.client,
            .host = setup.default_host,
            .own_file_name = std::string(NamePart(executable)),
            .own_build = build::kVersionBuild,
            .trusted_keys = setup.trusted_keys,
            .launcher = setup.launcher};
}

}  // namespace

Tf_update::Tf_update(UpdatePrompts& prompts, const UpdateDialogSetup& setup, QWidget* parent)
    : QDialog(parent),
      prompts_(prompts),
      program_folder_(FolderPart(ExecutablePath())),
      worker_(this),
      pass_(*this, worker_, PassSetup(setup)) {
    BuildControls();
    connect(close_button_, &GradientButton::clicked, this, &Tf_update::API_grbutton1Click);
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

    heading_ = new QLabel(QStringLiteral("Progress:"), this);
    heading_->setObjectName(QStringLiteral("Label1"));
    heading_->move(8, 6);
    heading_->adjustSize();

    log_ = new LogListBox(this);
    log_->setObjectName(QStringLiteral("API_listbox1"));
    log_->setGeometry(8, 22, 361, 124);
    // Readers take a list's name from the list alone, not from the heading above it.
    log_->setAccessibleName(QStringLiteral("Progress log"));

    close_button_ = new GradientButton(this);
    close_button_->setObjectName(QStringLiteral("API_grbutton4"));
    close_button_->setGeometry(8, 156, 97, 22);
    close_button_->setText(QStringLiteral("Close"));

    progress_bar_ = new CaptionProgressBar(this);
    progress_bar_->setObjectName(QStringLiteral("API_progressbar1"));
    progress_bar_->setGeometry(111, 156, 258, 22);
    progress_bar_->setRange(0, 100);
    progress_bar_->setValue(20);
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
    started_ = false;
}

bool Tf_update::event(QEvent* event) {
    const bool handled = QDialog::event(event);
    if (event->type() == QEvent::WindowActivate) FormActivate();
    return handled;
}

void Tf_update::FormActivate() {
    setWindowTitle(dialog_caption_.empty() ? QStringLiteral("Vellumark Script Update")
                                           : QString::fromStdString(dialog_caption_));
    if (started_) return;
    // Marked now, so that further activations before the run begins start no second run.
    started_ = true;
    running_ = true;
    // The run waits in nested event loops; it starts once the window system's activation has
    // been handled rather than inside it.
    QMetaObject::invokeMethod(this, &Tf_update::RunPass, Qt::QueuedConnection);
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
    if (running_) pass_.Interrupt();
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

void Tf_update::RunPass() {
    const update::UpdateRunEnd end =
        pass_.Run({.save_folder = InstallerFolder(), .decimal_point = DecimalPoint()});
    running_ = false;
    end_requested_ = end == update::UpdateRunEnd::kInstallerStarted;
    emit RunFinished();
    // The installer has taken over: the showing ends without waiting for the user.
    if (end_requested_ && isVisible()) done(QDialog::Accepted);
}

std::string Tf_update::InstallerFolder() const {
    // Beside the program as designed; a program installed in a folder the user may not write
    // to offers the user's download folder instead.
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    return InstallerSaveFolder(program_folder_, PathOf(downloads));
}

void Tf_update::AddLogLine(const std::string& text) {
    log_->insertLineAtTop(QString::fromStdString(LongTimeText(QTime::currentTime()) + "> " + text));
}

void Tf_update::ClearLog() {
    log_->clear();
}

void Tf_update::SetCaption(const std::string& caption) {
    progress_bar_->setCaption(QString::fromStdString(caption));
}

void Tf_update::SetProgressRange(std::int64_t maximum) {
    progress_bar_->setRange(0, maximum);
}

void Tf_update::SetProgress(std::int64_t value) {
    progress_bar_->setValue(value);
    // Drawn at once with the caption set before it: the download moves it block by block.
    progress_bar_->repaint();
}

std::string Tf_update::ChooseSaveFile(const std::string& preset_path) {
    return prompts_.ChooseSaveFile(preset_path);
}

bool Tf_update::Confirm(const std::string& question) {
    return prompts_.Confirm(question);
}

void Tf_update::ShowMessage(const std::string& text) {
    prompts_.ShowMessage(text);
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
