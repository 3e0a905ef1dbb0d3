// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/log_list_box.h"

#include <QPainter>

#include <QStyledItemDelegate>
#include <algorithm>

namespace vellumark {
namespace {

// Keeps text lines in a QListWidget and paints the rows through a delegate that fills the
// background and draws the text itself. The constructor installs the delegate; from then on the
// list asks it for row sizes and has it paint the visible rows. The list's own items are the only
// store of the texts, so lines() reads them back from there.
constexpr int kLineHeight = 16;
constexpr int kTextIndent = 2;
const QColor kGreyLine(0xCC, 0xCC, 0xCC);  // 13421772
const QColor kSelectedLine(Qt::yellow);

// Draws each line itself: the style's own row colours would not follow the design's.
class LogLineDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The added width makes room for the indent that paint() puts before the text.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return {QStyledItemDelegate::sizeHint(option, index).width() + kTextIndent, kLineHeight};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // The colour goes by row number, not by line: after an insertion at the top, the line that
        // was grey in row 0 is white in row 1.
        QColor background = index.row() % 2 == 0 ? kGreyLine : QColor(Qt::white);
        if (option.state.testFlag(QStyle::State_Selected)) background = kSelectedLine;
        painter->fillRect(option.rect, background);
        painter->setPen(Qt::black);
        painter->setFont(option.font);
        painter->drawText(option.rect.adjusted(kTextIndent, 0, 0, 0),
                          Qt::AlignLeft | Qt::AlignVCenter, index.data(Qt::DisplayRole).toString());
    }
};

}  // namespace

LogListBox::LogListBox(QWidget* parent) : QListWidget(parent) {
    setFrameShape(QFrame::NoFrame);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // The view does not take ownership of a delegate; having the list as its parent is what gets
    // it deleted.
    setItemDelegate(new LogLineDelegate(this));
}

void LogListBox::insertLineAtTop(const QString& line) {
    insertItem(0, line);
}

QStringList LogListBox::lines() const {
    QStringList result;
    for (int row = 0; row < count(); ++row)
        result << item(row)->text();
    return result;
}

}  // namespace vellumark
