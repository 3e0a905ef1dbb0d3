// SPDX-License-Identifier: GPL-3.0-or-later
// The main window driven like a person would: mouse clicks through the window (so the click
// lands on whatever is on top at that point), typing, and dialogs answered by a recorder.

#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/qt_user_dialogs.h"
#include "controls/field_edit.h"
#include "controls/gradient_button.h"
#include "controls/mouse_only_checkbox.h"
#include "controls/output_box.h"
#include "core/build_settings.h"
#include "tests/support/find_control.h"
#include "tests/support/main_window_fixture.h"
#include "tests/support/recording_dialogs.h"
#include "tests/support/unprivileged.h"

using vellumark::FieldEdit;
using vellumark::GradientButton;
using vellumark::MouseOnlyCheckBox;
using vellumark::OutputBox;
using vellumark::RecordingDialogs;
using vellumark::TForm1;

namespace {

// Both texts are compared as whole strings with what the recorder collected, so a change in
// punctuation or wording in the window breaks every test that expects a missing folder.
const char kNoThumbnailFolder[] = "Thumbnail directory doesn't exist.";
const char kNoPictureFolder[] = "Picture directory doesn't exist.";

// The recorder keeps std::string while Qt's checks read better on QStringList, where a mismatch is
// reported by its index. The bytes are read as UTF-8.
QStringList ToQStrings(const std::vector<std::string>& texts) {
    QStringList list;
    for (const std::string& text : texts)
        list << QString::fromStdString(text);
    return list;
}

// The worked example's snippet: defaults, fading on, two pairs, aliases /gallery/...
QStringList WorkedExampleLines() {
    // Host and key come from the build settings, so the expectation follows whatever the build was
    // configured with. The two-argument arg() fills both places in one pass, so a percent sign
    // followed by a digit in the host would not be replaced again by the key.
    const QString script =
        QStringLiteral("<script type=\"text/javascript\" src=\"http://%1/slide.js?k=%2\">")
            .arg(QString::fromUtf8(vellumark::build::kScriptHost.data(),
                                   vellumark::build::kScriptHost.size()),
                 QString::fromUtf8(vellumark::build::kScriptKey.data(),
                                   vellumark::build::kScriptKey.size()));
    // The list has 27 entries and their positions matter: bothListsEmpty() cuts out entries 13 and
    // 14 (the add calls) and 21 to 24 (the link and image lines) by index. Adding or removing a
    // line here means adjusting those numbers and the line count in
    // workedExampleThroughTheWindow().
    return {script,
            "</script>",
            "",
            "<script type=\"text/javascript\">",
            "<!--",
            "  var viewer1 = new VevizIduziz();",
            "  viewer1.setSlideDuration(5000);",
            "  viewer1.disablePanning();",
            "  viewer1.enableFading();",
            "  viewer1.enableAutoPlay();",
            "  viewer1.enableLoop();",
            "  viewer1.disableShade();",
            "  viewer1.setOnClickEvent(viewer1.close);",
            "  viewer1.add('/gallery/full/beach.jpg');",
            "  viewer1.add('/gallery/full/harbour.jpg');",
            "//-->",
            "</script>",
            "<center>",
            "  <br><br><br><br>",
            "  <class=\"Slideshow\">",
            "",
            "  <a href=\"/gallery/full/beach.jpg\" onClick=\"return viewer1.show(1)\">",
            "  <img src=\"/gallery/thumbs/t_beach.jpg\" alt=\"\" border=0></a>",
            "  <a href=\"/gallery/full/harbour.jpg\" onClick=\"return viewer1.show(2)\">",
            "  <img src=\"/gallery/thumbs/t_harbour.jpg\" alt=\"\" border=0></a>",
            "</center>",
            "<br>"};
}

}  // namespace

// Qt Test runs each private slot as a test, with init() and cleanup() around every run, and a slot
// ending in _data fills the table whose rows are fed one by one to the test of the same name. A
// typical test opens the window through the fixture, queues folder answers in dialogs_, clicks
// through the real window and then compares headings, output text and recorded dialogs. State
// lives in the fixture's form_, dialogs_ and temp_, so a test must open the window before it looks
// up a control.
class MainWindowTest : public QObject, protected vellumark::testing_support::MainWindowFixture {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void activationRescan_data();
    void activationRescan();
    void activationRunsOnce();
    void activationFailureStillEndsActivating();

    void folderFlow_data();
    void folderFlow();
    void folderFlowAsksAtTheFieldsFolder();
    void chooserShowsTheFolderInItsParent();
    void unreadableFolderIsReported();
    void failureInHandlerIsReported();

    void sortBoxesExclusion_data();
    void sortBoxesExclusion();

    void workedExampleThroughTheWindow();
    void bothListsEmpty();
    void differingLengthsKeepPreviousSnippet();
    void controlsReachTheSnippet_data();
    void controlsReachTheSnippet();
    void sortOptionsReorderBothLists_data();
    void sortOptionsReorderBothLists();
    void clickOnStartIndexEditsWithoutGenerating();

