// SPDX-License-Identifier: GPL-3.0-or-later
// The thumbnail tools of the main window, offscreen: the "Make thumbnails" dialog (completion,
// failures, cancel, the lists listed again afterwards) and the pair view (rows, mismatch marks,
// images read only for the rows on screen).

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <filesystem>
#include <memory>

#include "app/main_window.h"
#include "app/pair_list_model.h"
#include "app/pair_view.h"
#include "app/thumbnail_tools.h"
#include "app/thumbnails_dialog.h"
#include "controls/field_edit.h"
#include "tests/support/jpeg_fixtures.h"
#include "tests/support/many_scan_jpeg.h"
#include "tests/support/recording_dialogs.h"
#include "thumbnails/thumbnail_maker_loader.h"
#include "thumbnails/thumbnail_shape.h"
#include "thumbnails/thumbnail_writer.h"

using vellumark::FileList;
using vellumark::PairListModel;
using vellumark::PairView;
using vellumark::RecordingDialogs;
using vellumark::TForm1;
using vellumark::ThumbnailsDialog;
using vellumark::ThumbnailTools;
using vellumark::testing_support::WriteNoisyJpeg;

namespace {

// Looks through the whole tree of descendants, so nesting does not matter, and needs both the
// object name and the type to match. A missing child ends the whole test program with its name in
// the message, which is why callers use the pointer without a null check.
template <typename T>
T* Child(QObject* parent, const char* name) {
    T* child = parent->findChild<T*>(QString::fromUtf8(name));
    if (!child) qFatal("no child %s", name);
    return child;
}

std::string Path(const QString& text) {
    return text.toStdString();
}

// Counts the direct entries of whatever kind, so a leftover temporary file would show in the
// total. The iterator throws when the folder does not exist, so callers use it only once a run has
// created the folder.
std::size_t FileCount(const std::string& folder) {
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        (void)entry;
        ++count;
    }
    return count;
}

}  // namespace

// Qt Test runs the private slots as tests, apart from init, cleanup and the _data function, and
// calls init and cleanup around each test and each data row. Tests therefore share no files and
// may all use names such as "pictures".
class ThumbnailWindowsTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void dialogMakesTheThumbnailsAndShowsTheCount();
    void dialogNamesThePicturesThatFailed();
    void dialogCountsThumbnailsWithoutAPictureAsTheToolDoes();
    void dialogBoxesAllowWhatTheRunAccepts_data();
    void dialogBoxesAllowWhatTheRunAccepts();
    void cancelStopsEarlyAndKeepsTheThumbnailsMade();
    void cancelDoesNotWaitForThePictureBeingMade();
    void mainWindowListsBothFoldersAgainWhenTheRunEnds();
    void loaderNamesEveryPlaceThatHoldsNoUsableModule();
    void dialogWithoutTheModuleSaysWhyAndMakesNothing();
    void menuButtonSitsInTheHeaderBandClearOfTheDesignedControls();
    void pairViewMarksThePairsWhoseNamesDoNotCorrespond();
    void pairViewReadsImagesOnlyForTheRowsOnScreen();

private:
    // Only builds a path inside the temporary folder and creates nothing. Several tests rely on
    // that to hand over a thumbnail folder that does not exist yet.
    std::string Folder(const char* name) const { return Path(temp_->filePath(name)); }
    std::string MakePictures(const char* name, int count, int width, int height);

    // Set only between init and cleanup. Destroying it deletes the folder and all its contents.
    std::unique_ptr<QTemporaryDir> temp_;
};

void ThumbnailWindowsTest::init() {
    temp_ = std::make_unique<QTemporaryDir>();
    // A failure here makes Qt Test skip the test function, so no test runs on an unusable folder.
    QVERIFY(temp_->isValid());
}

void ThumbnailWindowsTest::cleanup() {
    // The dialogs and windows are locals of the test functions, so they are gone before their
    // files are deleted.
    temp_.reset();
}

