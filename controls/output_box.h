// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

#include <Qsci/qsciscintilla.h>

namespace vellumark {

// The big text box that shows generated HTML: coloured by the HTML lexer, no frame, no word
// wrap, lines ended by CR LF, Tab typed as a tab character. The user may edit and copy the
// text. Texts cross this boundary as UTF-8 bytes.
class OutputBox : public QsciScintilla {
    Q_OBJECT

public:
    explicit OutputBox(QWidget* parent = nullptr);

    // Replaces everything shown with `text`, in one step. Each line of `text` ends in CR LF; the
    // ending of the last line does not open an empty line of its own.
    void ReplaceLines(std::string_view text);

    // Empties the box, in one step that cannot be undone, as ReplaceLines does.
    void clear() override;

    // Everything shown, as bytes.
    std::string Bytes() const;

    // Font for the text and every syntax colour.
    void setTextFont(const QFont& font);

private:
    // Puts `text` in place of everything, outside the undo history.
    void ReplaceAll(std::string_view text);
};

}  // namespace vellumark