    void tabOrder();
    void onlyNumberFieldsTakeOnlyDigits();
    void onlyOutputBoxFollowsHeight();
    void everyControlIsInFrontAtItsCentre();

private:
    // Creates empty files, since the tests depend on names and not on picture content. The name
    // may contain slashes, as in "albums/2024", because missing parent folders are created too.
    QString MakeFolder(const QString& name, const QStringList& files);
    // Lists `folder` into one side through its "Browse" button.
    void ListFolder(const char* browse_button, const QString& folder);
    // The point (-1, -1) stands for the centre of the target. Other points are in the target's own
    // coordinates.
    void Click(QWidget* target, QPoint at = QPoint(-1, -1));
    void ClickControl(const char* name) { Click(Control<QWidget>(name)); }
    // The start index field is a child of this button, and a click landing on the field edits it
    // instead of generating. The press therefore goes to a fixed point rather than to the centre.
    void GenerateList() { Click(Control<QWidget>("API_grbutton3"), QPoint(100, 14)); }
    QString OutputText() const;
    QStringList OutputLines() const;
};

// Runs before every test function and again before every data row, so no row sees the dialogs or
// folders of the row before it.
void MainWindowTest::init() {
    StartFresh();
}

// Qt Test calls this after a failed test as well, because a failing check only returns from the
// test function.
void MainWindowTest::cleanup() {
    TearDown();
}

QString MainWindowTest::MakeFolder(const QString& name, const QStringList& files) {
    QString folder = temp_->filePath(name);
    QDir().mkpath(folder);
    for (const QString& file : files) {
        QFile jpeg(folder + '/' + file);
        // The checking macros leave a function with a bare return, which does not fit one that
        // returns a value. A file that cannot be created therefore ends the whole run.
        if (!jpeg.open(QIODevice::WriteOnly)) qFatal("cannot create %s", qPrintable(file));
    }
    return folder;
}

void MainWindowTest::ListFolder(const char* browse_button, const QString& folder) {
    // The answer has to be queued before the click, because the click is what makes the window ask
    // for a folder. A click with no answer queued acts as a cancelled dialog. The path is passed
    // in the file system's encoding, the form in which the dialogs exchange folders.
    dialogs_.folder_answers.push_back(QFile::encodeName(folder).toStdString());
    ClickControl(browse_button);
}

void MainWindowTest::Click(QWidget* target, QPoint at) {
    if (at == QPoint(-1, -1)) at = target->rect().center();
    // The event goes to the top-level window with the point mapped into the form, so Qt itself
    // decides which widget is hit. Sending it straight to the target would succeed even when
    // another control covers it. The form must already have a native window, and the target must
    // lie inside the form.
    QTest::mouseClick(form_->windowHandle(), Qt::LeftButton, {}, target->mapTo(form_.get(), at));
}

QString MainWindowTest::OutputText() const {
    return QString::fromStdString(Control<OutputBox>("API_richedit1")->Bytes());
}

QStringList MainWindowTest::OutputLines() const {
    const QString text = OutputText();
    // Splitting an empty string would give a list with one empty entry, so empty output is turned
    // into an empty list here. A line break at the very end would show up as an extra empty last
    // entry.
    return text.isEmpty() ? QStringList() : text.split(QStringLiteral("\r\n"));
}

void MainWindowTest::activationRescan_data() {
    // The two flags say whether a field keeps the text it starts with or is cleared. A row that
    // names files ignores its flag, because the field then gets the path of a real folder. The
    // errors column is ordered, so it also fixes which side is handled first.
    QTest::addColumn<bool>("keep_thumbnail_placeholder");
    QTest::addColumn<bool>("keep_picture_placeholder");
    QTest::addColumn<QStringList>("thumbnail_files");  // listed from a real folder when not empty
    QTest::addColumn<QStringList>("picture_files");
    QTest::addColumn<QStringList>("errors");
    QTest::addColumn<QString>("thumbnail_heading");
    QTest::addColumn<QString>("picture_heading");

    QTest::newRow("first start: both placeholders, thumbnail box first")
        << true << true << QStringList() << QStringList()
        << QStringList{kNoThumbnailFolder, kNoPictureFolder} << "Thumbnails:"
        << "Pictures:";
    QTest::newRow("empty thumbnail field passed over")
        << false << true << QStringList() << QStringList() << QStringList{kNoPictureFolder}
        << "Thumbnails:"
        << "Pictures:";
    QTest::newRow("both fields empty")
        << false << false << QStringList() << QStringList() << QStringList() << "Thumbnails:"
        << "Pictures:";
    // The counts show the file filter at work: notes.txt is left out, giving 2 thumbnails, while
    // p2.JPG and p3.jpeg both count, giving 3 pictures.
    QTest::newRow("restored folders listed")
        << false << false << QStringList{"t1.jpg", "t2.jpg", "notes.txt"}
        << QStringList{"p1.jpg", "p2.JPG", "p3.jpeg"} << QStringList() << "Thumbnails (2 files):"
        << "Pictures (3 files):";
    QTest::newRow("missing picture folder still lists thumbnails")
        << false << true << QStringList{"t1.jpg"} << QStringList() << QStringList{kNoPictureFolder}
        << "Thumbnails (1 files):"
        << "Pictures:";
}

