// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/qt_update_prompts.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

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
    // Not a QMessageBox: it grows with its text, and a message of thousands of lines would push
    // its OK button off the screen. Here the text scrolls inside a box that fits the screen.
    QDialog box(owner_);
    box.setWindowTitle(QApplication::applicationName());
    auto* icon = new QLabel(&box);
    const int icon_size = box.style()->pixelMetric(QStyle::PM_MessageBoxIconSize);
    icon->setPixmap(
        box.style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(icon_size, icon_size));
    icon->setAlignment(Qt::AlignTop);

    // The text comes from the network: plain text, never markup or links.
    auto* view = new QPlainTextEdit(&box);
    view->setObjectName(QStringLiteral("message_text"));
    view->setReadOnly(true);
    view->setFrameShape(QFrame::NoFrame);
    view->setBackgroundVisible(false);
    view->viewport()->setAutoFillBackground(false);
    view->setPlainText(MessageForDisplay(text));
    view->setAccessibleName(QStringLiteral("Message"));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &box);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);

    auto* top = new QHBoxLayout;
    top->addWidget(icon);
    top->addWidget(view, 1);
    auto* layout = new QVBoxLayout(&box);
    layout->addLayout(top, 1);
    layout->addWidget(buttons);

    // As large as the text needs, within two thirds of the screen either way.
    const QScreen* screen = box.screen();
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 800, 600);
    const QFontMetrics metrics(view->font());
    int widest = 0;
    for (const QString& line : view->toPlainText().split(QLatin1Char('\n')))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    const int margin = 2 * static_cast<int>(view->document()->documentMargin()) + 4;
    const int width = std::clamp(widest + margin + view->verticalScrollBar()->sizeHint().width(),
                                 240, available.width() * 2 / 3);
    const int height = std::clamp(view->blockCount() * metrics.lineSpacing() + margin,
                                  metrics.lineSpacing() + margin, available.height() * 2 / 3);
    view->setMinimumSize(width, height);
    box.exec();
}

bool QtUpdatePrompts::Confirm(const std::string& question) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("Confirm"),
                    QString::fromStdString(question), QMessageBox::Yes | QMessageBox::No, owner_);
    return box.exec() == QMessageBox::Yes;
}

}  // namespace vellumark
