// SPDX-License-Identifier: GPL-3.0-or-later
// The stand-in widgets on their own: mouse-only check boxes, numeric fields, the output box.

#include <QAction>
#include <QClipboard>
#include <QFontInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QRawFont>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <Qsci/qscilexerhtml.h>
#include <memory>

#include "controls/field_edit.h"
#include "controls/mouse_only_checkbox.h"
#include "controls/output_box.h"
#include "controls/window_font.h"

using vellumark::FieldEdit;
using vellumark::MouseOnlyCheckBox;
using vellumark::OutputBox;

namespace {

// The two ways a field is left in the tidying rows. ByEnter sends Return to the field itself, and
// ByFocusChange gives the focus to the second field. Every tidying row runs once for each, so both
// ways are held to the same results.
enum class Leave { ByEnter, ByFocusChange };

}  // namespace

// Lets a Leave travel in a QVariant, which addColumn<Leave> and QFETCH need. The macro specialises
// a Qt template, so it has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Leave)

class ControlsTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs init before and cleanup after each test function, and again for each row of a
    // data table, so no row sees text, focus or a check mark left by another.
    void init();
    void cleanup();

    void checkBoxClickFlipsThenReportsNewState();
    void checkBoxSetFromCodeReportsNothing();
    void checkBoxReleaseOutsideCancels();
    void checkBoxIgnoresKeyboard();

    // Qt pairs a slot with its table by name: the one ending in _data runs first and fills the
    // rows. Rename both together, or the test loses its data.
    void numericFieldTyping_data();
    void numericFieldTyping();
    void numericFieldTidying_data();
    void numericFieldTidying();
    void pastedTextWaitsForTidying();
    void pasteKeepsTheFirstLine_data();
    void pasteKeepsTheFirstLine();
    void fieldKeepsPathBytesUntilEdited();
    void fieldBackgroundFollowsFocus();

    void outputBoxShowsExactlyTheLines_data();
    void outputBoxShowsExactlyTheLines();
    void outputBoxTabInsertsTab();
    void outputBoxColoursWhatItShowsAndReportsChanges();

    void installedFamiliesChooseTheFaceTheWholeListWould_data();
    void installedFamiliesChooseTheFaceTheWholeListWould();
    void outputBoxTextSharesTheWindowFontsEngine();

private:
    // A window with one check box, one field under test and a second field to move focus to.
    QWidget* window_ = nullptr;
    // These three belong to window_ through its layout, so they are usable only between init and
    // cleanup and must not be deleted on their own.
    MouseOnlyCheckBox* box_ = nullptr;
    FieldEdit* field_ = nullptr;
    FieldEdit* other_field_ = nullptr;
};

void ControlsTest::init() {
    window_ = new QWidget;
    // A layout made with the window as parent hands the widgets added to it to that window, which
    // is why they are created without a parent.
    auto* layout = new QVBoxLayout(window_);
    box_ = new MouseOnlyCheckBox;
    box_->setCaption(QStringLiteral("Option"));
    box_->setFixedSize(120, 18);
    field_ = new FieldEdit;
    // field_ starts numeric and other_field_ keeps its default mode. pasteKeepsTheFirstLine relies
    // on this pair to cover both kinds; tests that need another mode set it themselves.
    field_->setNumeric(true);
    other_field_ = new FieldEdit;
    layout->addWidget(box_);
    layout->addWidget(field_);
    layout->addWidget(other_field_);
    window_->show();
    // A widget reports focus only while its window is active, so the focus and tidying tests would
    // fail without this wait. When the check fails here, Qt Test does not run the test function.
    QVERIFY(QTest::qWaitForWindowActive(window_));
}

void ControlsTest::cleanup() {
    // Deleting the window takes its children along, including the output boxes that some tests add
    // to it.
    delete window_;
    window_ = nullptr;
}