// `count` pictures p00.jpg, p01.jpg...: one made, the others hard links to it (decoding costs
// the same for each).
std::string ThumbnailWindowsTest::MakePictures(const char* name, int count, int width, int height) {
    std::string folder = Folder(name);
    std::filesystem::create_directories(folder);
    // Written whatever `count` is, so even a count of 0 leaves one picture.
    WriteNoisyJpeg(folder + "/p00.jpg", width, height);
    for (int i = 1; i < count; ++i) {
        // The zero keeps name order equal to number order: 9 gives p09.jpg and 10 gives p10.jpg.
        // This holds up to 99.
        std::string link = folder + (i < 10 ? "/p0" : "/p");
        link.append(std::to_string(i)).append(".jpg");
        // All the names share one file's data, so changing one in place changes them all. The call
        // throws if the name is already taken, so a folder can be filled only once per test.
        std::filesystem::create_hard_link(folder + "/p00.jpg", link);
    }
    return folder;
}

void ThumbnailWindowsTest::dialogMakesTheThumbnailsAndShowsTheCount() {
    const std::string pictures = MakePictures("pictures", 3, 400, 300);
    // A fourth picture, whose upright form is portrait: 300x400 when turned. Scaled by 0.4 so that
    // the longer side is 160, it must give the 120x160 checked below.
    WriteNoisyJpeg(pictures + "/turned.jpg", 400, 300, 6);
    const std::string thumbnails = Folder("thumbnails");
    ThumbnailsDialog dialog(pictures, thumbnails);
    dialog.show();
    // Connected before the click so that the signal cannot be missed, however short the run.
    QSignalSpy ended(&dialog, &ThumbnailsDialog::RunEnded);
    QTest::mouseClick(Child<QPushButton>(&dialog, "make_button"), Qt::LeftButton);
    // Keeps processing events while it waits; a plain blocking wait would hold up the dialog's own
    // event handling.
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 30000);

    QVERIFY(!dialog.IsRunning());
    QCOMPARE(dialog.LastReport()->made, 4u);
    auto* progress = Child<QProgressBar>(&dialog, "progress_bar");
    QCOMPARE(progress->maximum(), 4);
    QCOMPARE(progress->value(), 4);
    QCOMPARE(Child<QLabel>(&dialog, "status_label")->text(),
             QStringLiteral("Done: made 4, kept 0, failed 0."));
    // Asks whether the box would show inside its dialog, so the answer does not depend on the
    // state of the dialog's own window.
    QVERIFY(!Child<QPlainTextEdit>(&dialog, "problems_box")->isVisibleTo(&dialog));
    vellumark::JpegHeader turned;
    QVERIFY(vellumark::ReadJpegHeader(thumbnails + "/turned.jpg", turned));
    QCOMPARE(turned.width, 120);  // upright: the picture is stored landscape, shown portrait
    QCOMPARE(turned.height, 160);

    // Again: everything is current.
    QTest::mouseClick(Child<QPushButton>(&dialog, "make_button"), Qt::LeftButton);
    // The spy was not cleared, so the second run is the one that brings the count to 2.
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 2, 30000);
    QCOMPARE(Child<QLabel>(&dialog, "status_label")->text(),
             QStringLiteral("Done: made 0, kept 4, failed 0."));
}