void MainWindowTest::activationRescan() {
    QFETCH(bool, keep_thumbnail_placeholder);
    QFETCH(bool, keep_picture_placeholder);
    QFETCH(QStringList, thumbnail_files);
    QFETCH(QStringList, picture_files);
    QFETCH(QStringList, errors);
    QFETCH(QString, thumbnail_heading);
    QFETCH(QString, picture_heading);

    // The fields must hold their texts before the window is first activated, because that
    // activation is what reads them. This callback plays the part of restored settings.
    OpenWindow([&] {
        const auto restore = [this](const char* field, bool keep, const QStringList& files,
                                    const QString& name) {
            // Files take precedence over the flag. With no files the field is either cleared or
            // left untouched, and an untouched field holds a placeholder that is not an existing
            // folder.
            if (!files.isEmpty()) {
                Control<FieldEdit>(field)->setText(MakeFolder(name, files));
            } else if (!keep) {
                Control<FieldEdit>(field)->clear();
            }
        };
        restore("API_edit1", keep_thumbnail_placeholder, thumbnail_files, "thumbs");
        restore("API_edit2", keep_picture_placeholder, picture_files, "pictures");
    });

    QCOMPARE(ToQStrings(dialogs_.errors), errors);
    // Activation takes the folder from the field's text, so the user must not be asked for one
    // even when that folder is missing.
    QVERIFY(dialogs_.folder_requests.empty());
    QVERIFY(dialogs_.failures.empty());
    QCOMPARE(Control<QLabel>("Label2")->text(), thumbnail_heading);
    QCOMPARE(Control<QLabel>("Label1")->text(), picture_heading);
    QVERIFY(Control<FieldEdit>("API_edit1")->hasFocus());
}

void MainWindowTest::activationRunsOnce() {
    OpenWindow();
    // One box for each placeholder folder. This is the baseline for the same comparison at the
    // end, where a second rescan would have raised the count to 4.
    QCOMPARE(dialogs_.errors.size(), std::size_t{2});

    // A second top-level window takes the activation away, so that the form really receives it
    // again. Both waits are needed, since activation is granted by the window system and arrives
    // later.
    QWidget other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    form_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));

    QCOMPARE(dialogs_.errors.size(), std::size_t{2});
}

void MainWindowTest::activationFailureStillEndsActivating() {
    // Makes the recorder's error box fail after it has noted the text, so the first missing folder
    // interrupts the activation work halfway.
    dialogs_.error_box_failure = "Out of handles";
    OpenWindow();

    // The failure in the thumbnail flow skips the picture flow and is reported.
    QCOMPARE(ToQStrings(dialogs_.errors), QStringList{kNoThumbnailFolder});
    // The reported text is the failure's message with a full stop added.
    QCOMPARE(ToQStrings(dialogs_.failures), QStringList{"Out of handles."});

    // "Browse" asks the user again instead of taking the field's text.
    ClickControl("API_grbutton2");
    // While activating, the window takes the field's text without asking. If that state had
    // outlived the failure, this click would have recorded no request at all.
    QCOMPARE(dialogs_.folder_requests.size(), std::size_t{1});
    QCOMPARE(dialogs_.folder_requests[0].title, std::string("Select pictures folder"));
}

void MainWindowTest::folderFlow_data() {
    QTest::addColumn<QString>("browse");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("heading");
    QTest::addColumn<QString>("prompt");
    QTest::addColumn<QString>("missing");
    QTest::addColumn<QString>("word");

    QTest::newRow("thumbnails") << "API_grbutton1"
                                << "API_edit1"
                                << "Label2"
                                << "Select thumbnails folder" << kNoThumbnailFolder << "Thumbnails";
    QTest::newRow("pictures") << "API_grbutton2"
                              << "API_edit2"
                              << "Label1"
                              << "Select pictures folder" << kNoPictureFolder << "Pictures";
}

