// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's settings file (read at creation, written when the window goes) and files
// dropped onto its thumbnail and picture areas.

#include <sys/stat.h>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "controls/field_edit.h"
#include "controls/mouse_only_checkbox.h"
#include "tests/support/find_control.h"
#include "tests/support/main_window_fixture.h"
#include "tests/support/recording_dialogs.h"

using vellumark::FieldEdit;
using vellumark::MouseOnlyCheckBox;
using vellumark::RecordingDialogs;
using vellumark::TForm1;

namespace {

// A file that is missing or cannot be opened reads as empty, just as an empty one does, so a
// comparison with non-empty content fails in both cases. Without the Text flag the bytes come back
// unchanged, which lets the tests check the \r\n line ends.
QByteArray ReadWhole(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failed write here means the test's own setup is broken, so qFatal ends the whole run instead
// of letting a test continue with the wrong settings file.
void WriteWhole(const QString& path, const QByteArray& content) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size()) {
        qFatal("cannot write %s", qPrintable(path));
    }
}

}  // namespace

// QObject has to be the first base for moc. Qt Test runs the private slots as tests, feeding a
// test from the slot of the same name plus _data where there is one. Tests that need stored
// settings write the file before OpenWindow, and those that check the saved file read it after
// CloseWindow.
class SettingsAndDropsTest : public QObject,
                             protected vellumark::testing_support::MainWindowFixture {
    Q_OBJECT

private slots:
    // Runs before each test and again before each data row, so the rows of a table do not build on
    // one another.
    void init();
    // Also runs after a failed check, which returns early from the test and can leave the window
    // open.
    void cleanup();

    void firstStartCreatesTheFileAtExit();
    void storedValues_data();
    void storedValues();
    void storedGeometry();
    void exitRewritesInTheProgramsOwnEncodings();
    void readOnlyFileIsReportedAndKept();
    void foldersKeepTheirBytes();

    void dropZones_data();
    void dropZones();
    void dropTakesItemsAsTheyAre();
    void dropWithoutLocalFilesClearsOnlyTheList();
    void fieldsLeaveDropsToTheWindow();

private:
    // Kept out of the slots so that Qt Test does not take it for a test.
    void Drop(const QList<QUrl>& urls, QPoint position);
};

void SettingsAndDropsTest::init() {
    StartFresh();
}

void SettingsAndDropsTest::cleanup() {
    TearDown();
}

// The position is in window coordinates and the events go straight to the form, without Qt's
// search for the widget under the pointer. sendEvent returns only after the event has been
// handled, so callers can check the result at once.
void SettingsAndDropsTest::Drop(const QList<QUrl>& urls, QPoint position) {
    // As a drag from a file manager arrives: it enters the window, then drops.
    QMimeData data;
    // Both events keep only a pointer to this object, so it has to outlive the two sendEvent
    // calls.
    data.setUrls(urls);
    QDragEnterEvent enter(position, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form_.get(), &enter);
    QDropEvent drop(QPointF(position), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form_.get(), &drop);
}

void SettingsAndDropsTest::firstStartCreatesTheFileAtExit() {
    OpenWindow();
    // With no settings file the fields show their designed texts. Those texts name no existing
    // folder, which is why the start-up reports both directories, thumbnails first.
    QCOMPARE(Control<FieldEdit>("API_edit1")->text(), "Folder containing thumbnails");
    QCOMPARE(Control<FieldEdit>("API_edit2")->text(), "Folder containing the pictures");
    QCOMPARE(Control<FieldEdit>("API_edit9")->text(), "0");
    QCOMPARE(dialogs_.errors, (std::vector<std::string>{"Thumbnail directory doesn't exist.",
                                                        "Picture directory doesn't exist."}));
    // The designed client area; the frame is the window system's.
    QCOMPARE(form_->size(), QSize(544, 612));
    // Taken before CloseWindow, while there is still a window to ask. Position and height depend
    // on the window system, so the expected file is built from these values.
    const QRect outer = form_->frameGeometry();
    CloseWindow();

    // The width saved is the designed outer width, whatever frame is drawn around the client.
    const QByteArray expected =
        "[TorvanZovuvu]\r\n"
        "top=" +
        QByteArray::number(outer.top()) +
        "\r\n"
        "left=" +
        QByteArray::number(outer.left()) +
        "\r\n"
        "width=560\r\n"
        "height=" +
        QByteArray::number(outer.height()) +
        "\r\n"
        "thumb_folder=Folder containing thumbnails\r\n"
        "files_folder=Folder containing the pictures\r\n"
        "thumb_alias=Web page alias for the thumbnails\r\n"
        "files_alias=Web page alias for the pictures\r\n"
        "check1=0\r\ncheck2=1\r\ncheck3=1\r\nduration=5000\r\ncheck4=0\r\ncheck5=1\r\n"
        "check6=1\r\ncheck7=0\r\nbackground=#000000\r\ncheck8=0\r\ncheck9=0\r\n"
        "shadedback=#000000\r\ncheck10=0\r\nfontsize=10\r\ncheck11=1\r\ncheck12=0\r\n"
        "check13=0\r\ncheck14=0\r\ncheck15=0\r\ncheck16=0\r\ncheck17=0\r\nfirstindex=0\r\n"
        // The options of the "More options..." dialog follow the designed keys.
        "lazythumbs=0\r\nthumbsizes=0\r\naltnames=0\r\naltcaptions=0\r\ndateasc=0\r\n"
        "datedesc=0\r\nhttps=0\r\n";
    // Comparing the whole file pins the order of the keys, the line ends and the number formats
    // along with the values.
    QCOMPARE(ReadWhole(SettingsFile()), expected);
    QVERIFY(dialogs_.failures.empty());
}