void ThumbnailWindowsTest::dialogNamesThePicturesThatFailed() {
    const std::string pictures = MakePictures("pictures", 1, 200, 100);
    // A real copy, not a hard link as in MakePictures: cutting a link short would damage p00.jpg
    // too, and nothing would be left to succeed.
    std::filesystem::copy_file(pictures + "/p00.jpg", pictures + "/z.jpg");
    // Leaves only the first 300 bytes, so the picture ends too early to be decoded.
    std::filesystem::resize_file(pictures + "/z.jpg", 300);
    ThumbnailsDialog dialog(pictures, Folder("thumbnails"));
    dialog.show();
    QSignalSpy ended(&dialog, &ThumbnailsDialog::RunEnded);
    QTest::mouseClick(Child<QPushButton>(&dialog, "make_button"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 30000);

    // One bad picture does not stop the run: p00.jpg is still made and counted.
    QCOMPARE(Child<QLabel>(&dialog, "status_label")->text(),
             QStringLiteral("Done: made 1, kept 0, failed 1."));
    auto* problems = Child<QPlainTextEdit>(&dialog, "problems_box");
    QVERIFY(problems->isVisibleTo(&dialog));
    QCOMPARE(problems->toPlainText(), QStringLiteral("z.jpg: damaged JPEG file"));
}

// The summary reads as vellumark-thumbnails prints it, after "Done: ".
void ThumbnailWindowsTest::dialogCountsThumbnailsWithoutAPictureAsTheToolDoes() {
    const std::string pictures = MakePictures("pictures", 1, 200, 100);
    const std::string thumbnails = Folder("thumbnails");
    std::filesystem::create_directories(thumbnails);
    // A thumbnail already in place whose name matches no picture; the only picture is p00.jpg.
    WriteNoisyJpeg(thumbnails + "/gone.jpg", 40, 20);
    ThumbnailsDialog dialog(pictures, thumbnails);
    dialog.show();
    QSignalSpy ended(&dialog, &ThumbnailsDialog::RunEnded);
    QTest::mouseClick(Child<QPushButton>(&dialog, "make_button"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 30000);

    // The fourth count appears only when it is not zero, since the other tests expect a summary
    // that ends after the failures. The leftover thumbnail is not counted as failed, yet it is
    // listed in the problems box.
    QCOMPARE(Child<QLabel>(&dialog, "status_label")->text(),
             QStringLiteral("Done: made 1, kept 0, failed 0, without a picture 1."));
    QCOMPARE(Child<QPlainTextEdit>(&dialog, "problems_box")->toPlainText(),
             QStringLiteral("gone.jpg: no picture of that name"));
}

// Qt Test finds this by the _data suffix on the test's name, so the two must be renamed together.
// The column names and types must also match the QFETCH lines of the test.
void ThumbnailWindowsTest::dialogBoxesAllowWhatTheRunAccepts_data() {
    QTest::addColumn<QString>("box");
    QTest::addColumn<int>("least");
    QTest::addColumn<int>("most");
    QTest::addColumn<int>("initial");
    QTest::newRow("size") << "size_box" << vellumark::kMinThumbnailSize
                          << vellumark::kMaxThumbnailSize << vellumark::kDefaultThumbnailSize;
    QTest::newRow("quality") << "quality_box" << vellumark::kMinThumbnailQuality
                             << vellumark::kMaxThumbnailQuality
                             << vellumark::kDefaultThumbnailQuality;
}

// The boxes offer every value vellumark-thumbnails takes and no other, and each end of their
// range makes thumbnails.
void ThumbnailWindowsTest::dialogBoxesAllowWhatTheRunAccepts() {
    QFETCH(QString, box);
    QFETCH(int, least);
    QFETCH(int, most);
    QFETCH(int, initial);
    // Each data row gets a fresh dialog and a fresh folder, so the starting value checked below is
    // not one left by an earlier row.
    ThumbnailsDialog dialog(MakePictures("pictures", 1, 200, 100), Folder("thumbnails"));
    auto* spin_box = Child<QSpinBox>(&dialog, box.toUtf8().constData());
    QCOMPARE(spin_box->minimum(), least);
    QCOMPARE(spin_box->maximum(), most);
    QCOMPARE(spin_box->value(), initial);

    dialog.show();
    QSignalSpy ended(&dialog, &ThumbnailsDialog::RunEnded);
    for (const int value : {least, most}) {
        spin_box->setValue(value);
        QTest::mouseClick(Child<QPushButton>(&dialog, "make_button"), Qt::LeftButton);
        // Passes on a signal already recorded, so the spy is cleared after each run. Otherwise the
        // wait for the second value would end at once and check the first run's report.
        QTRY_VERIFY_WITH_TIMEOUT(!ended.isEmpty(), 30000);
        ended.clear();
        // Checks only that the run as a whole accepted the value; the number of thumbnails made is
        // not looked at.
        QCOMPARE(dialog.LastReport()->problem, vellumark::ThumbnailRunProblem::kNone);
    }
}

void ThumbnailWindowsTest::cancelStopsEarlyAndKeepsTheThumbnailsMade() {
    // One worker on large pictures: the run takes seconds, so it is still going when the first
    // progress shows.
    const std::string pictures = MakePictures("pictures", 60, 2400, 1800);
    const std::string thumbnails = Folder("thumbnails");
    // The last argument asks for a single worker, which keeps the run slow on machines with many
    // cores as well.
    ThumbnailsDialog dialog(pictures, thumbnails, nullptr, 1);
    dialog.show();
    QSignalSpy ended(&dialog, &ThumbnailsDialog::RunEnded);
    QTest::mouseClick(Child<QPushButton>(&dialog, "make_button"), Qt::LeftButton);
    auto* close = Child<QPushButton>(&dialog, "close_button");
    // Checked straight after the click with no wait between, so the dialog has to switch its
    // buttons while handling the click, not when the first progress arrives.
    QCOMPARE(close->text(), QStringLiteral("Cancel"));
    QVERIFY(!Child<QPushButton>(&dialog, "make_button")->isEnabled());
    // Waiting for one finished picture is what makes the check for at least one thumbnail hold
    // after the cancel.
    QTRY_VERIFY_WITH_TIMEOUT(Child<QProgressBar>(&dialog, "progress_bar")->value() >= 1, 30000);

    // Escape cancels the run; the dialog stays open to show what was done.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 30000);
    QVERIFY(dialog.isVisible());
    // A copy, because the second run below brings a new report and its numbers are compared with
    // these.
    const vellumark::ThumbnailReport report = *dialog.LastReport();
    QVERIFY(report.cancelled);
    QVERIFY(report.made >= 1);
    QVERIFY(report.made < 60);
    QCOMPARE(FileCount(thumbnails), report.made);  // nothing half-written is left
    // Only the start of the text is fixed; how many were made before the cancel depends on the
    // machine.
    QVERIFY(Child<QLabel>(&dialog, "status_label")->text().startsWith("Cancelled: made "));
    QCOMPARE(close->text(), QStringLiteral("Close"));

    // The next run goes on where the cancelled one stopped.
    QTest::mouseClick(Child<QPushButton>(&dialog, "make_button"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 2, 60000);
    // If 7 were made before the cancel, this run keeps 7 and makes 53. A cancelled thumbnail left
    // incomplete but taken as current would go unnoticed here, hence the file count above.
    QCOMPARE(dialog.LastReport()->kept, report.made);
    QCOMPARE(dialog.LastReport()->made, 60 - report.made);
}

void ThumbnailWindowsTest::cancelDoesNotWaitForThePictureBeingMade() {
    const std::string pictures = Folder("pictures");
    std::filesystem::create_directories(pictures);
    // As many scans as a picture may have, at the most pixels: over a second of decoding.
    vellumark::testing_support::WriteManyScanJpeg(pictures + "/slow.jpg", 7000, 7000,
                                                  vellumark::kMaxProgressiveScans);
    const std::string thumbnails = Folder("thumbnails");
    ThumbnailsDialog dialog(pictures, thumbnails, nullptr, 1);
    dialog.show();
    QSignalSpy ended(&dialog, &ThumbnailsDialog::RunEnded);
    QTest::mouseClick(Child<QPushButton>(&dialog, "make_button"), Qt::LeftButton);
    // A fixed wait, because the progress bar counts finished pictures and the only one here is
    // still being decoded.
    QTest::qWait(300);  // the picture's decoding is under way
    // Guards the test itself: had the picture been finished already, Escape would not be
    // cancelling anything.
    QVERIFY(dialog.IsRunning());

    QElapsedTimer clock;
    // Started before the key press so that time spent inside the key handler counts as well.
    clock.start();
    QTest::keyClick(&dialog, Qt::Key_Escape);
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 30000);
    // Decoded to its end, the picture would be made, which the checks below see; the bound
    // leaves room for a busy machine.
    QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed()) + " ms"));
    // The interrupted picture counts neither as made nor as failed.
    QCOMPARE(Child<QLabel>(&dialog, "status_label")->text(),
             QStringLiteral("Cancelled: made 0, kept 0, failed 0."));
    QCOMPARE(FileCount(thumbnails), 0u);
}