void ControlsTest::checkBoxClickFlipsThenReportsNewState() {
    QSignalSpy clicks(box_, &MouseOnlyCheckBox::clicked);
    // The handler must see the state already flipped.
    bool state_seen_by_handler = false;
    // The lambda holds a reference to a local variable. That works because both clicks happen
    // before the function returns, and cleanup then destroys the box together with the connection.
    connect(box_, &MouseOnlyCheckBox::clicked, box_,
            [this, &state_seen_by_handler] { state_seen_by_handler = box_->isChecked(); });

    QTest::mouseClick(box_, Qt::LeftButton);
    QVERIFY(box_->isChecked());
    QVERIFY(state_seen_by_handler);
    QTest::mouseClick(box_, Qt::LeftButton);
    QVERIFY(!box_->isChecked());
    // The second click clears the box, so the handler must have overwritten its earlier true with
    // false.
    QVERIFY(!state_seen_by_handler);

    QCOMPARE(clicks.count(), 2);
    // The signal's argument carries the new state: true after the first click, false after the
    // second.
    QCOMPARE(clicks.at(0).at(0).toBool(), true);
    QCOMPARE(clicks.at(1).at(0).toBool(), false);
}

void ControlsTest::checkBoxSetFromCodeReportsNothing() {
    QSignalSpy clicks(box_, &MouseOnlyCheckBox::clicked);
    // Three calls, each a real change of state (on, off, on), so the silence below cannot come
    // from setting a value the box already had.
    box_->setChecked(true);
    box_->setChecked(false);
    box_->setChecked(true);
    QVERIFY(box_->isChecked());
    QCOMPARE(clicks.count(), 0);
}

void ControlsTest::checkBoxReleaseOutsideCancels() {
    QSignalSpy clicks(box_, &MouseOnlyCheckBox::clicked);
    QTest::mousePress(box_, Qt::LeftButton);
    // The press lands inside the box, the release 20 pixels past its right edge: x is 140 for a
    // box 120 wide. The event still goes to the box, as it does for a widget that holds the mouse
    // after a press.
    QTest::mouseRelease(box_, Qt::LeftButton, {}, QPoint(box_->width() + 20, 5));
    QVERIFY(!box_->isChecked());
    QCOMPARE(clicks.count(), 0);
}

void ControlsTest::checkBoxIgnoresKeyboard() {
    QCOMPARE(box_->focusPolicy(), Qt::NoFocus);
    QSignalSpy clicks(box_, &MouseOnlyCheckBox::clicked);
    // The key event is sent straight to the box, focus or not. So this checks the box's own key
    // handling, which the focus policy above does not cover.
    QTest::keyClick(box_, Qt::Key_Space);
    QVERIFY(!box_->isChecked());
    QCOMPARE(clicks.count(), 0);
}

void ControlsTest::numericFieldTyping_data() {
    QTest::addColumn<bool>("numeric");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");

    QTest::newRow("digits and signs pass") << true << "+12-3"
                                           << "+12-3";
    // Characters are dropped one at a time and the rest still goes in: a, b, the point, the space
    // and c vanish, leaving 123.
    QTest::newRow("letters, points and spaces dropped") << true << "a1b.2 c3"
                                                        << "123";
    QTest::newRow("a letter alone leaves the field as it was") << true << "x"
                                                               << "";
    QTest::newRow("text field takes anything") << false << "a1b.2 c3"
                                               << "a1b.2 c3";
}

void ControlsTest::numericFieldTyping() {
    QFETCH(bool, numeric);
    QFETCH(QString, typed);
    QFETCH(QString, shown);

    field_->setNumeric(numeric);
    field_->setFocus();
    field_->clear();
    // Each character arrives as its own key event, so the field can judge it alone. A paste
    // arrives whole, and is tested apart.
    QTest::keyClicks(field_, typed);
    QCOMPARE(field_->text(), shown);
    // Backspace is an editing key, not a typed character.
    if (!shown.isEmpty()) {
        // The filter for typed characters must let editing keys through: "+12-3" becomes "+12-".
        // With nothing shown there is nothing to remove, so those rows skip this.
        QTest::keyClick(field_, Qt::Key_Backspace);
        QCOMPARE(field_->text(), shown.chopped(1));
    }
}

