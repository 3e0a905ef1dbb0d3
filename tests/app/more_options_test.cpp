// SPDX-License-Identifier: GPL-3.0-or-later
// The "More options..." button and dialog of the main window, offscreen: where the button
// sits, what assistive technologies are told, the boxes that exclude each other, and the
// options saved with the settings and used by "Generate List".

#include <QAccessible>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/more_options_dialog.h"
#include "controls/mouse_only_checkbox.h"
#include "controls/output_box.h"
#include "settings/window_inputs.h"
#include "tests/support/find_control.h"
#include "tests/support/jpeg_marker_files.h"
#include "tests/support/main_window_fixture.h"
#include "tests/support/recording_dialogs.h"

using vellumark::MoreOptionsDialog;
using vellumark::MouseOnlyCheckBox;
using vellumark::OutputBox;
using vellumark::RecordingDialogs;
using vellumark::TForm1;
using vellumark::testing_support::Control;
using vellumark::testing_support::ExifSegment;
using vellumark::testing_support::JpegWithSegments;

namespace {

// Drives the real main window through settings files, clicks and the text of the output box, and
// treats the options dialog as something made on demand. A test writes its settings first, then
// opens the window, reaches the boxes through Box(), which goes through Dialog(), and reads the
// settings file again after closing the window. The order matters: settings written after the
// window is open would not be the ones it started from, and the first call of Dialog() or Box()
// brings the dialog into being. The names here are the object names of the seven boxes.
const char* const kBoxes[] = {"More_lazy",    "More_sizes",    "More_altnames", "More_altcaptions",
                              "More_dateasc", "More_datedesc", "More_https"};

// Binary mode keeps the bytes as given, which JPEG data needs. The folder must exist already,
// since opening a stream creates only the file.
void WriteFile(const QString& path, const std::string& bytes) {
    std::ofstream file(QFile::encodeName(path).toStdString(), std::ios::binary);
    file << bytes;
}

// A file that cannot be opened gives an empty array, so a check for a line in it fails instead of
// reading nothing unnoticed.
QByteArray ReadWhole(const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

}  // namespace

// QObject has to be the first base for moc. The fixture supplies form_, temp_, dialogs_ and
// SettingsPath(), which the tests use directly.
class MoreOptionsTest : public QObject, protected vellumark::testing_support::MainWindowFixture {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void buttonSitsInTheHeaderBandClearOfEveryOtherControl();
    void everyNewControlHasAnAccessibleName();
    void altAndDateBoxesExcludeEachOther();
    void everyExclusiveGroupOfTheInputTableHoldsInItsBoxes_data();
    void everyExclusiveGroupOfTheInputTableHoldsInItsBoxes();
    void optionsAreSavedAndUsedByGenerateList();
    void storedOptionsHoldWhenTheDialogIsNeverOpened();

private:
    // The dialog as the user reaches it: made by the first press of its button.
    MoreOptionsDialog* Dialog() const {
        // Presses the button only while no dialog exists, then closes what it opened, so the
        // caller gets a hidden dialog. Once one exists this leaves it as it is, shown or hidden,
        // which lets a test ask for its visibility.
        if (form_->findChild<MoreOptionsDialog*>() == nullptr) {
            Control<QToolButton>("more_options_button")->click();
            Control<QDialog>("more_options_dialog")->close();
        }
        return Control<MoreOptionsDialog>("more_options_dialog");
    }
    // Looks only below the dialog, and makes the dialog if need be. A test about a dialog never
    // opened must not call this before its checks are done.
    MouseOnlyCheckBox* Box(const char* name) const {
        return vellumark::testing_support::Control<MouseOnlyCheckBox>(Dialog(), name);
    }
    // Clicks "Generate List" where the user would; what the output box then shows.
    QString GenerateList() const {
        // The click goes to the native window at a point mapped from the button, so Qt finds the
        // receiver itself: a control lying over the button would take the click. The list must be
        // complete when the click returns, as the box is read at once.
        QTest::mouseClick(form_->windowHandle(), Qt::LeftButton, {},
                          Control<QWidget>("API_grbutton3")->mapTo(form_.get(), QPoint(20, 14)));
        return QString::fromStdString(Control<OutputBox>("API_richedit1")->Bytes());
    }
    // Replaces the whole file. The caller ends each line with \r\n itself, because the header is
    // the only line ended here.
    void WriteSettings(const std::string& lines) const {
        std::ofstream settings(SettingsPath(), std::ios::binary);
        settings << "[TorvanZovuvu]\r\n" << lines;
    }
};

// Qt Test runs this before each test and each data row, so no row sees the settings or window of
// another.
void MoreOptionsTest::init() {
    StartFresh();
}

// Runs after a failed check too, so an early return from a test still ends here.
void MoreOptionsTest::cleanup() {
    TearDown();
}

void MoreOptionsTest::buttonSitsInTheHeaderBandClearOfEveryOtherControl() {
    OpenWindow();
    auto* button = Control<QToolButton>("more_options_button");
    QVERIFY(button->isVisible());
    // bottom() is the last row inside the button, top + height - 1: a button at y 4 and 25 high
    // gives 28 and passes, while one reaching row 33 fails.
    QVERIFY(button->geometry().bottom() < 33);
    QCOMPARE(button->text(), QStringLiteral("More options..."));
    // In front of the header band, which is painted over anything it covers.
    QCOMPARE(form_->childAt(button->geometry().center()), button);
    // Direct children share the form's coordinates with the button, so their geometries can be
    // compared without mapping.
    for (QWidget* control : form_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (control == button || control->objectName() == "API_gradient3") continue;
        if (!control->isVisible()) continue;
        // The title is a label as wide as its text: its box counts, not just its letters.
        QVERIFY2(!control->geometry().intersects(button->geometry()),
                 qPrintable(control->objectName()));
    }
    // The dialog may be missing or merely hidden before the first press; both count as not shown.
    QVERIFY(form_->findChild<MoreOptionsDialog*>() == nullptr ||
            !form_->findChild<MoreOptionsDialog*>()->isVisible());
    QTest::mouseClick(button, Qt::LeftButton);
    // Retries while events are handled, since showing may take a moment. Dialog() does not press
    // the button again here: the mouse click has already made the dialog.
    QTRY_VERIFY(Dialog()->isVisible());
    vellumark::testing_support::Control<QPushButton>(Dialog(), "more_options_close")->click();
    QTRY_VERIFY(!Dialog()->isVisible());
}

void MoreOptionsTest::everyNewControlHasAnAccessibleName() {
    OpenWindow();
    QWidget* controls[] = {
        Control<QToolButton>("more_options_button"),
        vellumark::testing_support::Control<QPushButton>(Dialog(), "more_options_close"), Dialog()};
    for (QWidget* control : controls)
        QVERIFY2(!control->accessibleName().isEmpty(), qPrintable(control->objectName()));
    for (const char* name : kBoxes) {
        MouseOnlyCheckBox* box = Box(name);
        QVERIFY2(!box->accessibleName().isEmpty(), name);
        QVERIFY2(!box->accessibleDescription().isEmpty(), name);
        // The accessible name has to be the visible caption itself, so what is read out and what
        // is seen cannot drift apart.
        QCOMPARE(box->accessibleName(), box->caption());
        QVERIFY(box->parentWidget() == Dialog());
    }
}

void MoreOptionsTest::altAndDateBoxesExcludeEachOther() {
    OpenWindow();
    const std::pair<const char*, const char*> pairs[] = {{"More_altnames", "More_altcaptions"},
                                                         {"More_dateasc", "More_datedesc"}};
    // For each pair: the first click ticks one, the second ticks the other and clears the first,
    // the third clears the second. Both end unticked, which tells these boxes from radio buttons,
    // where one would stay chosen.
    for (const auto& [first, second] : pairs) {
        Box(first)->click();
        QVERIFY(Box(first)->isChecked());
        Box(second)->click();
        QVERIFY(Box(second)->isChecked());
        QVERIFY(!Box(first)->isChecked());
        // Unticking leaves the other alone.
        Box(second)->click();
        QVERIFY(!Box(first)->isChecked() && !Box(second)->isChecked());
    }
    // Boxes of no common group may be ticked together.
    Box("More_lazy")->click();
    Box("More_https")->click();
    QVERIFY(Box("More_lazy")->isChecked() && Box("More_https")->isChecked());
}

// Makes one row for each input that belongs to a group, carrying its index in the table. A grouped
// input added to the table is thus tested with no change here.
void MoreOptionsTest::everyExclusiveGroupOfTheInputTableHoldsInItsBoxes_data() {
    QTest::addColumn<int>("input");
    for (std::size_t i = 0; i < vellumark::kWindowInputs.size(); ++i) {
        if (vellumark::kWindowInputs[i].group == vellumark::ExclusiveGroup::kNone) continue;
        const std::string key(vellumark::kWindowInputs[i].key);
        QTest::newRow(key.c_str()) << static_cast<int>(i);
    }
}

// Whether in the window or in the dialog, a click on a box of a group leaves no other box of
// that group ticked, also when a settings file ticked them all.
void MoreOptionsTest::everyExclusiveGroupOfTheInputTableHoldsInItsBoxes() {
    QFETCH(int, input);
    const std::vector<std::size_t> others =
        vellumark::ExcludedInputs(static_cast<std::size_t>(input));
    // A group of one would exclude nothing, and others.front() below needs at least one entry.
    QVERIFY(!others.empty());
    OpenWindow();
    Dialog();  // the dialog's boxes exist from here on
    // Searches from the form, which also reaches the boxes of the dialog, its child. That is why
    // the dialog has to be made first.
    const auto box_of = [this](std::size_t i) {
        const std::string name(vellumark::kWindowInputs[i].control);
        return Control<MouseOnlyCheckBox>(name.c_str());
    };
    // Collects names instead of a yes or no, so a failed comparison prints which box stayed
    // ticked.
    const auto others_ticked = [&] {
        QStringList ticked;
        for (const std::size_t other : others) {
            if (box_of(other)->isChecked()) ticked << box_of(other)->objectName();
        }
        return ticked;
    };
    MouseOnlyCheckBox* box = box_of(static_cast<std::size_t>(input));

    // setChecked() stands in for a settings file and must not clear the rest: with A and B both
    // ticked, the click on A then unticks A and has to clear B as well. Had setting B cleared A,
    // the click would tick A and the next check would fail.
    box->setChecked(true);
    for (const std::size_t other : others)
        box_of(other)->setChecked(true);
    box->click();
    QVERIFY(!box->isChecked());
    QCOMPARE(others_ticked(), QStringList{});

    // The ordinary case: another box of the group is ticked by a click, and ticking this one takes
    // its place.
    box_of(others.front())->click();
    box->click();
    QVERIFY(box->isChecked());
    QCOMPARE(others_ticked(), QStringList{});
}

void MoreOptionsTest::optionsAreSavedAndUsedByGenerateList() {
    const QString thumbs = temp_->filePath("thumbs");
    const QString pictures = temp_->filePath("full");
    QDir().mkpath(thumbs);
    QDir().mkpath(pictures);
    WriteFile(thumbs + "/t_a.jpg", JpegWithSegments(120, 80, {}));
    WriteFile(thumbs + "/t_b.jpg", "not a JPEG");
    // The dates run against the names: a.jpg is of 2022 and b.jpg of 2021, so only sorting by
    // date, oldest first, puts b.jpg in front.
    WriteFile(pictures + "/a.jpg",
              JpegWithSegments(10, 10, {ExifSegment("2022:01:01 00:00:00", {})}));
    WriteFile(pictures + "/b.jpg",
              JpegWithSegments(10, 10, {ExifSegment("2021:01:01 00:00:00", {})}));
    // Only two of the options are in the file. The others are left out on purpose, to see them
    // start unticked and be added on saving.
    WriteSettings("thumb_folder=" + QFile::encodeName(thumbs).toStdString() + "\r\nfiles_folder=" +
                  QFile::encodeName(pictures).toStdString() + "\r\nthumbsizes=1\r\ndateasc=1\r\n");
    OpenWindow();
    QVERIFY(Box("More_sizes")->isChecked());
    QVERIFY(Box("More_dateasc")->isChecked());
    QVERIFY(!Box("More_lazy")->isChecked());
    Box("More_lazy")->click();
    Box("More_https")->click();
    Box("More_altnames")->click();

    const QString text = GenerateList();
    QVERIFY2(text.startsWith("<script type=\"text/javascript\" src=\"https://"), qPrintable(text));
    // b.jpg was taken first; its thumbnail's size could not be read, and the user is told.
    QVERIFY(text.indexOf("b.jpg\" onClick") < text.indexOf("a.jpg\" onClick"));
    // 120 and 80 are the sizes given to the JPEG written above. For t_b.jpg the next check has
    // loading right after alt, so neither width nor height may stand between them.
    QVERIFY(text.contains("t_a.jpg\" alt=\"a\" width=\"120\" height=\"80\" loading=\"lazy\""));
    QVERIFY(text.contains("t_b.jpg\" alt=\"b\" loading=\"lazy\""));
    // One error for two thumbnails: the readable one causes none. The comparison also guards the
    // index below, as it leaves the test when the count differs.
    QCOMPARE(dialogs_.errors.size(), std::size_t{1});
    QVERIFY(QString::fromStdString(dialogs_.errors[0]).contains("t_b.jpg"));

    // Closing the window writes the settings, so the file is read only afterwards.
    CloseWindow();
    const QByteArray saved = ReadWhole(SettingsPath());
    // Keys the file held keep their places; the others are added in the table's order.
    for (const char* line :
         {"\r\nlazythumbs=1\r\n", "\r\nthumbsizes=1\r\n", "\r\naltnames=1\r\n",
          "\r\naltcaptions=0\r\n", "\r\ndateasc=1\r\n", "\r\ndatedesc=0\r\n", "\r\nhttps=1\r\n"}) {
        // The line ends on both sides make each pattern match a whole line. Unticked options are
        // expected as 0, not left out.
        QVERIFY2(saved.contains(line), line);
    }
    // A second window starts from the saved file, which completes the round trip.
    OpenWindow();
    for (const char* name :
         {"More_lazy", "More_sizes", "More_altnames", "More_dateasc", "More_https"})
        QVERIFY2(Box(name)->isChecked(), name);
    QVERIFY(!Box("More_altcaptions")->isChecked());
}

void MoreOptionsTest::storedOptionsHoldWhenTheDialogIsNeverOpened() {
    const QString pictures = temp_->filePath("full");
    QDir().mkpath(pictures);
    WriteFile(pictures + "/a.jpg", JpegWithSegments(10, 10, {}));
    // One folder serves as both thumbnails and pictures. altnames is stored as 0 and thumbsizes is
    // missing, so both ways of being off are covered.
    WriteSettings("thumb_folder=" + QFile::encodeName(pictures).toStdString() +
                  "\r\nfiles_folder=" + QFile::encodeName(pictures).toStdString() +
                  "\r\nlazythumbs=1\r\nhttps=1\r\naltnames=0\r\n");
    OpenWindow();
    // "Generate List" uses them...
    const QString text = GenerateList();
    QVERIFY2(text.startsWith("<script type=\"text/javascript\" src=\"https://"), qPrintable(text));
    QVERIFY2(text.contains("loading=\"lazy\""), qPrintable(text));
    // ...and the window saves them as they were.
    CloseWindow();
    // Up to here neither Dialog() nor Box() was called, so the values can have come only from the
    // file and not from boxes.
    const QByteArray saved = ReadWhole(SettingsPath());
    for (const char* line :
         {"\r\nlazythumbs=1\r\n", "\r\nhttps=1\r\n", "\r\naltnames=0\r\n", "\r\nthumbsizes=0\r\n"})
        QVERIFY2(saved.contains(line), line);
    // The dialog, opened later, shows them.
    OpenWindow();
    // This first call of Box() makes the dialog, whose boxes must start from the stored values.
    QVERIFY(Box("More_lazy")->isChecked());
    QVERIFY(Box("More_https")->isChecked());
    QVERIFY(!Box("More_altnames")->isChecked());
}

// Supplies main() with a QApplication. The class is declared in a .cpp file, so its moc output is
// included below.
QTEST_MAIN(MoreOptionsTest)
#include "more_options_test.moc"