void ThumbnailWindowsTest::mainWindowListsBothFoldersAgainWhenTheRunEnds() {
    const std::string pictures = MakePictures("pictures", 2, 300, 200);
    // Declared before the window, and so destroyed after it, because the window is given this
    // object to report through.
    RecordingDialogs dialogs;
    TForm1 window(dialogs, Folder("settings.ini"), {});
    // The thumbnail field still holds its placeholder: no folder.
    Child<vellumark::FieldEdit>(&window, "API_edit2")->setText(QString::fromStdString(pictures));
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QCOMPARE(window.picture_files().size(), 2u);
    QCOMPARE(window.thumbnail_files().size(), 0u);
    // Drops whatever was recorded while the window started without a thumbnail folder, so the
    // later check sees only errors from the run and the new listing.
    dialogs.errors.clear();

    ThumbnailsDialog* dialog = window.findChild<ThumbnailTools*>()->OpenMakeThumbnails();
    // The folder the dialog proposes when the window has none: the pictures folder's path with a
    // suffix, beside it and not inside it.
    const std::string beside = pictures + "-thumbnails";
    QCOMPARE(Child<QLineEdit>(dialog, "thumbnails_edit")->text(), QString::fromStdString(beside));
    QTest::mouseClick(Child<QPushButton>(dialog, "make_button"), Qt::LeftButton);
    // Waits for the window's own list, not for the end of the run, since the new listing is what
    // is being tested.
    QTRY_COMPARE_WITH_TIMEOUT(window.thumbnail_files().size(), 2u, 30000);

    QCOMPARE(Child<vellumark::FieldEdit>(&window, "API_edit1")->text(),
             QString::fromStdString(beside));
    QCOMPARE(Child<QLabel>(&window, "Label2")->text(), QStringLiteral("Thumbnails (2 files):"));
    QCOMPARE(Child<QLabel>(&window, "Label1")->text(), QStringLiteral("Pictures (2 files):"));
    // The list is in name order, so index 1 is p01.jpg.
    QCOMPARE(window.thumbnail_files()[1], beside + "/p01.jpg");
    QVERIFY(dialogs.errors.empty());
    dialog->close();
}

