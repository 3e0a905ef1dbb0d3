// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QListWidget>
#include <QStringList>

namespace vellumark {

// A borderless list of text lines, 16 pixels each, drawn in alternating colours (light grey
// RGB CCCCCC for the first line, then white), the selected line yellow.
class LogListBox : public QListWidget {
    Q_OBJECT

public:
    explicit LogListBox(QWidget* parent = nullptr);

    // Puts `line` above every other line.
    void insertLineAtTop(const QString& line);
    // The lines from the top down.
    QStringList lines() const;
};

}  // namespace vellumark
