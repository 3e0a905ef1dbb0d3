// SPDX-License-Identifier: GPL-3.0-or-later
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "app/early_start.h"
#include "app/main_window.h"
#include "app/platform_preload.h"
#include "app/publish_dialog.h"
#include "app/qt_update_prompts.h"
#include "app/qt_user_dialogs.h"
#include "app/termination_signals.h"
#include "app/update_dialog.h"
#include "app/window_command_line.h"
#include "controls/accessible_controls.h"
#include "core/path_parts.h"
#include "core/program_locations.h"
#include "settings/setting_keys.h"
#include "thumbnails/thumbnail_maker_loader.h"
#include "website/session/publish_engine_loader.h"

namespace {

// Beside the program, so that a copied folder keeps its settings; in the user's configuration
// folder when the program's folder is not the user's to write (a system-wide install).
std::string ChooseSettingsPath() {
    const std::string program_folder =
        QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString();
    const QString config_folder =
        QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    const std::string folder =
        vellumark::SettingsFolder(program_folder, QFile::encodeName(config_folder).toStdString());
    // A folder that cannot be made shows up as the usual "Unable to write to" box at the end.
    if (folder != program_folder) QDir().mkpath(config_folder);
    return vellumark::JoinFolderAndName(folder, vellumark::kSettingsFileName);
}

// Where a module was found (exit 0), or why none was (exit 1).
int ReportModule(bool found, const std::string& path, const std::string& problem) {
    if (!found) {
        std::cerr << problem << '\n';
        return 1;
    }
    std::cout << path << '\n';
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    vellumark::KeepLibvipsModulesOut();
    // Before QApplication, which needs a display: --help and --version work without one.
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    // For installers and their tests: whether "Make thumbnails" and "Publish..." will find their
    // modules.
    if (arguments.size() == 1 && arguments[0] == "--check-thumbnail-maker") {
        const vellumark::LoadedThumbnailMaker& loaded = vellumark::ProgramThumbnailMaker();
        return ReportModule(loaded.maker != nullptr, loaded.path, loaded.problem);
    }
    if (arguments.size() == 1 && arguments[0] == "--check-publish-engine") {
        const vellumark::website::LoadedPublishEngine& loaded =
            vellumark::website::ProgramPublishEngine();
        return ReportModule(loaded.table != nullptr, loaded.path, loaded.problem);
    }
    if (const auto status = vellumark::AnswerWindowCommandLine(arguments, std::cout, std::cerr)) {
        return *status;
    }
    // Before the early start's thread exists, which would make the loading slower.
    vellumark::PreloadPlatformFiles(arguments);
    // Begun before QApplication: the X connection and Qt's plugins take long enough to hide it.
    vellumark::EarlyStart early_start;
    QApplication application(argc, argv);
    early_start.Wait();
    // Before any window exists: Qt keeps the first description it gives of each object.
    vellumark::InstallAccessibleControls();
    // Also the caption of the box that reports unexpected failures.
    QApplication::setApplicationName(QStringLiteral("Vellumark Script Creator"));
    // Lets the desktop match the window with its menu entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("example.vellumark.ScriptCreator"));

    vellumark::QtUserDialogs dialogs;
    vellumark::QtUpdatePrompts update_prompts;
    // The update dialog is made when "Update" is first pressed, not at start-up: nothing of it
    // is seen before, and the window appears sooner without it. The main window owns it.
    vellumark::Tf_update* f_update = nullptr;
    vellumark::TForm1 Form1(dialogs, ChooseSettingsPath(), [&] {
        if (f_update == nullptr) {
            f_update = new vellumark::Tf_update(update_prompts, vellumark::UpdateDialogSetup(),
                                                &Form1);  // the built-in server, port and keys
            update_prompts.SetOwner(f_update);
            // A started installer takes over: end as when the window is closed, once the dialog
            // is.
            QObject::connect(f_update, &vellumark::Tf_update::ApplicationEndRequested, &Form1,
                             &QWidget::close, Qt::QueuedConnection);
        }
        f_update->exec();
    });
    dialogs.SetOwner(&Form1);
    // Asked to end from outside: stop an update or publishing run (a publish records what it
    // sent, so the next one sends the rest), then end as when the window is closed, so the
    // settings are saved. Nobody may be there to close a message box: a failed save is
    // reported on standard error instead, and the program still ends.
    const vellumark::TerminationSignals end_requests([&f_update, &dialogs, &Form1] {
        dialogs.AnswerOnStandardError();
        if (f_update != nullptr) f_update->InterruptRun();
        if (auto* publish = Form1.findChild<vellumark::PublishDialog*>()) publish->CancelRun();
    });
    Form1.show();
    // The first activation lists the folders named in the fields; ask for it rather than wait
    // for a window manager that may not hand it out by itself.
    Form1.activateWindow();
    return QApplication::exec();
}