void ThumbnailWindowsTest::loaderNamesEveryPlaceThatHoldsNoUsableModule() {
    // The folder is never created, so this place fails because there is no file.
    const std::string missing = Folder("missing") + "/vellumark-thumbnail-maker.so";
    const std::string text = Folder("text.so");
    {
        // The inner block closes the file before the loader opens it; until then the text might
        // still sit in the write buffer.
        QFile file(QString::fromStdString(text));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a shared object\n");
    }
    // A real shared library without the entry point.
    const std::string foreign = "libm.so.6";
    const vellumark::LoadedThumbnailMaker loaded =
        vellumark::LoadThumbnailMaker({missing, text, foreign});
    QVERIFY(loaded.maker == nullptr);
    QVERIFY(loaded.path.empty());
    // Expects one line per place, in the order given, with no newline at the end, which would add
    // a fourth, empty item.
    const QStringList lines = QString::fromStdString(loaded.problem).split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 3);
    QVERIFY2(lines[0].contains(QString::fromStdString(missing)), qPrintable(lines[0]));
    QVERIFY2(lines[1].contains(QString::fromStdString(text)), qPrintable(lines[1]));
    QCOMPARE(lines[2], QStringLiteral("libm.so.6: not a thumbnail maker module"));

    // The places that do not hold it are passed over for the one that does.
    const vellumark::LoadedThumbnailMaker found =
        vellumark::LoadThumbnailMaker(vellumark::ThumbnailMakerPlaces(Folder("missing")));
    // Needs the real module to be built and present in one of the listed places. If it is not, the
    // loader's own explanation becomes the failure message.
    QVERIFY2(found.maker != nullptr, found.problem.c_str());
    QVERIFY(found.problem.empty());
    QVERIFY(QFile::exists(QString::fromStdString(found.path)));
}