void MainWindowTest::folderFlow() {
    QFETCH(QString, browse);
    QFETCH(QString, field);
    QFETCH(QString, heading);
    QFETCH(QString, prompt);
    QFETCH(QString, missing);
    QFETCH(QString, word);
    // The control name is used through several statements as a plain char pointer, so its bytes
    // need a named owner. The temporaries in the lookups below live long enough because each is
    // used within its own statement.
    const QByteArray browse_name = browse.toUtf8();
    OpenWindow();
    // Opening the window has already reported both placeholder folders. Clearing them lets the
    // checks below count only the boxes this flow causes.
    dialogs_.errors.clear();
    auto* folder_field = Control<FieldEdit>(field.toUtf8().constData());
    auto* heading_label = Control<QLabel>(heading.toUtf8().constData());

    // A folder with two JPEG files, a PNG, a hidden JPEG and a subfolder named like a JPEG.
    const QString first = MakeFolder("first", {"b.jpg", "A.JPG", "c.png", ".hidden.jpg"});
    QDir(first).mkdir("sub.jpg");
    ListFolder(browse_name.constData(), first);
    QCOMPARE(dialogs_.folder_requests.back().title, prompt.toStdString());
    QCOMPARE(folder_field->text(), first);
    // The two are b.jpg and A.JPG: letter case in the extension does not matter, while the PNG,
    // the hidden file and the subfolder sub.jpg are left out.
    QCOMPARE(heading_label->text(), word + " (2 files):");
    QVERIFY(dialogs_.errors.empty());

    // Listing again replaces the list.
    const QString second = MakeFolder("second", {"x.jpg", "y.jpg", "z.jpg"});
    ListFolder(browse_name.constData(), second);
    // The count is 3 and not 5, so the files of the first folder are gone from the list.
    QCOMPARE(heading_label->text(), word + " (3 files):");

    // A folder that vanished before it was listed: the box, the text kept, nothing else.
    const QString gone = temp_->filePath("gone");
    ListFolder(browse_name.constData(), gone);
    QCOMPARE(ToQStrings(dialogs_.errors), QStringList{missing});
    QCOMPARE(folder_field->text(), gone);
    // The field already shows the missing folder while the heading still counts the 3 files of the
    // last folder that could be listed. The two can therefore disagree after an error.
    QCOMPARE(heading_label->text(), word + " (3 files):");

    // Cancelled: nothing changes, nothing is said.
    folder_field->setText(second);
    // No answer is queued for this click, which the recorder treats as a cancelled dialog.
    ClickControl(browse_name.constData());
    QCOMPARE(folder_field->text(), second);
    QCOMPARE(heading_label->text(), word + " (3 files):");
    // The one entry is still the box for the vanished folder, as the list has not been cleared
    // since.
    QCOMPARE(dialogs_.errors.size(), std::size_t{1});

    // An empty folder empties the list.
    ListFolder(browse_name.constData(), MakeFolder("empty", {}));
    // A listed but empty folder reads "(0 files)", which differs from the bare heading shown when
    // nothing has been listed.
    QCOMPARE(heading_label->text(), word + " (0 files):");
    QVERIFY(dialogs_.failures.empty());
}

void MainWindowTest::folderFlowAsksAtTheFieldsFolder() {
    OpenWindow();
    const QString folder = MakeFolder("pics", {"a.jpg"});
    Control<FieldEdit>("API_edit1")->setText(folder + '/');
    // Nothing is queued, so the request is recorded and then cancelled, leaving the field as it
    // was.
    ClickControl("API_grbutton1");
    QCOMPARE(dialogs_.folder_requests.size(), std::size_t{1});
    // The starting folder is the field's text unchanged, with its closing slash.
    QCOMPARE(dialogs_.folder_requests[0].initial_folder,
             QFile::encodeName(folder + '/').toStdString());

    // A field ending in "/" gives entries with a single "/" (only the name reaches the snippet,
    // so the count shows the listing worked).
    ListFolder("API_grbutton1", folder + '/');
    QCOMPARE(Control<QLabel>("Label2")->text(), QStringLiteral("Thumbnails (1 files):"));
}

void MainWindowTest::chooserShowsTheFolderInItsParent() {
    // The real chooser: opened at the field's folder, it shows that folder's parent with the
    // folder selected, so OK at once chooses the folder again.
    const QString parent = MakeFolder("albums", {});
    const QString folder = MakeFolder("albums/2024", {"a.jpg"});
    // A sibling folder gives the parent more than one entry, so the selection checked below has to
    // be the right one and not just the only one.
    MakeFolder("albums/2023", {});
    vellumark::QtUserDialogs dialogs;
    QString shown;
    QStringList selected;
    QTimer poll;
    // ChooseFolder() blocks until the dialog closes, so the dialog can only be inspected from a
    // timer that fires inside its event loop. Ticks that come before the dialog is up find no
    // modal file dialog and simply try again.
    connect(&poll, &QTimer::timeout, this, [&] {
        auto* chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (chooser == nullptr) return;
        shown = chooser->directory().absolutePath();
        selected = chooser->selectedFiles();
        // Accepting is queued so that it happens after this handler has returned, not from within
        // it.
        QMetaObject::invokeMethod(chooser, &QDialog::accept, Qt::QueuedConnection);
        poll.stop();
    });
    // The timer has to be running before the blocking call below, or nothing would ever close the
    // dialog.
    poll.start(10);
    const std::string chosen =
        dialogs.ChooseFolder("Select thumbnails folder", QFile::encodeName(folder).toStdString());
    QCOMPARE(shown, parent);
    QCOMPARE(selected, QStringList{folder});
    QCOMPARE(QString::fromStdString(chosen), folder);
}

