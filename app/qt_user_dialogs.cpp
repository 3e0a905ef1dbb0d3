#include "app/qt_user_dialogs.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>

#include "gallery/find_files.h"

namespace vellumark {
namespace {

void ShowCritical(QWidget* owner, const QString& caption, const std::string& text) {
    QMessageBox box(QMessageBox::Critical, caption, QString::fromStdString(text), QMessageBox::Ok,
                    owner);
    box.exec();
}

}  // namespace

void QtUserDialogs::ShowError(const std::string& text) {
    ShowCritical(owner_, QStringLiteral("Error"), text);
}

void QtUserDialogs::ShowFailure(const std::string& text) {
    ShowCritical(owner_, QApplication::applicationName(), text);
}

std::string QtUserDialogs::ChooseFolder(const std::string& title,
                                        const std::string& initial_folder) {
    // A folder that does not exist would make the dialog open somewhere unrelated; open it at
    // the default place instead.
    const QString start = IsExistingDirectory(initial_folder)
                              ? QFile::decodeName(QByteArray::fromStdString(initial_folder))
                              : QString();
    const QString chosen = QFileDialog::getExistingDirectory(owner_, QString::fromStdString(title),
                                                             start, QFileDialog::ShowDirsOnly);
    return QFile::encodeName(chosen).toStdString();
}

}  // namespace vellumark
