// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/thumbnails_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <string>

#include "controls/text_bytes.h"
#include "gallery/jpeg_facts_record.h"
#include "thumbnails/thumbnail_run_texts.h"
#include "thumbnails/thumbnail_shape.h"

namespace vellumark {
namespace {}  // namespace

// Runs one batch of thumbnails on a worker thread while the dialog stays responsive. Start copies
// the fields into a request and launches the worker, which touches no widget itself: it posts
// ShowProgress and finally ShowReport to the window's thread. The joinable worker thread is the
// running state, so a run counts as going until ShowReport has joined it, even if its work is
// already over. Cancelling only raises a shared atomic flag that the run is given; the run still
// ends through ShowReport, or through the join in the destructor.
ThumbnailsDialog::ThumbnailsDialog(const std::string& pictures_folder,
                                   const std::string& thumbnails_folder, QWidget* parent,
                                   unsigned jobs, const LoadedThumbnailMaker& maker)
    : QDialog(parent), jobs_(jobs), maker_(maker.maker) {
    setObjectName(QStringLiteral("ThumbnailsDialog"));
    setWindowTitle(QStringLiteral("Make thumbnails"));
    setAccessibleName(QStringLiteral("Make thumbnails"));

    pictures_edit_ = new QLineEdit(FromPathBytes(pictures_folder), this);
    pictures_edit_->setObjectName(QStringLiteral("pictures_edit"));
    pictures_edit_->setAccessibleName(QStringLiteral("Pictures folder"));
    thumbnails_edit_ = new QLineEdit(FromPathBytes(thumbnails_folder), this);
    thumbnails_edit_->setObjectName(QStringLiteral("thumbnails_edit"));
    thumbnails_edit_->setAccessibleName(QStringLiteral("Thumbnails folder"));
    size_box_ = new QSpinBox(this);
    size_box_->setObjectName(QStringLiteral("size_box"));
    size_box_->setAccessibleName(QStringLiteral("Thumbnail size in pixels"));
    size_box_->setRange(kMinThumbnailSize, kMaxThumbnailSize);
    size_box_->setValue(ThumbnailShape{}.size);
    size_box_->setSuffix(QStringLiteral(" px"));
    quality_box_ = new QSpinBox(this);
    quality_box_->setObjectName(QStringLiteral("quality_box"));
    quality_box_->setAccessibleName(QStringLiteral("JPEG quality"));
    quality_box_->setRange(kMinThumbnailQuality, kMaxThumbnailQuality);
    quality_box_->setValue(ThumbnailShape{}.quality);

    progress_bar_ = new QProgressBar(this);
    progress_bar_->setObjectName(QStringLiteral("progress_bar"));
    progress_bar_->setAccessibleName(QStringLiteral("Thumbnails made"));
    // An empty bar needs a range of 0 to 1 at value 0; a range of 0 to 0 would make Qt show a
    // moving busy bar.
    progress_bar_->setRange(0, 1);
    progress_bar_->setValue(0);
    status_label_ = new QLabel(this);
    status_label_->setObjectName(QStringLiteral("status_label"));
    status_label_->setAccessibleName(QStringLiteral("Progress"));
    // Without this the label would guess the format and could take a text that looks like markup
    // as rich text.
    status_label_->setTextFormat(Qt::PlainText);
    problems_box_ = new QPlainTextEdit(this);
    problems_box_->setObjectName(QStringLiteral("problems_box"));
    problems_box_->setAccessibleName(QStringLiteral("Pictures without a thumbnail"));
    problems_box_->setReadOnly(true);
    problems_box_->hide();

    auto* buttons = new QDialogButtonBox(this);
    make_button_ = buttons->addButton(QStringLiteral("Make"), QDialogButtonBox::AcceptRole);
    make_button_->setObjectName(QStringLiteral("make_button"));
    make_button_->setAccessibleName(QStringLiteral("Make thumbnails"));
    close_button_ = buttons->addButton(QStringLiteral("Close"), QDialogButtonBox::RejectRole);
    close_button_->setObjectName(QStringLiteral("close_button"));
    make_button_->setDefault(true);
    // The buttons are connected one by one and the box's own accepted signal is left alone, so
    // pressing Make starts a run without closing the dialog.
    connect(make_button_, &QPushButton::clicked, this, &ThumbnailsDialog::Start);
    connect(close_button_, &QPushButton::clicked, this, &ThumbnailsDialog::reject);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("&Pictures folder:"), pictures_edit_);
    form->addRow(QStringLiteral("&Thumbnails folder:"), thumbnails_edit_);
    form->addRow(QStringLiteral("&Size (longer side):"), size_box_);
    form->addRow(QStringLiteral("&Quality:"), quality_box_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(progress_bar_);
    layout->addWidget(status_label_);
    layout->addWidget(problems_box_);
    layout->addWidget(buttons);
    // The fields stay usable, but with Make disabled and Start returning early on a null maker, no
    // run can begin.
    if (maker_ == nullptr) {
        make_button_->setEnabled(false);
        status_label_->setText(
            QStringLiteral("Thumbnails cannot be made: the thumbnail maker module of this "
                           "program is missing or damaged; reinstalling the program mends it."));
        problems_box_->setPlainText(FromPathBytes(maker.problem));
        problems_box_->show();
    }
    resize(520, sizeHint().height());
}

// The flag goes up before the join, so the wait is for a run told to stop, not for the whole
// batch. Destroying a std::thread that is still joinable would end the program.
ThumbnailsDialog::~ThumbnailsDialog() {
    cancel_ = true;
    if (worker_.joinable()) worker_.join();
}

// While a run goes on this only asks it to stop and leaves the dialog open; closing takes another
// call once ShowReport has joined the worker.
void ThumbnailsDialog::reject() {
    if (IsRunning()) {
        Cancel();
        return;
    }
    QDialog::reject();
}

void ThumbnailsDialog::Start() {
    if (IsRunning() || maker_ == nullptr) return;
    // Kept as a member after the run starts, because ShowReport and ThumbnailsFolder() read it
    // later; the worker gets its own copy.
    request_ = {};
    request_.pictures_folder = ToPathBytes(pictures_edit_->text());
    request_.thumbnails_folder = ToPathBytes(thumbnails_edit_->text());
    request_.shape = {size_box_->value(), quality_box_->value()};
    request_.jobs = jobs_;
    request_.facts_records_folder = StandardJpegFactsRecordsFolder();
    // Must be lowered before the thread starts, or a cancelled earlier run would cancel this one
    // too.
    cancel_ = false;
    problems_box_->clear();
    problems_box_->hide();
    progress_bar_->setRange(0, 1);
    progress_bar_->setValue(0);
    status_label_->setText(QStringLiteral("Listing the pictures..."));
    SetRunning(true);
    clock_.start();

    // The run hands its progress and its report to the window's thread; the dialog waits for
    // the run before it goes, so `this` outlives every call made here.
    worker_ = std::thread([this, request = request_] {
        const ThumbnailWriter write = maker_->write_thumbnail;
        ThumbnailReport report = MakeThumbnails(
            request, [write](std::string& /*problem*/) { return write; },
            [this](std::size_t done, std::size_t total) {
                // Queued, so the widgets are changed on the window's thread and the run does not
                // wait for them to be redrawn.
                QMetaObject::invokeMethod(
                    this, [this, done, total] { ShowProgress(done, total); }, Qt::QueuedConnection);
            },
            &cancel_);
        // The lambda is mutable so that the report it holds can be moved on into ShowReport rather
        // than copied.
        QMetaObject::invokeMethod(
            this, [this, report = std::move(report)]() mutable { ShowReport(std::move(report)); },
            Qt::QueuedConnection);
    });
}

void ThumbnailsDialog::Cancel() {
    cancel_ = true;
    close_button_->setEnabled(false);
    status_label_->setText(QStringLiteral("Cancelling; the thumbnails made so far stay..."));
}

void ThumbnailsDialog::ShowProgress(std::size_t done, std::size_t total) {
    // Progress posted before the cancel may still arrive after it and would overwrite the
    // "Cancelling" text.
    if (cancel_) return;
    progress_bar_->setRange(0, static_cast<int>(total));
    progress_bar_->setValue(static_cast<int>(done));
    QString text = QStringLiteral("%1 of %2").arg(done).arg(total);
    // The clock counts milliseconds and the text wants seconds: 2500 becomes 2.5. It has run since
    // Start, so the time spent listing the pictures counts too.
    const std::string rate = RateAndTimeLeftText(done, total, clock_.elapsed() / 1000.0);
    if (!rate.empty()) text += QStringLiteral("  ") + FromUtf8Bytes(rate);
    status_label_->setText(text);
}

void ThumbnailsDialog::ShowReport(ThumbnailReport report) {
    // Posting this report was the worker's last step, so the join is short. It makes IsRunning()
    // false, which Start needs before it may assign a new thread to worker_.
    if (worker_.joinable()) worker_.join();
    SetRunning(false);
    if (report.problem != ThumbnailRunProblem::kNone) {
        status_label_->setText(
            QStringLiteral("Nothing made: %1.").arg(FromUtf8Bytes(ToText(report.problem))));
    } else {
        status_label_->setText(QStringLiteral("%1: %2.").arg(
            report.cancelled ? QStringLiteral("Cancelled") : QStringLiteral("Done"),
            FromUtf8Bytes(RunSummaryText(report, request_.prune))));
        QStringList problems;
        for (const FailedPicture& failed : report.failed) {
            // Both values go into one arg() call, so a file name that itself contains "%2" is
            // shown as it is.
            problems << QStringLiteral("%1: %2").arg(FromPathBytes(failed.name),
                                                     FromUtf8Bytes(ToText(failed.failure)));
        }
        for (const std::string& name : report.stale)
            problems << QStringLiteral("%1: no picture of that name").arg(FromPathBytes(name));
        problems_box_->setPlainText(problems.join(QLatin1Char('\n')));
        problems_box_->setVisible(!problems.isEmpty());
    }
    // Moved only after the texts above have read it, and before the signal, so that a slot on
    // RunEnded finds this run in LastReport().
    last_report_ = std::move(report);
    emit RunEnded();
}

void ThumbnailsDialog::SetRunning(bool running) {
    // The casts give the braced list a single element type, which the loop needs to deduce it.
    for (QWidget* input :
         {static_cast<QWidget*>(pictures_edit_), static_cast<QWidget*>(thumbnails_edit_),
          static_cast<QWidget*>(size_box_), static_cast<QWidget*>(quality_box_),
          static_cast<QWidget*>(make_button_)}) {
        input->setEnabled(!running);
    }
    // Enabled in both states: a starting run needs it as Cancel, and an ended one must undo the
    // disabling done by Cancel().
    close_button_->setEnabled(true);
    close_button_->setText(running ? QStringLiteral("Cancel") : QStringLiteral("Close"));
    close_button_->setAccessibleName(running ? QStringLiteral("Cancel making thumbnails")
                                             : QStringLiteral("Close"));
}

}  // namespace vellumark
