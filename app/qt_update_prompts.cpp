#include "app/qt_update_prompts.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

namespace vellumark {

std::string QtUpdatePrompts::ChooseSaveFile(const std::string& preset_path) {
    const QFileInfo preset(QFile::decodeName(QByteArray::fromStdString(preset_path)));
    QFileDialog chooser(owner_);
    chooser.setAcceptMode(QFileDialog::AcceptSave);
    chooser.setFileMode(QFileDialog::AnyFile);
    // Replacing an existing file asks first: the download deletes whatever file is chosen.
    chooser.setOption(QFileDialog::DontConfirmOverwrite, false);
    chooser.setHistory({});
    chooser.setDirectory(preset.absolutePath());
    chooser.selectFile(preset.fileName());
    if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty()) return {};
    return QFile::encodeName(chooser.selectedFiles().constFirst()).toStdString();
}

QString QtUpdatePrompts::MessageForDisplay(const std::string& text) {
    QString shown = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    while (shown.endsWith(QLatin1Char('\n')))
        shown.chop(1);
    return shown;
}

void QtUpdatePrompts::ShowMessage(const std::string& text) {
    QMessageBox box(QMessageBox::Information, QApplication::applicationName(),
                    MessageForDisplay(text), QMessageBox::Ok, owner_);
    // The text comes from the network: never markup or links.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

bool QtUpdatePrompts::Confirm(const std::string& question) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("Confirm"),
                    QString::fromStdString(question), QMessageBox::Yes | QMessageBox::No, owner_);
    return box.exec() == QMessageBox::Yes;
}

}  // namespace vellumark
