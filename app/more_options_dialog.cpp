// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/more_options_dialog.h"

#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include <algorithm>
#include <iterator>
#include <vector>

#include "controls/header_tool_button.h"
#include "controls/mouse_only_checkbox.h"
#include "settings/window_inputs.h"

namespace vellumark {
namespace {

// At the left end of the header band, before the title (which starts at x = 136); the
// "Thumbnails" button holds the right end.
constexpr QRect kButtonGeometry(8, 6, 104, 21);

// One check box of the dialog. `name` joins it to its row in kWindowInputs by text alone and
// becomes the box's object name, so the spelling must agree in both tables. A row's position in
// kBoxes is also its index in MoreOptions::ticked_.
struct BoxRow {
    const char* name;  // the control of the row in kWindowInputs
    const char* caption;
    const char* description;
};

// clang-format off
constexpr BoxRow kBoxes[] = {
    {"More_lazy", "Load thumbnails lazily", "Browsers fetch each thumbnail as it scrolls into view"},
    {"More_sizes", "Give thumbnails their width and height", "Read from the thumbnail files, so the page does not jump while they load"},
    {"More_altnames", "Alt text from the picture names", "The file name without its extension, _ and - read as spaces"},
    {"More_altcaptions", "Alt text from the pictures' captions", "EXIF, IPTC or XMP caption stored in the picture"},
    {"More_dateasc", "Sort by date taken, oldest first", "Pairs ordered by the pictures' EXIF date; pictures without one last"},
    {"More_datedesc", "Sort by date taken, newest first", "Pairs ordered by the pictures' EXIF date; pictures without one last"},
    {"More_https", "Load the slideshow script over https", "Needed on pages served over https"},
};
// clang-format on

// The row of the box of that name, or the end.
const BoxRow* FindRow(std::string_view name) {
    // `row.name` is compared with a string_view, so the characters are compared and not the
    // pointers.
    return std::find_if(std::begin(kBoxes), std::end(kBoxes),
                        [name](const BoxRow& row) { return row.name == name; });
}

constexpr int kRowHeight = 22;
constexpr int kBoxWidth = 300;

}  // namespace

// The boxes are laid out by hand, one below the other, in the order of kBoxes. Every control is a
// child of the dialog, and the dialog a child of the window, so Qt deletes them together.
MoreOptionsDialog::MoreOptionsDialog(QWidget* window) : QDialog(window) {
    setObjectName(QStringLiteral("more_options_dialog"));
    setWindowTitle(QStringLiteral("More options"));
    setAccessibleName(QStringLiteral("More options"));
    auto* note = new QLabel(QStringLiteral("Saved with the other settings."), this);
    note->setObjectName(QStringLiteral("more_options_note"));
    note->setGeometry(12, 8, kBoxWidth, kRowHeight);
    // The first box starts at 8 + 22 + 4 = 34. After seven rows of 22 `top` is 188, from which the
    // Close button and the dialog's height are measured.
    int top = 8 + kRowHeight + 4;
    for (const BoxRow& row : kBoxes) {
        auto* box = new MouseOnlyCheckBox(this);
        // Box() finds the control by this object name.
        box->setObjectName(QString::fromUtf8(row.name));
        box->setCaption(QString::fromUtf8(row.caption));
        box->setAccessibleName(QString::fromUtf8(row.caption));
        box->setAccessibleDescription(QString::fromUtf8(row.description));
        box->setToolTip(QString::fromUtf8(row.description));
        box->setGeometry(12, top, kBoxWidth, kRowHeight);
        top += kRowHeight;
    }
    // Must follow the loop: it looks the boxes up by name and connects to them, so they have to
    // exist.
    KeepGroupsExclusive();

    auto* close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("more_options_close"));
    close->setAccessibleName(QStringLiteral("Close"));
    close->setGeometry(12 + kBoxWidth - 80, top + 8, 80, 26);
    close->setDefault(true);
    // There is nothing to apply here: the boxes themselves hold the ticks, and the closed dialog
    // stays alive for IsTicked() to read.
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    setFixedSize(12 + kBoxWidth + 12, top + 8 + 26 + 12);
}

// Searches the dialog's children on each call and gives null for a name that no box carries, so
// callers pass names taken from kBoxes.
MouseOnlyCheckBox* MoreOptionsDialog::Box(std::string_view name) const {
    return findChild<MouseOnlyCheckBox*>(
        QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
}

void MoreOptionsDialog::KeepGroupsExclusive() {
    for (std::size_t i = 0; i < kWindowInputs.size(); ++i) {
        const WindowInput& row = kWindowInputs[i];
        if (row.group == ExclusiveGroup::kNone || FindRow(row.control) == std::end(kBoxes))
            continue;
        // A group lies in one place: its boxes are all here, or all in the window.
        std::vector<MouseOnlyCheckBox*> excluded;
        // ExcludedInputs gives indexes into kWindowInputs, not into kBoxes, hence the way back
        // through the control's name.
        for (const std::size_t other : ExcludedInputs(i))
            excluded.push_back(Box(kWindowInputs[other].control));
        // The vector is copied into the handler because it ends with this pass of the loop. The
        // handler does not ask whether the clicked box ended up ticked: the others are unticked
        // either way.
        connect(Box(row.control), &MouseOnlyCheckBox::clicked, this, [excluded] {
            for (MouseOnlyCheckBox* box : excluded)
                box->setChecked(false);
        });
    }
}

MoreOptions::MoreOptions(QWidget* window)
    : QObject(window), window_(window), ticked_(std::size(kBoxes), false) {
    button_ = MakeHeaderToolButton(
        window,
        {.object_name = QStringLiteral("more_options_button"),
         .caption = QStringLiteral("More options..."),
         .accessible_name = QStringLiteral("More options"),
         .description =
             QStringLiteral("Lazy thumbnails, their sizes, alt text, date order and https")},
        kButtonGeometry);
    // open() shows the dialog modally but returns at once, so no nested event loop runs here.
    connect(button_, &QToolButton::clicked, this, [this] { Dialog()->open(); });
}

MoreOptionsDialog* MoreOptions::Dialog() {
    if (dialog_ == nullptr) {
        dialog_ = new MoreOptionsDialog(window_);
        // The ticks kept so far move into the new boxes. From here on the boxes hold the state,
        // and `ticked_` is neither read nor written again.
        for (std::size_t i = 0; i < std::size(kBoxes); ++i)
            dialog_->Box(kBoxes[i].name)->setChecked(ticked_[i]);
    }
    return dialog_;
}

bool MoreOptions::Holds(std::string_view name) {
    return FindRow(name) != std::end(kBoxes);
}

bool MoreOptions::IsTicked(std::string_view name) const {
    const BoxRow* row = FindRow(name);
    if (row == std::end(kBoxes)) return false;
    if (dialog_ != nullptr) return dialog_->Box(row->name)->isChecked();
    // The distance from the start of the table is the row's index: the third row, More_altnames,
    // gives 2.
    return ticked_[static_cast<std::size_t>(row - std::begin(kBoxes))];
}

// Writes to the same place IsTicked() reads: the box once the dialog exists, `ticked_` before
// that. Without a dialog only this one entry changes, as the group rule lives in the dialog's
// click handlers.
void MoreOptions::SetTicked(std::string_view name, bool ticked) {
    const BoxRow* row = FindRow(name);
    if (row == std::end(kBoxes)) return;
    if (dialog_ != nullptr) {
        dialog_->Box(row->name)->setChecked(ticked);
    } else {
        ticked_[static_cast<std::size_t>(row - std::begin(kBoxes))] = ticked;
    }
}

}  // namespace vellumark
