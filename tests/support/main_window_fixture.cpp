// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/main_window_fixture.h"

#include <QFile>
#include <QTest>

namespace vellumark::testing_support {

// Gives each window test its own folder, dialogs and TForm1. StartFresh must run before
// OpenWindow, since the settings path lies inside temp_.
void MainWindowFixture::StartFresh() {
    temp_ = std::make_unique<QTemporaryDir>();
    QVERIFY(temp_->isValid());
    dialogs_ = RecordingDialogs();
}

void MainWindowFixture::TearDown() {
    // The window goes first: it saves its settings on closing, so the folder must still exist
    // then.
    form_.reset();
    temp_.reset();
}

void MainWindowFixture::OpenWindow(const std::function<void()>& before_show) {
    form_ = std::make_unique<TForm1>(dialogs_, SettingsPath(), std::function<void()>());
    if (before_show) before_show();
    form_->show();
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
}

QString MainWindowFixture::SettingsFile() const {
    return temp_->filePath(QStringLiteral("Dizirirere.ini"));
}

std::string MainWindowFixture::SettingsPath() const {
    return QFile::encodeName(SettingsFile()).toStdString();
}

}  // namespace vellumark::testing_support