void ControlsTest::numericFieldTidying_data() {
    QTest::addColumn<bool>("numeric");
    QTest::addColumn<QString>("text");
    QTest::addColumn<Leave>("leave");
    QTest::addColumn<QString>("tidied");

    // Each row below is added twice, under names such as "empty becomes 0, leaving" and "empty
    // becomes 0, Enter", which keeps the names distinct in a report.
    for (const auto& [how, name] :
         {std::pair{Leave::ByFocusChange, "leaving"}, std::pair{Leave::ByEnter, "Enter"}}) {
        // The copy in the capture is needed because C++17 does not let a lambda capture a
        // structured binding directly.
        const auto row = [name = name](const char* what) -> QTestData& {
            return QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(what, name)));
        };
        // Tidying keeps what stands before the first letter and drops all the rest, so the 3 after
        // the letter goes too. Typing differs: it would drop only the letter.
        row("cut before the first letter") << true << "12a3" << how << "12";
        // Only a field that was empty to begin with gets the 0. In the next row the text is cut
        // down to nothing, and the field then stays empty.
        row("empty becomes 0") << true << "" << how << "0";
        row("cut to nothing stays empty") << true << "abc" << how << "";
        row("several signs stay") << true << "+-1" << how << "+-1";
        row("sign after digits stays") << true << "1-2+" << how << "1-2+";
        // A space is neither digit nor sign, so the cut falls at the very start and the 7 is lost
        // with it.
        row("leading space cuts everything") << true << " 7" << how << "";
        row("text field untouched") << false << "abc" << how << "abc";
        row("empty text field stays empty") << false << "" << how << "";
    }
}

void ControlsTest::numericFieldTidying() {
    QFETCH(bool, numeric);
    QFETCH(QString, text);
    QFETCH(Leave, leave);
    QFETCH(QString, tidied);

    field_->setNumeric(numeric);
    // The field must have the focus first, or moving to the other field would not be a focus
    // change for this one and nothing would be tidied.
    field_->setFocus();
    // Text set from code is shown as it is until the next tidying.
    field_->setText(text);
    QCOMPARE(field_->text(), text);
    if (leave == Leave::ByEnter) {
        QTest::keyClick(field_, Qt::Key_Return);
    } else {
        other_field_->setFocus();
        QVERIFY(!field_->hasFocus());
    }
    QCOMPARE(field_->text(), tidied);
}

void ControlsTest::pastedTextWaitsForTidying() {
    field_->setFocus();
    field_->clear();
    QGuiApplication::clipboard()->setText(QStringLiteral("12a3"));
    QTest::keyClick(field_, Qt::Key_V, Qt::ControlModifier);
    // The paste bypasses the filter for typed characters, so the letter shows until the field is
    // left. Only then does the cut at the first letter give 12.
    QCOMPARE(field_->text(), QStringLiteral("12a3"));
    other_field_->setFocus();
    QCOMPARE(field_->text(), QStringLiteral("12"));
}

void ControlsTest::pasteKeepsTheFirstLine_data() {
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<bool>("byMenu");  // the context menu's Paste, else Ctrl+V
    QTest::addColumn<QString>("expected");

    // The field holds "ab" with the cursor between the letters.
    QTest::newRow("LF") << "one\ntwo" << false << "aoneb";
    QTest::newRow("CR LF") << "one\r\ntwo\r\n" << false << "aoneb";
    QTest::newRow("CR") << "one\rtwo" << false << "aoneb";
    // Everything after the first break is dropped, however many lines follow, so only the x goes
    // in.
    QTest::newRow("a second section") << "x\n[TorvanZovuvu]\ntop=0" << false << "axb";
    // The first line is empty here, so the paste adds nothing and the field keeps its "ab".
    QTest::newRow("break first") << "\nnext" << false << "ab";
    QTest::newRow("one line") << "one two" << false << "aone twob";
    QTest::newRow("menu") << "one\ntwo" << true << "aoneb";
}

