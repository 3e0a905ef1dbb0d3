// SPDX-License-Identifier: GPL-3.0-or-later
// The baseline of the cold-start benchmark: the conventional hello-world Qt Widgets program, a
// window of the main window's size that shows the words "Hello, world". The text makes it start
// the font machinery as any window with text must, though only for its first paint, after its
// window is mapped. Whatever the program needs beyond this before its window appears is its own
// start-up cost.

#include <QApplication>
#include <QLabel>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QLabel window(QStringLiteral("Hello, world"));
    window.setWindowTitle(QStringLiteral("Hello"));
    window.setAlignment(Qt::AlignCenter);
    window.resize(544, 612);
    window.show();
    return QApplication::exec();
}
