// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/qt_user_dialogs.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <algorithm>
#include <iostream>

#include "desktop/folder_chooser.h"
#include "gallery/find_files.h"

namespace vellumark {
namespace {

void ShowCritical(QWidget* owner, const QString& caption, const std::string& text) {
    QMessageBox box(QMessageBox::Critical, caption, QString::fromStdString(text), QMessageBox::Ok,
                    owner);
    box.exec();
}

// "vellumark-script-creator: TEXT", a message's line breaks folded into blanks.
void WriteToStandardError(std::string text) {
    std::replace(text.begin(), text.end(), '\n', ' ');
    std::cerr << "vellumark-script-creator: " << text << '\n';
}

}  // namespace

void QtUserDialogs::ShowError(const std::string& text) {
    if (unattended_) return WriteToStandardError(text);
    ShowCritical(owner_, QStringLiteral("Error"), text);
}

void QtUserDialogs::ShowFailure(const std::string& text) {
    if (unattended_) return WriteToStandardError(text);
    ShowCritical(owner_, QApplication::applicationName(), text);
}

std::string QtUserDialogs::ChooseFolder(const std::string& title,
                                        const std::string& initial_folder) {
    if (unattended_) return {};
    QFileDialog chooser(owner_, QString::fromStdString(title));
    chooser.setFileMode(QFileDialog::Directory);
    chooser.setOption(QFileDialog::ShowDirsOnly);
    // The current folder is shown selected in its parent; a folder that does not exist would
    // make the dialog open somewhere unrelated, so it opens at the default place then.
    if (IsExistingDirectory(initial_folder)) {
        const ChooserStart start = ChooserStartFor(initial_folder);
        chooser.setDirectory(QFile::decodeName(QByteArray::fromStdString(start.open_in)));
        if (!start.selected.empty()) {
            chooser.selectFile(QFile::decodeName(QByteArray::fromStdString(start.selected)));
        }
    }
    if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty()) return {};
    return QFile::encodeName(chooser.selectedFiles().constFirst()).toStdString();
}

}  // namespace vellumark
