// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/output_box.h"

#include <QAccessible>
#include <QFontInfo>

#include <Qsci/qscilexerhtml.h>

namespace vellumark {

OutputBox::OutputBox(QWidget* parent) : QsciScintilla(parent) {
    setFrameStyle(QFrame::NoFrame);
    setUtf8(true);
    setEolMode(EolWindows);
    setWrapMode(WrapNone);
    setIndentationsUseTabs(true);
    setTabIndents(false);
    for (int margin = 0; margin < 3; ++margin)
        setMarginWidth(margin, 0);
    setLexer(new QsciLexerHTML(this));
}

void OutputBox::setTextFont(const QFont& font) {
    // Scintilla sizes its styles in points only; a font given in pixels would come out tiny.
    // Scintilla takes a single family name, so hand it the face actually found.
    QFont sized = font;
    sized.setFamilies({QFontInfo(font).family()});
    if (font.pixelSize() > 0) sized.setPointSizeF(font.pixelSize() * 72.0 / logicalDpiY());
    QsciLexer* colours = lexer();
    colours->setDefaultFont(sized);
    colours->setFont(sized);  // every style
    // The lexer's styles are copied into the editor when it is set, so set it again.
    setLexer(colours);
    for (int margin = 0; margin < 3; ++margin)
        setMarginWidth(margin, 0);
}

void OutputBox::ReplaceLines(std::string_view text) {
    if (text.ends_with("\r\n")) text.remove_suffix(2);
    ReplaceAll(text);
    SendScintilla(SCI_GOTOPOS, 0UL);
}

void OutputBox::clear() {
    ReplaceAll("");
}

void OutputBox::ReplaceAll(std::string_view text) {
    // A generated snippet can run to tens of megabytes: keep it out of the undo history, and
    // hand the bytes over without a detour through QString.
    SendScintilla(SCI_SETUNDOCOLLECTION, 0UL);
    // Each change notice makes the editor copy the changed text and convert all of it to UTF-16
    // for screen readers, twice the work of taking the text itself. Without a reader listening,
    // the notices are held back and the signals they would have raised are sent afterwards.
    const bool readers_listening = QAccessible::isActive();
    const long notices = SendScintilla(SCI_GETMODEVENTMASK);
    if (!readers_listening) SendScintilla(SCI_SETMODEVENTMASK, 0UL);
    const long lines_before = SendScintilla(SCI_GETLINECOUNT);
    SendScintilla(SCI_SETTARGETRANGE, 0UL, SendScintilla(SCI_GETLENGTH));
    SendScintilla(SCI_REPLACETARGET, static_cast<unsigned long>(text.size()), text.data());
    if (!readers_listening) {
        SendScintilla(SCI_SETMODEVENTMASK, static_cast<unsigned long>(notices));
        emit textChanged();
        if (SendScintilla(SCI_GETLINECOUNT) != lines_before) emit linesChanged();
    }
    SendScintilla(SCI_SETUNDOCOLLECTION, 1UL);
    SendScintilla(SCI_EMPTYUNDOBUFFER);
}

std::string OutputBox::Bytes() const {
    std::string bytes(static_cast<std::size_t>(SendScintilla(SCI_GETLENGTH)), '\0');
    // SCI_GETTEXT writes a terminating NUL, which std::string already has room for.
    SendScintilla(SCI_GETTEXT, static_cast<unsigned long>(bytes.size() + 1), bytes.data());
    return bytes;
}

}  // namespace vellumark