void MainWindowTest::unreadableFolderIsReported() {
    if (geteuid() == 0) {
        // Permissions do not stop root: the same check runs again as an ordinary user.
        const std::vector<std::string> argv = vellumark::testing_support::WithoutPrivileges(
            {QCoreApplication::applicationFilePath().toStdString(), "unreadableFolderIsReported"});
        QStringList arguments;
        // The first element is the program to start, so the arguments begin at index 1.
        for (std::size_t i = 1; i < argv.size(); ++i)
            arguments << QString::fromStdString(argv[i]);
        QProcess child;
        // Merging the channels puts everything the child prints into the one text shown if it
        // fails.
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QString::fromStdString(argv[0]), arguments);
        QVERIFY(child.waitForFinished(120000));
        // An exit code means something only after a normal exit, so a crash is ruled out first. Qt
        // Test returns the number of failed checks, hence 0 for success.
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
                 child.readAll().constData());
        // The child's result stands for this test, because the steps below would find the folder
        // readable as root.
        return;
    }
    OpenWindow();
    dialogs_.errors.clear();
    const QString locked = MakeFolder("locked", {"a.jpg"});
    // An empty permission set removes every right, including the owner's, so the folder exists but
    // cannot be listed.
    QVERIFY(QFile::setPermissions(locked, QFileDevice::Permissions()));
    ListFolder("API_grbutton1", locked);
    // The rights come back before the checks, since a failing check returns at once and would
    // leave a locked folder behind in the temporary directory.
    QFile::setPermissions(locked,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Said so, rather than an empty list that "Generate List" would meet later.
    QCOMPARE(ToQStrings(dialogs_.errors), QStringList{"Thumbnail directory can't be read."});
    // The heading stays without a count and the list stays empty, yet the field keeps the chosen
    // path, just as it does for a missing folder.
    QCOMPARE(Control<QLabel>("Label2")->text(), QStringLiteral("Thumbnails:"));
    QVERIFY(form_->thumbnail_files().empty());
    QCOMPARE(Control<FieldEdit>("API_edit1")->text(), locked);
}

void MainWindowTest::failureInHandlerIsReported() {
    OpenWindow();
    // Lets the chooser itself fail, so the failure is raised inside a button's click handler
    // instead of during activation.
    dialogs_.chooser_failure = "The dialog could not open";
    ClickControl("API_grbutton1");
    QCOMPARE(ToQStrings(dialogs_.failures), QStringList{"The dialog could not open."});

    // The program goes on.
    dialogs_.chooser_failure.reset();
    ListFolder("API_grbutton1", MakeFolder("t", {"a.jpg"}));
    QCOMPARE(Control<QLabel>("Label2")->text(), QStringLiteral("Thumbnails (1 files):"));
}

void MainWindowTest::sortBoxesExclusion_data() {
    QTest::addColumn<bool>("both_ticked_by_settings");
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<bool>("ascending");
    QTest::addColumn<bool>("descending");

    const QString asc = "API_checkbox16";
    const QString desc = "API_checkbox17";
    QTest::newRow("ascending") << false << QStringList{asc} << true << false;
    QTest::newRow("descending") << false << QStringList{desc} << false << true;
    QTest::newRow("descending replaces ascending")
        << false << QStringList{asc, desc} << false << true;
    QTest::newRow("ascending replaces descending")
        << false << QStringList{desc, asc} << true << false;
    // The first click ticks ascending, the second ticks descending and clears ascending, and the
    // third clears descending. Ascending must not come back.
    QTest::newRow("unticking never ticks the other")
        << false << QStringList{asc, desc, desc} << false << false;
    QTest::newRow("ticked twice is unticked") << false << QStringList{asc, asc} << false << false;
    // The click turns ascending off, and descending is cleared as well although nothing was
    // ticked. The other box is thus cleared on every click, whichever way the clicked box went.
    QTest::newRow("both restored, click ascending") << true << QStringList{asc} << false << false;
    QTest::newRow("both restored, click descending") << true << QStringList{desc} << false << false;
    QTest::newRow("both restored, no click") << true << QStringList{} << true << true;
}

void MainWindowTest::sortBoxesExclusion() {
    QFETCH(bool, both_ticked_by_settings);
    QFETCH(QStringList, clicks);
    QFETCH(bool, ascending);
    QFETCH(bool, descending);

    OpenWindow();
    auto* ascending_box = Control<MouseOnlyCheckBox>("API_checkbox16");
    auto* descending_box = Control<MouseOnlyCheckBox>("API_checkbox17");
    if (both_ticked_by_settings) {
        // As the settings file restores them: from code, so no handler unticks the other.
        ascending_box->setChecked(true);
        descending_box->setChecked(true);
    }
    // Clicks are made in the order given, since the outcome depends on which box was clicked last.
    for (const QString& box : clicks)
        ClickControl(box.toUtf8().constData());

    QCOMPARE(ascending_box->isChecked(), ascending);
    QCOMPARE(descending_box->isChecked(), descending);
}