void ThumbnailWindowsTest::dialogWithoutTheModuleSaysWhyAndMakesNothing() {
    const std::string pictures = MakePictures("pictures", 1, 200, 100);
    const std::string thumbnails = Folder("thumbnails");
    vellumark::LoadedThumbnailMaker none;
    none.problem = "/nowhere/vellumark-thumbnail-maker.so: cannot open shared object file";
    // Passing the loader's result in lets the test stand in for a failed load, whether or not the
    // module is present on the machine.
    ThumbnailsDialog dialog(pictures, thumbnails, nullptr, 0, none);
    dialog.show();
    auto* make = Child<QPushButton>(&dialog, "make_button");
    QVERIFY(!make->isEnabled());
    QVERIFY(Child<QLabel>(&dialog, "status_label")->text().contains(QStringLiteral("module")));
    auto* problems = Child<QPlainTextEdit>(&dialog, "problems_box");
    QVERIFY(problems->isVisibleTo(&dialog));
    QCOMPARE(problems->toPlainText(), QString::fromStdString(none.problem));
    QTest::keyClick(&dialog, Qt::Key_Return);  // the default button, were it enabled
    QVERIFY(!dialog.IsRunning());
    QVERIFY(!dialog.LastReport());
    // The folder is not created either, so a dialog that cannot run leaves no trace on disk.
    QVERIFY(!std::filesystem::exists(thumbnails));
}

void ThumbnailWindowsTest::menuButtonSitsInTheHeaderBandClearOfTheDesignedControls() {
    RecordingDialogs dialogs;
    TForm1 window(dialogs, Folder("settings.ini"), {});
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* button = Child<QToolButton>(&window, "thumbnail_tools_button");
    QVERIFY(button->isVisible());
    // QRect's bottom is top plus height minus 1, the last row of pixels covered, so the button
    // must stay within rows 0 to 32.
    QVERIFY(button->geometry().bottom() < 33);
    QVERIFY(button->geometry().right() < window.width());
    for (QWidget* control : window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // The button would intersect itself, and API_gradient3 is exempt from the overlap check.
        // Other direct children are checked as long as they are visible.
        if (control == button || control->objectName() == "API_gradient3") continue;
        if (!control->isVisible()) continue;
        QVERIFY2(!control->geometry().intersects(button->geometry()),
                 qPrintable(control->objectName()));
    }
    QCOMPARE(button->accessibleName(), QStringLiteral("Thumbnails"));
    // Clicking or tabbing must not take the keyboard focus away from the window's other controls.
    QCOMPARE(button->focusPolicy(), Qt::NoFocus);
    const QList<QAction*> actions = button->menu()->actions();
    QCOMPARE(actions.size(), 2);
    QCOMPARE(actions[0]->text(), QStringLiteral("Make thumbnails..."));
    QCOMPARE(actions[1]->text(), QStringLiteral("Show pairs..."));
}

