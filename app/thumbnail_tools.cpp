// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/thumbnail_tools.h"

#include <QMenu>
#include <QToolButton>

#include "app/pair_view.h"
#include "app/thumbnails_dialog.h"
#include "controls/header_tool_button.h"
#include "gallery/find_files.h"
#include "thumbnails/make_thumbnails.h"

namespace vellumark {
namespace {

// In the header band, right of the title: the band is 33 pixels high and the title ends near
// x = 440 (the designed controls below start at y = 32).
constexpr QRect kButtonGeometry(454, 6, 84, 21);

}  // namespace

// Builds the button and its menu and keeps the hooks for later clicks. This object is a child of
// the window, which deletes it.
ThumbnailTools::ThumbnailTools(QWidget* window, ThumbnailToolsHooks hooks)
    : QObject(window), window_(window), hooks_(std::move(hooks)) {
    button_ = MakeHeaderToolButton(
        window,
        {.object_name = QStringLiteral("thumbnail_tools_button"),
         .caption = QStringLiteral("Thumbnails"),
         .accessible_name = QStringLiteral("Thumbnails"),
         .description =
             QStringLiteral("Make thumbnails from the pictures, or show how they pair up")},
        kButtonGeometry);
    button_->setPopupMode(QToolButton::InstantPopup);

    auto* menu = new QMenu(button_);
    menu->setObjectName(QStringLiteral("thumbnail_tools_menu"));
    menu->setAccessibleName(QStringLiteral("Thumbnails"));
    QAction* make = menu->addAction(QStringLiteral("Make thumbnails..."));
    make->setObjectName(QStringLiteral("make_thumbnails_action"));
    QAction* pairs = menu->addAction(QStringLiteral("Show pairs..."));
    pairs->setObjectName(QStringLiteral("show_pairs_action"));
    // setMenu does not take ownership; the menu is freed because the button is its parent.
    button_->setMenu(menu);
    connect(make, &QAction::triggered, this, &ThumbnailTools::OpenMakeThumbnails);
    connect(pairs, &QAction::triggered, this, &ThumbnailTools::OpenPairView);
}

// Asks the hook for the folders at every opening, so the dialog starts from what the window holds
// now.
ThumbnailsDialog* ThumbnailTools::OpenMakeThumbnails() {
    const auto [thumbnail_folder, picture_folder] = hooks_.folders();
    // A thumbnail field that names no folder (its placeholder text, say) gives way to a new
    // folder beside the pictures.
    const std::string thumbnails = IsExistingDirectory(thumbnail_folder)
                                       ? thumbnail_folder
                                       : ThumbnailsFolderBeside(picture_folder);
    auto* dialog = new ThumbnailsDialog(picture_folder, thumbnails, window_);
    // The dialog deletes itself when it closes, so the returned pointer must not be kept beyond
    // that.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The dialog stores its report before it emits RunEnded, so this reads the run that just
    // ended. A cancelled run without a problem also calls the hook, since it may have left new
    // thumbnails; a refused run does not. Of the hooks, only this one may be empty.
    connect(dialog, &ThumbnailsDialog::RunEnded, this, [this, dialog] {
        const auto& report = dialog->LastReport();
        if (report && report->problem == ThumbnailRunProblem::kNone && hooks_.thumbnails_made)
            hooks_.thumbnails_made(dialog->ThumbnailsFolder());
    });
    dialog->open();
    return dialog;
}

// Both lists come from one hook call, so they belong to the same moment, and are moved into the
// view, which also deletes itself on closing.
QWidget* ThumbnailTools::OpenPairView() {
    auto [thumbnails, pictures] = hooks_.pairs();
    auto* view = new PairView(std::move(thumbnails), std::move(pictures), window_);
    view->setAttribute(Qt::WA_DeleteOnClose);
    view->open();
    return view;
}

}  // namespace vellumark
