// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/pair_view.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/pair_list_model.h"

namespace vellumark {
namespace {

// Side of the square given both to the model, as the size to read at, and to the view, as the icon
// size; using one value for both avoids a second scaling when drawing.
constexpr int kImageSide = 64;
constexpr int kListedMismatches = 5;

QString FromPath(const std::string& path) {
    return QFile::decodeName(QByteArray::fromStdString(path));
}

// `pairs` is the model's row count, the length of the longer list, so rows with one side missing
// are included. They appear among the mismatches with "(none)" for the missing name.
QString SummaryText(const PairCheck& check, int pairs) {
    if (check.mismatch_count == 0)
        return QStringLiteral("%1 pairs; every thumbnail is named after its picture.").arg(pairs);
    QString text = QStringLiteral("%1 pairs; %2 do not match by name (marked):")
                       .arg(pairs)
                       .arg(check.mismatch_count);
    const auto describe = [](const std::string& name) {
        return name.empty() ? QStringLiteral("(none)") : FromPath(name);
    };
    int listed = 0;
    for (const PairMismatch& mismatch : check.mismatches) {
        // Counts before comparing, so five mismatches are listed and the sixth ends the loop.
        if (++listed > kListedMismatches) break;
        text += QStringLiteral("\npair %1: thumbnail %2, picture %3")
                    .arg(mismatch.index + 1)
                    .arg(describe(mismatch.thumbnail_name), describe(mismatch.picture_name));
    }
    // The dots depend on the full count, not on the loop: 5 mismatches give five lines and no
    // dots, 7 give five lines and the dots.
    if (check.mismatch_count > static_cast<std::size_t>(kListedMismatches)) text += "\n...";
    return text;
}

}  // namespace

PairView::PairView(FileList thumbnails, FileList pictures, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("PairView"));
    setWindowTitle(QStringLiteral("Pairs"));
    setAccessibleName(QStringLiteral("Thumbnail and picture pairs"));

    // The model takes the lists over and checks the pairs while it is built, so the summary below
    // uses the model's result and the check is not made twice.
    model_ = new PairListModel(std::move(thumbnails), std::move(pictures),
                               QSize(kImageSide, kImageSide), this);
    summary_ = new QLabel(SummaryText(model_->Check(), model_->rowCount()), this);
    summary_->setObjectName(QStringLiteral("pair_summary"));
    summary_->setAccessibleName(QStringLiteral("Pair check"));
    // File names are part of this text. By default a label guesses the format, and a name that
    // looks like markup would be rendered instead of shown.
    summary_->setTextFormat(Qt::PlainText);
    summary_->setTextInteractionFlags(Qt::TextSelectableByMouse);

    list_ = new QListView(this);
    list_->setObjectName(QStringLiteral("pair_list"));
    list_->setAccessibleName(QStringLiteral("Pairs"));
    list_->setAccessibleDescription(
        QStringLiteral("Each thumbnail with the name of the picture it is linked to"));
    // One height for every row lets the view place rows without asking each one.
    list_->setUniformItemSizes(true);
    list_->setIconSize(QSize(kImageSide, kImageSide));
    list_->setSpacing(2);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setModel(model_);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // The Close button has the reject role, so the box reports it as rejected, not accepted.
    connect(buttons, &QDialogButtonBox::rejected, this, &PairView::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(summary_);
    // The stretch of 1 gives all spare height to the list; the summary and the button keep their
    // own.
    layout->addWidget(list_, 1);
    layout->addWidget(buttons);
    resize(480, 600);
}

}  // namespace vellumark