void ThumbnailWindowsTest::pairViewMarksThePairsWhoseNamesDoNotCorrespond() {
    // Rows pair the two lists by position, and the longer list sets their number: 4 thumbnails and
    // 3 pictures give 4 rows. A t_ prefix still corresponds, so t_beach.jpg matches beach.jpg. Row
    // 2 has different names and row 3 has no picture, so both are marked.
    const FileList thumbnails = {"/t/t_beach.jpg", "/t/t_harbour.jpg", "/t/t_sunset.jpg",
                                 "/t/t_zoo.jpg"};
    const FileList pictures = {"/p/beach.jpg", "/p/harbour.jpg", "/p/zebra.jpg"};
    PairView view(thumbnails, pictures);
    PairListModel* model = view.Model();
    QCOMPARE(model->rowCount(), 4);
    const bool expected[] = {false, false, true, true};
    for (int row = 0; row < 4; ++row) {
        const QModelIndex index = model->index(row);
        QCOMPARE(index.data(PairListModel::kMismatchRole).toBool(), expected[row]);
        // A matching row returns no background at all, which leaves the view's normal colours. The
        // accessible text carries the same mark for those who cannot see the colour.
        QCOMPARE(index.data(Qt::BackgroundRole).isValid(), expected[row]);
        QCOMPARE(index.data(Qt::AccessibleTextRole).toString().contains("do not match"),
                 expected[row]);
    }
    // Rows count from 0 but the text shown counts from 1, here and in the summary.
    QCOMPARE(model->index(0).data().toString(), QStringLiteral("1. beach.jpg"));
    QCOMPARE(model->index(2).data().toString(),
             QStringLiteral("3. zebra.jpg\nDoes not match thumbnail t_sunset.jpg"));
    QCOMPARE(model->index(3).data().toString(),
             QStringLiteral("4. (no picture)\nDoes not match thumbnail t_zoo.jpg"));
    QCOMPARE(view.Summary()->text(),
             QStringLiteral("4 pairs; 2 do not match by name (marked):\n"
                            "pair 3: thumbnail t_sunset.jpg, picture zebra.jpg\n"
                            "pair 4: thumbnail t_zoo.jpg, picture (none)"));
    QCOMPARE(view.List()->accessibleName(), QStringLiteral("Pairs"));
}

void ThumbnailWindowsTest::pairViewReadsImagesOnlyForTheRowsOnScreen() {
    const std::string folder = Folder("thumbnails");
    std::filesystem::create_directories(folder);
    WriteNoisyJpeg(folder + "/t.jpg", 160, 120);
    // Many rows that all show the same small file: only the visible ones may be read.
    FileList thumbnails(5000, folder + "/t.jpg");
    // The test creates no file at this path, so the image each row shows has to come from the
    // thumbnail.
    FileList pictures(5000, "/p/t.jpg");
    PairView view(thumbnails, pictures);
    // Kept small to limit the rows on screen: a height of 300 has room for about six images 48
    // pixels high.
    view.resize(400, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    PairListModel* model = view.Model();
    QTRY_VERIFY(model->CachedImageCount() > 0);
    // Finishes the reads already asked for, and the event pass after it delivers their results, so
    // the count below is not taken halfway through.
    model->WaitForImages();
    QCoreApplication::processEvents();
    // A loose bound above the handful of rows that fit, yet far below the 5000 that reading
    // everything would give.
    QVERIFY2(model->CachedImageCount() < 20,
             qPrintable(QString::number(model->CachedImageCount())));
    // The first row's picture may still be on its way (the placeholder is square) on a busy
    // machine, where the view asks for it only once painted.
    QTRY_COMPARE(model->index(0).data(Qt::DecorationRole).value<QPixmap>().size(), QSize(64, 48));

    // Scrolled to the end: the last rows are read, the ones in between never were.
    view.List()->scrollToBottom();
    // The same reduction as for the first row: 160x120 times 0.4 is 64x48. Comparing the size also
    // rules out the placeholder, which is not null.
    QTRY_VERIFY(!model->index(4999).data(Qt::DecorationRole).value<QPixmap>().isNull() &&
                model->index(4999).data(Qt::DecorationRole).value<QPixmap>().size() ==
                    QSize(64, 48));
    // Two screenfuls, at the top and at the end, each under the earlier bound of 20.
    QVERIFY(model->CachedImageCount() < 40);
}

// Supplies main with the application object that widgets need. The .moc include after it is
// required because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(ThumbnailWindowsTest)
#include "thumbnail_windows_test.moc"