void ControlsTest::pasteKeepsTheFirstLine() {
    QFETCH(QString, clipboard);
    QFETCH(bool, byMenu);
    QFETCH(QString, expected);
    for (FieldEdit* field : {field_, other_field_}) {  // numeric or not
        field->setFocus();
        field->setText(QStringLiteral("ab"));
        // Setting the text leaves the cursor at the end, so it is moved back between the letters.
        // A paste of "one" then gives "aoneb" and shows that the text on both sides survives.
        field->setCursorPosition(1);
        QGuiApplication::clipboard()->setText(clipboard);
        if (byMenu) {
            // The menu is the caller's to delete, and the unique_ptr does so even when a check
            // below returns early.
            std::unique_ptr<QMenu> menu(field->createFieldContextMenu());
            // The action is looked up by object name, not by its label, which may be translated.
            auto* paste = menu->findChild<QAction*>(QStringLiteral("edit-paste"));
            QVERIFY(paste != nullptr);
            paste->trigger();
        } else {
            QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
        }
        // Compared inside the loop because the next pass takes the focus from field_, and leaving
        // a numeric field tidies it.
        QCOMPARE(field->text(), expected);
    }
}

void ControlsTest::fieldKeepsPathBytesUntilEdited() {
    // Latin-1 "café" and a lone FF: no UTF-8 text can stand for them.
    const QByteArray path("/photos/caf\xe9/\xff");
    other_field_->setFileSystemText(path);
    // The exact bytes must come back although the shown text cannot express them. The next check
    // asks only for the readable start of the text, not for how the odd bytes are drawn.
    QCOMPARE(other_field_->fileSystemText(), path);
    QVERIFY(other_field_->text().startsWith(QStringLiteral("/photos/caf")));

    // Edited, the field holds what it shows.
    other_field_->setFocus();
    // The cursor goes to the end with no selection, so the x is added to the text and does not
    // replace it.
    other_field_->end(false);
    QTest::keyClick(other_field_, Qt::Key_X);
    QCOMPARE(other_field_->fileSystemText(), other_field_->text().toUtf8());
    // After one keystroke the original bytes no longer count: what comes back is the UTF-8 of the
    // shown text, which cannot begin with the lone E9.
    QVERIFY(!other_field_->fileSystemText().startsWith(path));

    // Setting text from code also replaces any remembered bytes. Each é is the two bytes C3 A9 in
    // UTF-8.
    other_field_->setText(QStringLiteral("/typed/été"));
    QCOMPARE(other_field_->fileSystemText(), QByteArray("/typed/\xc3\xa9t\xc3\xa9"));
}

void ControlsTest::fieldBackgroundFollowsFocus() {
    const QColor resting(0xD5, 0xD5, 0xFF);
    field_->setRestingColor(resting);
    // The focus is moved away first so that the resting colour is checked on a field known not to
    // have it.
    other_field_->setFocus();
    QCOMPARE(field_->palette().color(QPalette::Base), resting);
    field_->setFocus();
    QCOMPARE(field_->palette().color(QPalette::Base), QColor(0xCA, 0xFF, 0xCA));
    other_field_->setFocus();
    QCOMPARE(field_->palette().color(QPalette::Base), resting);
}