// The boolean rows are told apart by the designed state: check1 starts unticked and check2 ticked.
// So check1=2 has to change its box, while check2=yes has to leave its box ticked.
void SettingsAndDropsTest::storedValues_data() {
    QTest::addColumn<QByteArray>("stored");  // lines of the settings section
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("expected");  // a field's text, or "ticked" / "unticked"

    QTest::newRow("boolean 2") << QByteArray("check1=2") << "API_checkbox1"
                               << "ticked";
    QTest::newRow("boolean -1") << QByteArray("check1=-1") << "API_checkbox1"
                                << "ticked";
    QTest::newRow("boolean 0x10") << QByteArray("check1=0x10") << "API_checkbox1"
                                  << "ticked";
    QTest::newRow("boolean 0") << QByteArray("check2=0") << "API_checkbox2"
                               << "unticked";
    // "yes" is no number, so it counts neither as true nor as false and the designed tick stays.
    QTest::newRow("boolean yes keeps the design") << QByteArray("check2=yes") << "API_checkbox2"
                                                  << "ticked";
    QTest::newRow("boolean empty keeps the design") << QByteArray("check1=") << "API_checkbox1"
                                                    << "unticked";
    // A row looks at one control, so the same stored pair appears twice, once for each box.
    // Neither box unticks the other on loading.
    QTest::newRow("both sort boxes") << QByteArray("check16=1\r\ncheck17=1") << "API_checkbox16"
                                     << "ticked";
    QTest::newRow("both sort boxes, the other")
        << QByteArray("check16=1\r\ncheck17=1") << "API_checkbox17"
        << "ticked";
    // An empty value is not the same as a missing key: it clears the field, while a missing key
    // leaves the designed text.
    QTest::newRow("empty folder") << QByteArray("thumb_folder=") << "API_edit1"
                                  << "";
    QTest::newRow("duration as stored, letters too") << QByteArray("duration=abc") << "API_edit5"
                                                     << "abc";
    // The enclosing quotes are dropped and the spaces inside them are kept.
    QTest::newRow("quoted alias") << QByteArray("files_alias=\" /gal/ \"") << "API_edit4"
                                  << " /gal/ ";
    QTest::newRow("start index") << QByteArray("firstindex=12") << "API_edit9"
                                 << "12";
    // Key names match in any letter case, and spaces around the name and the value are ignored.
    QTest::newRow("hand-edited names") << QByteArray(" CHECK4 = 1 ") << "API_checkbox4"
                                       << "ticked";
}

void SettingsAndDropsTest::storedValues() {
    QFETCH(QByteArray, stored);
    QFETCH(QString, control);
    QFETCH(QString, expected);
    // The file has to exist before OpenWindow, since the settings are read when the window is
    // created. A row may hold several lines, joined by its own \r\n.
    WriteWhole(SettingsFile(), "[TorvanZovuvu]\r\n" + stored + "\r\n");
    OpenWindow();
    const QByteArray name = control.toUtf8();
    // The prefix of the control's name decides what is compared: the tick for a check box, the
    // text for a field.
    if (control.startsWith("API_checkbox")) {
        QCOMPARE(Control<MouseOnlyCheckBox>(name.constData())->isChecked(), expected == "ticked");
    } else {
        QCOMPARE(Control<FieldEdit>(name.constData())->text(), expected);
    }
}

