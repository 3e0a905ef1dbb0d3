// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// "Make thumbnails": makes the thumbnails of the pictures folder into a thumbnails folder,
// with a progress bar, off the window's thread. Cancel stops the pictures being made (their
// decoding is interrupted), starts no other, and keeps the thumbnails already made.

#include <QDialog>
#include <QElapsedTimer>

#include <atomic>
#include <optional>
#include <string>
#include <thread>

#include "thumbnails/make_thumbnails.h"
#include "thumbnails/thumbnail_maker_loader.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;

namespace vellumark {

class ThumbnailsDialog : public QDialog {
    Q_OBJECT

public:
    // Starts with the given folders in its fields; `jobs` 0 uses every processor core. Without
    // a usable `maker` the dialog says why and makes nothing.
    ThumbnailsDialog(const std::string& pictures_folder, const std::string& thumbnails_folder,
                     QWidget* parent = nullptr, unsigned jobs = 0,
                     const LoadedThumbnailMaker& maker = ProgramThumbnailMaker());
    // Cancels a run still going and waits for its pictures in hand.
    ~ThumbnailsDialog() override;

    bool IsRunning() const { return worker_.joinable(); }
    // The report of the last run that ended, if any.
    const std::optional<ThumbnailReport>& LastReport() const { return last_report_; }
    // The thumbnails folder of the last run.
    const std::string& ThumbnailsFolder() const { return request_.thumbnails_folder; }

    // Escape and the close box cancel a run first; the dialog closes once nothing runs.
    void reject() override;

signals:
    // A run ended, finished or cancelled; emitted on the window's thread.
    void RunEnded();

private:
    void Start();
    void Cancel();
    void ShowProgress(std::size_t done, std::size_t total);
    void ShowReport(ThumbnailReport report);
    void SetRunning(bool running);

    const unsigned jobs_;
    const ThumbnailMaker* const maker_;
    QLineEdit* pictures_edit_ = nullptr;
    QLineEdit* thumbnails_edit_ = nullptr;
    QSpinBox* size_box_ = nullptr;
    QSpinBox* quality_box_ = nullptr;
    QProgressBar* progress_bar_ = nullptr;
    QLabel* status_label_ = nullptr;
    QPlainTextEdit* problems_box_ = nullptr;
    QPushButton* make_button_ = nullptr;
    QPushButton* close_button_ = nullptr;

    ThumbnailRequest request_;
    std::optional<ThumbnailReport> last_report_;
    std::atomic<bool> cancel_{false};
    QElapsedTimer clock_;
    std::thread worker_;
};

}  // namespace vellumark