void MainWindowTest::workedExampleThroughTheWindow() {
    OpenWindow();
    // Without a settings file the start index shows "0"; the example counts from 1.
    Control<FieldEdit>("API_edit9")->setText("1");
    // Thumbnails and pictures are paired by position, so the names are chosen to list in the same
    // order on both sides: t_beach with beach, t_harbour with harbour.
    ListFolder("API_grbutton1", MakeFolder("thumbs", {"t_beach.jpg", "t_harbour.jpg"}));
    ListFolder("API_grbutton2", MakeFolder("full", {"beach.jpg", "harbour.jpg"}));
    // The aliases replace the real folder paths in the snippet, which keeps the temporary
    // directory out of the expected text.
    Control<FieldEdit>("API_edit3")->setText("/gallery/thumbs/");
    Control<FieldEdit>("API_edit4")->setText("/gallery/full/");
    // Turns fading on, which gives the enableFading line of the worked example.
    ClickControl("API_checkbox4");

    GenerateList();
    const QStringList expected = WorkedExampleLines();
    QCOMPARE(OutputLines(), expected);
    QCOMPARE(OutputText(), expected.join("\r\n"));
    QCOMPARE(Control<OutputBox>("API_richedit1")->lines(), 27);

    // A second press replaces the first snippet.
    GenerateList();
    QCOMPARE(OutputLines(), expected);
}

void MainWindowTest::bothListsEmpty() {
    OpenWindow();
    Control<FieldEdit>("API_edit3")->setText("/gallery/thumbs/");
    Control<FieldEdit>("API_edit4")->setText("/gallery/full/");
    ClickControl("API_checkbox4");
    // Text already in the box must be replaced by the snippet, not added to.
    Control<OutputBox>("API_richedit1")->setText("typed by the user");

    GenerateList();
    // The worked example without its picture and link lines.
    QStringList expected = WorkedExampleLines();
    // The later block goes first, so that removing it does not shift the earlier one. From 27
    // lines, 4 and then 2 are taken out, leaving 21.
    expected.remove(21, 4);
    expected.remove(13, 2);
    QCOMPARE(OutputLines(), expected);
    QCOMPARE(expected.size(), 21);
}

void MainWindowTest::differingLengthsKeepPreviousSnippet() {
    OpenWindow();
    dialogs_.errors.clear();
    ListFolder("API_grbutton1", MakeFolder("t", {"a.jpg", "b.jpg"}));
    ListFolder("API_grbutton2", MakeFolder("p", {"a.jpg", "b.jpg"}));
    GenerateList();
    const QString previous = OutputText();
    // Makes sure there is a real snippet to keep. Otherwise the final comparison could pass with
    // two empty texts.
    QVERIFY(previous.contains("b.jpg"));

    // Now 2 thumbnails stand against 3 pictures, which the next press must refuse with a single
    // box and no change to the output.
    ListFolder("API_grbutton2", MakeFolder("p3", {"a.jpg", "b.jpg", "c.jpg"}));
    ClickControl("API_checkbox16");
    GenerateList();
    QCOMPARE(ToQStrings(dialogs_.errors), QStringList{"Amount of files differ!\nInterrupted."});
    QCOMPARE(OutputText(), previous);
}

void MainWindowTest::controlsReachTheSnippet_data() {
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<QString>("field");  // typed into after clearing it, when not empty
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("present");

    // The control's name serves as the row's name. The test expects the line to be in the opposite
    // state before the click, so each row shows that this one box adds or removes it.
    const auto click = [](const char* name, const char* line, bool present) {
        QTest::newRow(name) << QStringList{name} << QString() << QString() << line << present;
    };
    click("API_checkbox15", "$js_text = <<< EOS", true);
    click("API_checkbox2", "<center>", false);
    // The box removes the border attribute, so the line to look for is the same image tag without
    // it.
    click("API_checkbox1", "  <img src=\"/t/t_beach.jpg\" alt=\"\"></a>", true);
    click("API_checkbox3", "  viewer1.setSlideDuration(5000);", false);
    click("API_checkbox4", "  viewer1.enableFading();", true);
    click("API_checkbox14", "  viewer1.enablePanning();", true);
    click("API_checkbox5", "  viewer1.disableAutoPlay();", true);
    click("API_checkbox6", "  viewer1.disableLoop();", true);
    click("API_checkbox7", "  viewer1.setBackgroundColor('#000000');", true);
    click("API_checkbox8", "  viewer1.enableShade();", true);
    click("API_checkbox9", "  viewer1.setShadeColor('#000000');", true);
    click("API_checkbox10", "  viewer1.setFontSize(10);", true);
    click("API_checkbox11", "  viewer1.setOnClickEvent(viewer1.close);", false);
    click("API_checkbox12", "  viewer1.setOnClickEvent(viewer1.startSlideShow);", true);
    click("API_checkbox13", "  viewer1.setOnClickEvent(viewer1.permalink);", true);

    // These rows always expect the line to appear. Rows for colours and font size tick their box
    // first, because the snippet has those lines only when the box is ticked.
    const auto type = [](const char* name, const QStringList& clicks, const char* field,
                         const char* typed, const char* line) {
        QTest::newRow(name) << clicks << field << typed << line << true;
    };
    type("thumbnail alias", {}, "API_edit3", "/th/",
         "  <img src=\"/th/t_beach.jpg\" alt=\"\" border=0></a>");
    type("picture alias", {}, "API_edit4", "/pi/", "  viewer1.add('/pi/beach.jpg');");
    // The field drops the x as it is typed, so 25x0 arrives as 250.
    type("slide duration, letters dropped", {}, "API_edit5", "25x0",
         "  viewer1.setSlideDuration(250);");
    type("background colour", {"API_checkbox7"}, "API_edit6", "#fff",
         "  viewer1.setBackgroundColor('#fff');");
    type("shade colour", {"API_checkbox9"}, "API_edit7", "#abc",
         "  viewer1.setShadeColor('#abc');");
    type("font size", {"API_checkbox10"}, "API_edit8", "14", "  viewer1.setFontSize(14);");
    type("start index", {}, "API_edit9", "7",
         "  <a href=\"/p/beach.jpg\" onClick=\"return viewer1.show(7)\">");
    type("start index negative", {}, "API_edit9", "-2",
         "  <a href=\"/p/beach.jpg\" onClick=\"return viewer1.show(-2)\">");
    // The field accepts these characters, but together they do not read as a number, and the index
    // becomes 0.
    type("start index that does not read", {}, "API_edit9", "+-1",
         "  <a href=\"/p/beach.jpg\" onClick=\"return viewer1.show(0)\">");
    type("start index emptied", {}, "API_edit9", "",
         "  <a href=\"/p/beach.jpg\" onClick=\"return viewer1.show(0)\">");
}