void SettingsAndDropsTest::storedGeometry() {
    // Both hexadecimal spellings are read as numbers: 0x20 gives top 32 and $28 gives left 40.
    WriteWhole(SettingsFile(),
               "[TorvanZovuvu]\r\ntop=0x20\r\nleft=$28\r\nwidth=900\r\n"
               "height=700\r\nthumb_folder=\r\nfiles_folder=\r\n");
    OpenWindow();
    // Once the frame is known the stored outer frame is restored, the frame included.
    QTRY_COMPARE(form_->frameGeometry().height(), 700);
    const QRect outer = form_->frameGeometry();
    QCOMPARE(outer.top(), 32);
    QCOMPARE(outer.left(), 40);
    // The stored width of 900 has no effect: the client area keeps the designed 544.
    QCOMPARE(form_->width(), 544);     // the width limits win over a stored width
    QVERIFY(dialogs_.errors.empty());  // empty folder fields are passed over in silence
}

void SettingsAndDropsTest::exitRewritesInTheProgramsOwnEncodings() {
    // Known keys are rewritten where they stand: "top = 0x20" becomes "top=32", check1=2 becomes
    // check1=1 and width=900 becomes width=560. The comment line, the other section and the
    // unknown key stay as they are, and a semicolon inside a value does not start a comment.
    const QByteArray hand_written =
        "; my gallery\r\n"
        "[Other]\r\nkey=kept\r\n"
        "[TorvanZovuvu]\r\n"
        "top = 0x20\r\n"
        "width=900\r\n"
        "check1=2\r\n"
        "thumb_alias=/thumbs/ ;not a comment\r\n"
        "unknown=stays\r\n"
        "thumb_folder=\r\n"
        "files_folder=\r\n"
        "duration=abc\r\n";
    WriteWhole(SettingsFile(), hand_written);
    OpenWindow();
    // The window keeps its designed width, and the designed outer width goes back.
    QCOMPARE(form_->width(), 544);
    CloseWindow();

    const QByteArray written = ReadWhole(SettingsFile());
    const QByteArray expected_start =
        "; my gallery\r\n[Other]\r\nkey=kept\r\n[TorvanZovuvu]\r\n"
        "top=32\r\nwidth=560\r\ncheck1=1\r\nthumb_alias=/thumbs/ ;not a comment\r\n"
        "unknown=stays\r\nthumb_folder=\r\nfiles_folder=\r\n"
        "duration=abc\r\n";
    // Only the start and the end are compared. Keys that the file lacked are added after the
    // existing ones, and among them left and height depend on the window system.
    QCOMPARE(written.left(expected_start.size()), expected_start);
    QVERIFY(
        written.endsWith("\r\nfirstindex=0\r\nlazythumbs=0\r\nthumbsizes=0\r\naltnames=0\r\n"
                         "altcaptions=0\r\ndateasc=0\r\ndatedesc=0\r\nhttps=0\r\n"));
}

void SettingsAndDropsTest::readOnlyFileIsReportedAndKept() {
    const QByteArray original = "[TorvanZovuvu]\r\ncheck1=1\r\nthumb_folder=\r\nfiles_folder=\r\n";
    WriteWhole(SettingsFile(), original);
    // Mode bits do not stop root from writing, so this test needs an ordinary user.
    chmod(QFile::encodeName(SettingsFile()).constData(), 0444);
    OpenWindow();
    // Gives the window a changed value to save, so an unchanged file afterwards shows that nothing
    // was written.
    Control<FieldEdit>("API_edit3")->setText("/changed/");
    CloseWindow();

    QCOMPARE(dialogs_.failures,
             std::vector<std::string>{"Unable to write to " +
                                      QFile::encodeName(SettingsFile()).toStdString() + "."});
    QCOMPARE(ReadWhole(SettingsFile()), original);
}