void ControlsTest::installedFamiliesChooseTheFaceTheWholeListWould_data() {
    QTest::addColumn<QStringList>("preferred");
    QTest::addColumn<bool>("anyInstalled");
    QTest::newRow("window") << vellumark::PreferredWindowFamilies() << true;
    QTest::newRow("title") << vellumark::PreferredTitleFamilies() << true;
    QTest::newRow("missing first") << QStringList{"No Such Family", "DejaVu Sans"} << true;
    // The result may hold only names spelled as in the preferred list, so an installed "DejaVu
    // Sans" has to be matched without regard to case and reported as "dejavu sans".
    QTest::newRow("other case") << QStringList{"No Such Family", "dejavu sans"} << true;
    QTest::newRow("none installed") << QStringList{"No Such Family", "Nor This One"} << false;
}

void ControlsTest::installedFamiliesChooseTheFaceTheWholeListWould() {
    QFETCH(QStringList, preferred);
    QFETCH(bool, anyInstalled);
    const QStringList installed = vellumark::InstalledFamilies(preferred);
    QVERIFY(!installed.isEmpty());
    // Never a family of its own, and the whole list back when none is there.
    for (const QString& family : installed)
        QVERIFY2(preferred.contains(family), qPrintable(family));
    if (!anyInstalled) QCOMPARE(installed, preferred);

    QFont whole;
    whole.setFamilies(preferred);
    whole.setPixelSize(11);
    // Copied from the other font so that the size is the same and only the family list differs.
    QFont found = whole;
    found.setFamilies(installed);
    // QFontInfo tells which face was really chosen, not which was asked for. The shortened list
    // must lead to the same one.
    QCOMPARE(QFontInfo(found).family(), QFontInfo(whole).family());
}

void ControlsTest::outputBoxTextSharesTheWindowFontsEngine() {
    OutputBox box;
    const QFont window = vellumark::WindowFont();
    box.setTextFont(window);
    // Scintilla makes the font of a style from the style's face name and point size alone.
    char face[256] = {};
    // The cast selects the overload that takes a buffer for Scintilla to write into. The 0UL is
    // the number of the style asked about.
    box.SendScintilla(QsciScintillaBase::SCI_STYLEGETFONT, 0UL, static_cast<void*>(face));
    // The size comes in hundredths of a point, so 825 means 8.25 points. The plain size query
    // would lose the fraction, and with it perhaps the same pixel size.
    const long hundredths = box.SendScintilla(QsciScintillaBase::SCI_STYLEGETSIZEFRACTIONAL, 0);
    QFont asked(QString::fromUtf8(face));
    asked.setPointSizeF(static_cast<double>(hundredths) / 100.0);

    QCOMPARE(QFontInfo(asked).family(), QFontInfo(window).family());
    QCOMPARE(QFontInfo(asked).pixelSize(), QFontInfo(window).pixelSize());
    // One engine for both, not a second of the same face and size, loaded when the box first
    // shows.
    QVERIFY(QRawFont::fromFont(asked) == QRawFont::fromFont(window));
}

void ControlsTest::outputBoxShowsExactlyTheLines_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("shown");
    QTest::addColumn<int>("lines");

    QTest::newRow("final line ending adds no line")
        << QByteArray("a\r\nb\r\n") << QByteArray("a\r\nb") << 2;
    // Only one final line ending is taken off. The other stays and leaves an empty second line.
    QTest::newRow("an empty last line stays")
        << QByteArray("a\r\n\r\n") << QByteArray("a\r\n") << 2;
    QTest::newRow("no final line ending") << QByteArray("a\r\nb") << QByteArray("a\r\nb") << 2;
    // An empty editor still counts one line, so the expected number is 1, not 0.
    QTest::newRow("nothing") << QByteArray("") << QByteArray("") << 1;
    QTest::newRow("UTF-8 kept") << QByteArray("\xc3\xa9t\xc3\xa9.jpg\r\n")
                                << QByteArray("\xc3\xa9t\xc3\xa9.jpg") << 1;
}

