// SPDX-License-Identifier: GPL-3.0-or-later
// The baseline of the cold-start benchmark: the smallest Qt Widgets program that opens a window
// of the main window's size. Whatever the program needs beyond this before its window appears
// is the program's own start-up cost.

#include <QApplication>
#include <QWidget>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Hello"));
    window.resize(544, 612);
    window.show();
    return application.exec();
}