void SettingsAndDropsTest::foldersKeepTheirBytes() {
    // Latin-1 "café" and a lone FF: folder names that no UTF-8 text stands for.
    const QByteArray root = QFile::encodeName(temp_->path());
    // In UTF-8 the byte E9 opens a three-byte sequence, and here nothing follows it; FF never
    // occurs in UTF-8 at all. A round trip through QString would therefore lose both names.
    const QByteArray thumbs = root + "/caf\xe9";
    const QByteArray pictures = root + "/\xff";
    // Qt cannot name these folders: they are made byte for byte.
    for (const QByteArray& folder : {thumbs, pictures}) {
        QVERIFY(mkdir(folder.constData(), 0755) == 0);
        const QByteArray file = folder + "/a.jpg";
        // An empty file is enough, as the scan lists it without needing picture data.
        FILE* jpeg = fopen(file.constData(), "wb");
        QVERIFY(jpeg != nullptr);
        fclose(jpeg);
    }
    WriteWhole(SettingsFile(), "[TorvanZovuvu]\r\nthumb_folder=" + thumbs +
                                   "\r\nfiles_folder=" + pictures + "\r\n");
    OpenWindow();
    // The start-up re-scan finds both folders.
    QCOMPARE(dialogs_.errors, std::vector<std::string>{});
    QCOMPARE(form_->thumbnail_files(),
             std::vector<std::string>{QByteArray(thumbs + "/a.jpg").toStdString()});
    QCOMPARE(form_->picture_files(),
             std::vector<std::string>{QByteArray(pictures + "/a.jpg").toStdString()});

    // A file dropped from such a folder: its path and folder keep their bytes too.
    const QByteArray dropped = pictures + "/a.jpg";
    // The slash is left out of the encoding so that the path keeps its parts, while FF travels as
    // %FF. The point lies in the thumbnail area, so the thumbnail folder now becomes the pictures
    // folder.
    Drop({QUrl::fromEncoded("file://" + dropped.toPercentEncoding("/"))}, QPoint(230, 57));
    QCOMPARE(form_->thumbnail_files(), std::vector<std::string>{dropped.toStdString()});
    CloseWindow();
    QByteArray written = ReadWhole(SettingsFile());
    // Both keys now hold the same folder, thumb_folder through the drop and files_folder from the
    // stored file. The \r\n on either side makes the match cover a whole line.
    QVERIFY2(written.contains(QByteArray("\r\nthumb_folder=" + pictures + "\r\n")),
             written.constData());
    QVERIFY2(written.contains(QByteArray("\r\nfiles_folder=" + pictures + "\r\n")),
             written.constData());

    // Once the user changes the text, the text is what is saved.
    OpenWindow();
    Control<FieldEdit>("API_edit2")->setText(QStringLiteral("/typed/été"));
    CloseWindow();
    written = ReadWhole(SettingsFile());
    QVERIFY2(written.contains("\r\nfiles_folder=/typed/\xc3\xa9t\xc3\xa9\r\n"),
             written.constData());
    // Only the edited field switches to its text, saved as UTF-8. The untouched one still writes
    // its original bytes after a second load and save.
    QVERIFY2(written.contains(QByteArray("\r\nthumb_folder=" + pictures + "\r\n")),
             written.constData());
}

// The bounds themselves lie outside the zones. Thumbnails take x from 9 to 531 and y from 49 to
// 96; pictures take y from 120 to 165. The edge rows sit one pixel apart on either side of each
// bound, so a change from "less than" to "less or equal" shows up.
void SettingsAndDropsTest::dropZones_data() {
    QTest::addColumn<QPoint>("position");
    QTest::addColumn<bool>("thumbnails");
    QTest::addColumn<bool>("pictures");

    QTest::newRow("middle of the thumbnail folder field") << QPoint(230, 57) << true << false;
    QTest::newRow("middle of the thumbnail alias field") << QPoint(270, 86) << true << false;
    QTest::newRow("middle of the picture alias field") << QPoint(270, 155) << false << true;
    QTest::newRow("lower part of the picture Browse button") << QPoint(490, 130) << false << true;
    // A point outside both zones changes nothing: lists, fields and labels stay as they were.
    QTest::newRow("heading Thumbnails:") << QPoint(30, 38) << false << false;
    QTest::newRow("options") << QPoint(100, 250) << false << false;
    QTest::newRow("output box") << QPoint(200, 500) << false << false;
    QTest::newRow("left bound x=8") << QPoint(8, 57) << false << false;
    QTest::newRow("inside x=9") << QPoint(9, 57) << true << false;
    QTest::newRow("inside x=531") << QPoint(531, 57) << true << false;
    QTest::newRow("right bound x=532") << QPoint(532, 57) << false << false;
    QTest::newRow("top bound y=48") << QPoint(200, 48) << false << false;
    QTest::newRow("inside y=49") << QPoint(200, 49) << true << false;
    QTest::newRow("inside y=96") << QPoint(200, 96) << true << false;
    QTest::newRow("bottom bound y=97") << QPoint(200, 97) << false << false;
    QTest::newRow("top bound y=119") << QPoint(200, 119) << false << false;
    QTest::newRow("inside y=120") << QPoint(200, 120) << false << true;
    QTest::newRow("inside y=165") << QPoint(200, 165) << false << true;
    QTest::newRow("bottom bound y=166") << QPoint(200, 166) << false << false;
}