void MainWindowTest::controlsReachTheSnippet() {
    QFETCH(QStringList, clicks);
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, line);
    QFETCH(bool, present);

    OpenWindow();
    // A fresh window shows 0 here. Left at that, the two rows expecting show(0) would find their
    // line before anything was typed and fail the first check.
    Control<FieldEdit>("API_edit9")->setText("1");  // the designed start index
    ListFolder("API_grbutton1", MakeFolder("t", {"t_beach.jpg"}));
    ListFolder("API_grbutton2", MakeFolder("p", {"beach.jpg"}));
    Control<FieldEdit>("API_edit3")->setText("/t/");
    Control<FieldEdit>("API_edit4")->setText("/p/");
    GenerateList();
    // The first press records the state before the change. The line must be absent if the row
    // expects it to appear, and present if the row expects it to go.
    QCOMPARE(OutputLines().contains(line), !present);

    for (const QString& box : clicks)
        ClickControl(box.toUtf8().constData());
    if (!field.isEmpty()) {
        auto* edit = Control<FieldEdit>(field.toUtf8().constData());
        // The field gets its focus from a real click, which also proves that the click reaches it.
        Click(edit);
        QVERIFY(edit->hasFocus());
        edit->selectAll();
        // The old text is deleted as a separate step, so that a row with nothing to type still
        // leaves the field empty.
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, typed);
    }
    GenerateList();
    QCOMPARE(OutputLines().contains(line), present);
}

void MainWindowTest::sortOptionsReorderBothLists_data() {
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<bool>("both_ticked_by_settings");
    QTest::addColumn<QStringList>("order");

    // The folder listing comes with letter case folded: a, B, c. Sorting compares bytes.
    QTest::newRow("unsorted keeps the listing order")
        << QStringList{} << false << QStringList{"a", "B", "c"};
    // By byte value B (66) comes before a (97) and c (99), so the capital moves to the front.
    // Descending is the exact reverse: c, a, B.
    QTest::newRow("ascending") << QStringList{"API_checkbox16"} << false
                               << QStringList{"B", "a", "c"};
    QTest::newRow("descending") << QStringList{"API_checkbox17"} << false
                                << QStringList{"c", "a", "B"};
    // With both boxes ticked the descending order wins.
    QTest::newRow("both ticked by settings end descending")
        << QStringList{} << true << QStringList{"c", "a", "B"};
}

void MainWindowTest::sortOptionsReorderBothLists() {
    QFETCH(QStringList, clicks);
    QFETCH(bool, both_ticked_by_settings);
    QFETCH(QStringList, order);

    OpenWindow();
    // The two folders are filled in different orders, so a matching result cannot come from the
    // order in which files were created.
    ListFolder("API_grbutton1", MakeFolder("t", {"c.jpg", "a.jpg", "B.jpg"}));
    ListFolder("API_grbutton2", MakeFolder("p", {"B.jpg", "c.jpg", "a.jpg"}));
    Control<FieldEdit>("API_edit3")->setText("T/");
    Control<FieldEdit>("API_edit4")->setText("P/");
    if (both_ticked_by_settings) {
        Control<MouseOnlyCheckBox>("API_checkbox16")->setChecked(true);
        Control<MouseOnlyCheckBox>("API_checkbox17")->setChecked(true);
    }
    for (const QString& box : clicks)
        ClickControl(box.toUtf8().constData());

    QStringList expected_adds;
    QStringList expected_images;
    for (const QString& name : order) {
        expected_adds << QStringLiteral("  viewer1.add('P/%1.jpg');").arg(name);
        expected_images
            << QStringLiteral("  <img src=\"T/%1.jpg\" alt=\"\" border=0></a>").arg(name);
    }
    // A failing check inside this lambda returns from the lambda only. The failure is still
    // recorded, and the test goes on to the second press.
    const auto check_order = [&] {
        const QStringList lines = OutputLines();
        QStringList adds;
        QStringList images;
        for (const QString& line : lines) {
            // Only add calls and image tags carry the order being tested. They are collected
            // separately because the first come from the picture list and the second from the
            // thumbnail list.
            if (line.startsWith("  viewer1.add(")) adds << line;
            if (line.startsWith("  <img ")) images << line;
        }
        QCOMPARE(adds, expected_adds);
        QCOMPARE(images, expected_images);
    };
    GenerateList();
    check_order();

    // Unticking the boxes keeps the order reached.
    Control<MouseOnlyCheckBox>("API_checkbox16")->setChecked(false);
    // With both boxes off, a second press still gives the sorted order, so sorting rearranges the
    // stored lists themselves and not a copy made for the snippet.
    Control<MouseOnlyCheckBox>("API_checkbox17")->setChecked(false);
    GenerateList();
    check_order();
}