void ControlsTest::outputBoxShowsExactlyTheLines() {
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, shown);
    QFETCH(int, lines);

    OutputBox box;
    // Old lines, some of them empty, and a user's edit are put in first, so that leftover text or
    // a surviving undo step would show up below.
    box.ReplaceLines("something that was there before\r\n\r\n\r\n");
    box.insert(QStringLiteral("typed by the user"));
    box.ReplaceLines(text.toStdString());
    QCOMPARE(QByteArray::fromStdString(box.Bytes()), shown);
    QCOMPARE(box.lines(), lines);
    // Replacing is not an edit the user could undo into an older snippet.
    QVERIFY(!box.isUndoAvailable());
}

void ControlsTest::outputBoxTabInsertsTab() {
    auto* box = new OutputBox(window_);
    window_->layout()->addWidget(box);
    box->show();
    box->setFocus();
    // Without this check the one after the Tab could not tell kept focus from focus that was never
    // there. The window's fields could take the focus if Tab moved it on.
    QVERIFY(box->hasFocus());
    QTest::keyClick(box, Qt::Key_Tab);
    QVERIFY(box->hasFocus());
    QCOMPARE(QByteArray::fromStdString(box->Bytes()), QByteArray("\t"));
}

void ControlsTest::outputBoxColoursWhatItShowsAndReportsChanges() {
    auto* box = new OutputBox(window_);
    window_->layout()->addWidget(box);
    // At this height only a small part of the 5000 lines is in view, so the last line comes into
    // view only by scrolling.
    window_->resize(524, 400);
    window_->show();
    box->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_));
    QSignalSpy text_changed(box, &OutputBox::textChanged);
    QSignalSpy lines_changed(box, &OutputBox::linesChanged);

    std::string text;
    for (int i = 0; i < 5000; ++i)
        text += "  <a href=\"p.jpg\" onClick=\"return viewer1.show(1)\">\r\n";
    box->ReplaceLines(text);
    // Replacing all the text must be reported as one change, not once for each line or for a
    // removal followed by an insertion.
    QCOMPARE(text_changed.count(), 1);
    QCOMPARE(lines_changed.count(), 1);
    const auto style_at = [box](long position) {
        return static_cast<int>(box->SendScintilla(OutputBox::SCI_GETSTYLEAT, position));
    };
    const auto line_start = [box](long line) {
        return box->SendScintilla(OutputBox::SCI_POSITIONFROMLINE, line);
    };
    // What is shown is coloured as HTML: the tag name, then an attribute name.
    box->viewport()->repaint();
    // Each line starts with two spaces and the opening bracket, so offset 3 is the a of the tag
    // and offset 5 the h of href.
    QCOMPARE(style_at(line_start(0) + 3), int(QsciLexerHTML::Tag));
    QCOMPARE(style_at(line_start(0) + 5), int(QsciLexerHTML::Attribute));
    // So is the last line, once scrolled to.
    box->SendScintilla(OutputBox::SCI_DOCUMENTEND);
    box->viewport()->repaint();
    // The final line ending is not shown, so the last of the 5000 lines is number 4999 and has
    // text to look at.
    QCOMPARE(style_at(line_start(4999) + 3), int(QsciLexerHTML::Tag));
    QCOMPARE(style_at(line_start(4999) + 5), int(QsciLexerHTML::Attribute));

    // Emptying the box reports the change and leaves nothing to undo into.
    box->clear();
    QCOMPARE(QByteArray::fromStdString(box->Bytes()), QByteArray());
    QCOMPARE(text_changed.count(), 2);
    QCOMPARE(lines_changed.count(), 2);
    QVERIFY(!box->isUndoAvailable());
    // A user's edit is still reported by the editor itself.
    box->insert(QStringLiteral("typed"));
    QCOMPARE(text_changed.count(), 3);
}

// Makes a main with a QApplication, which widgets need. The moc output is included below because
// the Q_OBJECT class is defined in this source file.
QTEST_MAIN(ControlsTest)
#include "controls_test.moc"
