#include <QApplication>
#include <QFile>

#include "app/qt_user_dialogs.h"
#include "app/settings/setting_keys.h"
#include "app/tform1.h"
#include "core/path_parts.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    // Also the caption of the box that reports unexpected failures.
    QApplication::setApplicationName(QStringLiteral("Vellumark Script Creator"));

    vellumark::QtUserDialogs dialogs;
    // The settings live beside the program, so that a copied folder keeps its settings.
    const std::string program_folder =
        QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString();
    vellumark::TForm1 Form1(
        dialogs, vellumark::JoinFolderAndName(program_folder, vellumark::kSettingsFileName));
    dialogs.SetOwner(&Form1);
    Form1.show();
    // The first activation lists the folders named in the fields; ask for it rather than wait
    // for a window manager that may not hand it out by itself.
    Form1.activateWindow();
    return application.exec();
}