void MainWindowTest::clickOnStartIndexEditsWithoutGenerating() {
    OpenWindow();
    auto* start_index = Control<FieldEdit>("API_edit9");
    // The field sits inside the button, so a click on it could also count as a press. The empty
    // output below shows that it does not.
    QCOMPARE(start_index->parentWidget(), Control<QWidget>("API_grbutton3"));
    Click(start_index);
    QVERIFY(start_index->hasFocus());
    QCOMPARE(OutputText(), QString());

    GenerateList();
    QVERIFY(!OutputText().isEmpty());
}

// The slide duration, the caption font size and the start index drop typed letters; the
// other fields take any text.
void MainWindowTest::onlyNumberFieldsTakeOnlyDigits() {
    OpenWindow();
    QStringList numeric;
    for (const FieldEdit* field : form_->findChildren<FieldEdit*>()) {
        if (field->isNumeric()) numeric << field->objectName();
    }
    // Children are found in the order of the object tree, so the names are sorted to make the
    // comparison independent of it.
    numeric.sort();
    // The extra parentheses keep the preprocessor from taking the commas in the list as separators
    // between macro arguments.
    QCOMPARE(numeric, (QStringList{"API_edit5", "API_edit8", "API_edit9"}));
}

void MainWindowTest::tabOrder() {
    OpenWindow();
    // The chain starts from API_edit1, which has the focus when the window opens, and follows the
    // given order rather than the numbers in the names: API_edit3 comes before API_edit2.
    const char* const order[] = {"API_edit3", "API_edit2", "API_edit4", "API_edit9",    "API_edit5",
                                 "API_edit6", "API_edit7", "API_edit8", "API_richedit1"};
    QVERIFY(Control<QWidget>("API_edit1")->hasFocus());
    for (const char* next : order) {
        // Each Tab is sent to whichever control has the focus now, so one wrong step shows up at
        // once and names the control reached instead.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->objectName(), QString::fromUtf8(next));
    }
    // Buttons and check boxes are for the mouse only.
    for (QWidget* child : form_->findChildren<QWidget*>()) {
        if (qobject_cast<GradientButton*>(child) || qobject_cast<MouseOnlyCheckBox*>(child)) {
            QCOMPARE(child->focusPolicy(), Qt::NoFocus);
        }
    }
}

void MainWindowTest::onlyOutputBoxFollowsHeight() {
    OpenWindow();
    QHash<QString, QRect> before;
    // Only direct children are compared, because a nested control's geometry is relative to its
    // parent and would not show a move of that parent.
    for (QWidget* child : form_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        before[child->objectName()] = child->geometry();
    }
    QCOMPARE(before["API_richedit1"], QRect(8, 408, 524, 198));

    form_->resize(700, 700);
    // The window system may apply a resize later, so the height is polled for. The width stays at
    // 544 although 700 was asked for.
    QTRY_COMPARE(form_->height(), 700);
    QCOMPARE(form_->width(), 544);
    for (QWidget* child : form_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        QRect expected = before[child->objectName()];
        // The window grows by 88, from 612 to 700, and the output box takes all of it, from 198 to
        // 286. Its top stays at 408, so the gap of 6 below it is kept.
        if (child->objectName() == "API_richedit1") expected.setHeight(198 + 88);
        QCOMPARE(child->geometry(), expected);
    }
}

void MainWindowTest::everyControlIsInFrontAtItsCentre() {
    OpenWindow();
    // A control stacked under another cannot be clicked there, though it reports itself visible.
    for (QWidget* control : form_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // The header band and the title are decoration: clicks go through them.
        if (!control->isVisible() || control->testAttribute(Qt::WA_TransparentForMouseEvents) ||
            control->objectName() == "API_gradient3") {
            continue;
        }
        // childAt() gives the innermost visible child at that point and passes over widgets that
        // let the mouse through. It gives null where there is no child.
        QWidget* found = form_->childAt(control->geometry().center());
        // A control nested in the one being checked also counts as a hit, as with the start index
        // field inside its button.
        QVERIFY2(found == control || control->isAncestorOf(found),
                 qPrintable(control->objectName() + " is under " +
                            (found ? found->objectName() : QStringLiteral("nothing"))));
    }
}

// Supplies main() with a QApplication. A function name on the command line runs just that
// function, which unreadableFolderIsReported() relies on when it starts this program again.
QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
