#include <QApplication>

#include "app/qt_user_dialogs.h"
#include "app/tform1.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    // Also the caption of the box that reports unexpected failures.
    QApplication::setApplicationName(QStringLiteral("Vellumark Script Creator"));

    vellumark::QtUserDialogs dialogs;
    vellumark::TForm1 Form1(dialogs);
    dialogs.SetOwner(&Form1);
    Form1.show();
    // The first activation lists the folders named in the fields; ask for it rather than wait
    // for a window manager that may not hand it out by itself.
    Form1.activateWindow();
    return application.exec();
}