void SettingsAndDropsTest::dropZones() {
    QFETCH(QPoint, position);
    QFETCH(bool, thumbnails);
    QFETCH(bool, pictures);
    // Empty folder fields leave both lists empty at the start, so whatever a list holds later came
    // from the drop.
    WriteWhole(SettingsFile(), "[TorvanZovuvu]\r\nthumb_folder=\r\nfiles_folder=\r\n");
    OpenWindow();
    // The last path lies in a different folder from the first two, which shows that the folder
    // field follows the last item: "/other", not "/photos".
    const std::vector<std::string> paths = {"/photos/a.jpg", "/photos/b.jpg", "/other/c.jpg"};
    QList<QUrl> urls;
    for (const std::string& path : paths)
        urls << QUrl::fromLocalFile(QString::fromStdString(path));

    Drop(urls, position);
    // Both sides are checked for each row, so a drop in one zone must also leave the other zone's
    // list, field and label alone.
    QCOMPARE(form_->thumbnail_files(), thumbnails ? paths : std::vector<std::string>{});
    QCOMPARE(form_->picture_files(), pictures ? paths : std::vector<std::string>{});
    QCOMPARE(Control<FieldEdit>("API_edit1")->text(), thumbnails ? "/other" : "");
    QCOMPARE(Control<QLabel>("Label2")->text(), thumbnails ? "Thumbnails (3):" : "Thumbnails:");
    QCOMPARE(Control<FieldEdit>("API_edit2")->text(), pictures ? "/other" : "");
    QCOMPARE(Control<QLabel>("Label1")->text(), pictures ? "Pictures (3):" : "Pictures:");
}

void SettingsAndDropsTest::dropTakesItemsAsTheyAre() {
    WriteWhole(SettingsFile(), "[TorvanZovuvu]\r\nthumb_folder=\r\nfiles_folder=\r\n");
    OpenWindow();
    const QPoint thumbnail_area(230, 57);
    Drop({QUrl::fromLocalFile("/photos/one.jpg"), QUrl::fromLocalFile("/photos/two.jpg")},
         thumbnail_area);
    // A second drop replaces the first; a folder and a text file are items like any other, a
    // web address is none, and nothing is looked up on disk.
    Drop({QUrl::fromLocalFile("/photos/album"), QUrl("https://example.org/x.jpg"),
          QUrl::fromLocalFile("/a long/path:with\\odd 12:30.txt")},
         thumbnail_area);
    QCOMPARE(form_->thumbnail_files(),
             (std::vector<std::string>{"/photos/album", "/a long/path:with\\odd 12:30.txt"}));
    // The folder is that of the last local file, cut at the last slash. Backslash, colon and
    // spaces are ordinary characters in the name.
    QCOMPARE(Control<FieldEdit>("API_edit1")->text(), "/a long");
    // The web address is no entry, but it was one of the three items dropped.
    QCOMPARE(Control<QLabel>("Label2")->text(), "Thumbnails (3):");

    // For a file directly under the root the folder is "/", not an empty text.
    Drop({QUrl::fromLocalFile("/top.jpg")}, thumbnail_area);
    QCOMPARE(Control<FieldEdit>("API_edit1")->text(), "/");
}

void SettingsAndDropsTest::dropWithoutLocalFilesClearsOnlyTheList() {
    WriteWhole(SettingsFile(), "[TorvanZovuvu]\r\nthumb_folder=\r\nfiles_folder=\r\n");
    OpenWindow();
    const QPoint picture_area(270, 155);
    Drop({QUrl::fromLocalFile("/photos/one.jpg")}, picture_area);
    QCOMPARE(form_->picture_files().size(), 1u);

    // With no local file among the items there is no path to take a folder from, so the field
    // keeps "/photos" from the first drop while the list is emptied.
    Drop({QUrl("https://example.org/x.jpg")}, picture_area);
    QVERIFY(form_->picture_files().empty());
    QCOMPARE(Control<FieldEdit>("API_edit2")->text(), "/photos");
    QCOMPARE(Control<QLabel>("Label1")->text(), "Pictures (1):");
}

// Qt offers a drag to the widget under the pointer and moves on to its parents only if that widget
// does not accept drops. Line edits accept them by default and would insert the address as text.
// Drop() bypasses this search, so the other tests would not notice such a field.
void SettingsAndDropsTest::fieldsLeaveDropsToTheWindow() {
    OpenWindow();
    QVERIFY(form_->acceptDrops());
    // findChildren also descends into nested widgets, so a field inside a panel is checked too.
    for (const QWidget* child : form_->findChildren<QWidget*>()) {
        QVERIFY2(!child->acceptDrops(), qPrintable(child->objectName()));
    }
}

// Creates the QApplication that widgets need and runs the tests. The moc output is included below
// because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(SettingsAndDropsTest)
#include "settings_and_drops_test.moc"
