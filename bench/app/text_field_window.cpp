// SPDX-License-Identifier: GPL-3.0-or-later
// A second reference for the cold-start benchmark: the hello-world window with a single Qt text
// field in it, holding a folder path. A text field lays out its text when it is made, so unlike
// the hello-world's label it starts the font machinery before the window is mapped. Any window
// with a field to type in pays at least this much before it appears.

#include <QApplication>
#include <QLineEdit>
#include <QWidget>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Hello"));
    window.resize(544, 612);
    auto* field = new QLineEdit(QStringLiteral("/home/user/Pictures/thumbnails"), &window);
    field->setGeometry(8, 48, 400, 21);
    window.show();
    return QApplication::exec();
}
