// SPDX-License-Identifier: GPL-3.0-or-later
// What assistive technologies see of the two windows, read through Qt's accessibility
// interfaces as a screen reader's bridge reads them: roles, names, states, values, the text of
// the output box and the log, and the events sent when a check box or the progress bar changes.

#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>
#include <QAccessible>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/update_dialog.h"
#include "controls/accessible_controls.h"
#include "controls/caption_progress_bar.h"
#include "controls/log_list_box.h"
#include "controls/mouse_only_checkbox.h"
#include "controls/output_box.h"
#include "tests/support/recording_dialogs.h"
#include "tests/support/recording_update_prompts.h"

using vellumark::CaptionProgressBar;
using vellumark::LogListBox;
using vellumark::MouseOnlyCheckBox;
using vellumark::OutputBox;
using vellumark::RecordingDialogs;
using vellumark::RecordingUpdatePrompts;
using vellumark::Tf_update;
using vellumark::TForm1;
using vellumark::UpdateDialogSetup;

namespace {

// One accessibility event as an assistive technology would have received it, with what the
// sender's interface said at that moment.
struct Seen {
    // Becomes null when the sender is destroyed, so an old event cannot match a newer object that
    // happens to get the same address.
    QPointer<QObject> sender;
    QAccessible::Event type = QAccessible::InvalidEvent;
    // Both flags are filled in for StateChanged events only. The first says whether the event
    // named the check mark as changed, the second what the sender's interface answered while the
    // event was being delivered.
    bool checked_changed = false;
    bool checked_then = false;
    // Stays an invalid QVariant for every event other than ValueChanged.
    QVariant value;
};

// Qt takes the update handler as a plain function pointer with no room for an object, so the
// events go to one list shared by all tests. init() and cleanup() empty it, and a test empties it
// again where it counts from a later moment.
std::vector<Seen>& SeenEvents() {
    static std::vector<Seen> events;
    return events;
}

// Runs inside the call that sends the event, while the sender's state is still the one at that
// moment. The event belongs to the sender and may be gone afterwards, so what the tests need is
// copied into a Seen.
void RecordEvent(QAccessibleEvent* event) {
    Seen seen;
    seen.sender = event->object();
    seen.type = event->type();
    if (event->type() == QAccessible::StateChanged) {
        seen.checked_changed =
            static_cast<QAccessibleStateChangeEvent*>(event)->changedStates().checked;
        // An object without an interface gives null here; checked_then then stays false.
        if (QAccessibleInterface* sender = event->accessibleInterface())
            seen.checked_then = sender->state().checked;
    } else if (event->type() == QAccessible::ValueChanged) {
        seen.value = static_cast<QAccessibleValueChangeEvent*>(event)->value();
    }
    SeenEvents().push_back(seen);
}

// The events of `type` that `sender` sent.
std::vector<Seen> EventsOf(const QObject* sender, QAccessible::Event type) {
    // Copies the matches in the order they were sent, so a test can compare them by index and may
    // clear SeenEvents() while holding them.
    std::vector<Seen> found;
    for (const Seen& seen : SeenEvents()) {
        if (seen.sender == sender && seen.type == type) found.push_back(seen);
    }
    return found;
}

// Qt creates the interface on the first query, keeps it for the object and owns it, so callers
// must not delete it. The result is null when the object has none, which the tests check before
// using it.
QAccessibleInterface* Accessible(QObject* object) {
    return QAccessible::queryAccessibleInterface(object);
}

enum class Window { Main, Update };
// The state a row expects of a control's check mark.
enum class Mark { None, Ticked, Unticked };

}  // namespace

// QFETCH and addColumn carry values in a QVariant, which needs these types declared as metatypes.
// The macro specialises a Qt template, so it has to stand outside the anonymous namespace.
Q_DECLARE_METATYPE(QAccessible::Role)
Q_DECLARE_METATYPE(Window)
Q_DECLARE_METATYPE(Mark)

class AccessibilityTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs initTestCase() once before everything else, and init() and cleanup() around
    // every test function; for a test with a data table, around every row of it.
    void initTestCase();
    void init();
    void cleanup();

    // Qt Test pairs a test with its table by name: controls_data() supplies the rows and
    // controls() runs once for each of them.
    void controls_data();
    void controls();
    void startIndexFieldIsApartFromItsButton();
    void headingNamesFollowTheFileCount();

    void checkBoxChange_data();
    void checkBoxChange();
    void actionRunsTheClickHandler();
    void disabledBoxOffersNoAction();

    void outputBoxText_data();
    void outputBoxText();
    void logLines();

    void progressBar_data();
    void progressBar();
    void progressBarEvents();

private:
    // Finds a control by object name in the chosen window, or gives the window itself for an empty
    // name. The result is null when there is no such control.
    QObject* Control(Window window, const QString& name) const;

    std::unique_ptr<QTemporaryDir> temp_;
    // The recorders are declared before the windows built with them, so they are destroyed after
    // them. Unlike the windows, init() does not make them anew, so what they recorded stays from
    // one test to the next.
    RecordingDialogs dialogs_;
    RecordingUpdatePrompts prompts_;
    std::unique_ptr<TForm1> form_;
    std::unique_ptr<Tf_update> dialog_;
};

void AccessibilityTest::initTestCase() {
    // As the program does at start-up, before any window exists.
    vellumark::InstallAccessibleControls();
    // Events go to the recorder instead of a platform bridge.
    QAccessible::installUpdateHandler(&RecordEvent);
    // Qt hands events on only while an assistive technology listens, which on a real display
    // the platform's bridge reports; the offscreen platform has nobody to report it.
    QPlatformAccessibility* platform =
        QGuiApplicationPrivate::platformIntegration()->accessibility();
    // A failure in initTestCase() makes Qt Test skip the tests, so none of them runs without a
    // platform interface to switch on.
    QVERIFY(platform);
    platform->setActive(true);
    // Without an active state no event would reach RecordEvent(), and the tests that expect no
    // event would pass for the wrong reason.
    QVERIFY(QAccessible::isActive());
}

// Builds both windows anew for each test and each row, so ticks, texts and progress left by one
// cannot reach the next.
void AccessibilityTest::init() {
    temp_ = std::make_unique<QTemporaryDir>();
    QVERIFY(temp_->isValid());
    // The path lies in a directory just created, so the form finds no settings from another test
    // or from the user's own program. encodeName() turns it into the bytes the file system uses.
    const std::string settings =
        QFile::encodeName(temp_->filePath(QStringLiteral("Dizirirere.ini"))).toStdString();
    // An empty function, so the form is given nothing that opens an update dialog; the tests use
    // the separate dialog_ made below.
    const std::function<void()> no_update_dialog;
    form_ = std::make_unique<TForm1>(dialogs_, settings, no_update_dialog);
    const UpdateDialogSetup setup;
    dialog_ = std::make_unique<Tf_update>(prompts_, setup);
    // Comes last, so that events sent while the windows were being built are not counted by the
    // test.
    SeenEvents().clear();
}

// The windows go first, while the directory of the form's settings path still exists. The list is
// cleared after that, which also drops any event sent while they were being destroyed.
void AccessibilityTest::cleanup() {
    dialog_.reset();
    form_.reset();
    temp_.reset();
    SeenEvents().clear();
}

QObject* AccessibilityTest::Control(Window window, const QString& name) const {
    // The window has to be given along with the name because both use some of the same ones:
    // "API_grbutton4" is the Update button in one and the Close button in the other, and "Label1"
    // is a heading in each.
    QWidget* top = window == Window::Main ? static_cast<QWidget*>(form_.get()) : dialog_.get();
    if (name.isEmpty()) return top;
    // Searches children at every depth, which also reaches the start index field inside its
    // button.
    return top->findChild<QObject*>(name);
}

void AccessibilityTest::controls_data() {
    QTest::addColumn<Window>("window");
    QTest::addColumn<QString>("control");  // empty: the window itself
    QTest::addColumn<QAccessible::Role>("role");
    QTest::addColumn<QString>("name");
    QTest::addColumn<Mark>("mark");

    using R = QAccessible::Role;
    // The values must be streamed in the order of the columns above and with their exact types,
    // since Qt Test checks each against its column. A row without a mark stands for a control that
    // is not a check box.
    const auto row = [](const char* tag, Window window, const char* control, R role,
                        const char* name, Mark mark = Mark::None) {
        QTest::newRow(tag) << window << QString::fromUtf8(control) << role
                           << QString::fromUtf8(name) << mark;
    };
    constexpr Window M = Window::Main;
    constexpr Window U = Window::Update;
    // The marks are those of a window just built and match the defaults in SnippetOptions: ticked
    // are the boxes for CenterThumbnails, UseSlideDuration, AutoPlay, LoopSlideshow and
    // CloseOnClick. A changed default needs its row changed too.
    constexpr Mark T = Mark::Ticked;
    constexpr Mark N = Mark::Unticked;

    row("main window", M, "", R::Window, "Vellumark Script Creator");
    row("title", M, "API_label1", R::StaticText, "Vellumark Script Creator");
    row("thumbnail heading", M, "Label2", R::StaticText, "Thumbnails:");
    row("picture heading", M, "Label1", R::StaticText, "Pictures:");
    row("options heading", M, "Label3", R::StaticText, "Options:");

    row("thumbnail folder", M, "API_edit1", R::EditableText, "Thumbnail folder");
    row("thumbnail alias", M, "API_edit3", R::EditableText, "Thumbnail web alias");
    row("picture folder", M, "API_edit2", R::EditableText, "Picture folder");
    row("picture alias", M, "API_edit4", R::EditableText, "Picture web alias");
    row("slide duration", M, "API_edit5", R::EditableText, "Slide duration");
    row("background colour", M, "API_edit6", R::EditableText, "Background colour");
    row("shade colour", M, "API_edit7", R::EditableText, "Shade colour");
    row("caption font size", M, "API_edit8", R::EditableText, "Caption font size");
    row("start index", M, "API_edit9", R::EditableText, "Start index for the pictures");

    // clang-format off
    row("checkbox15", M, "API_checkbox15", R::CheckBox, "Implement to PHP Code", N);
    row("checkbox2", M, "API_checkbox2", R::CheckBox, "Center thumbnail pictures", T);
    row("checkbox1", M, "API_checkbox1", R::CheckBox, "Show borders around thumbnails", N);
    row("checkbox3", M, "API_checkbox3", R::CheckBox, "Set Slide duration to", T);
    row("checkbox4", M, "API_checkbox4", R::CheckBox, "Enable fade in/out transitions", N);
    row("checkbox14", M, "API_checkbox14", R::CheckBox, "Enable panning effect", N);
    row("checkbox5", M, "API_checkbox5", R::CheckBox, "Start slideshow animation automatically", T);
    row("checkbox6", M, "API_checkbox6", R::CheckBox, "Loop slideshow (restart)", T);
    row("checkbox7", M, "API_checkbox7", R::CheckBox, "Set background color", N);
    row("checkbox8", M, "API_checkbox8", R::CheckBox, "Enable shaded background", N);
    row("checkbox9", M, "API_checkbox9", R::CheckBox, "color of the shaded background", N);
    row("checkbox10", M, "API_checkbox10", R::CheckBox, "font size for captions etc.", N);
    row("checkbox11", M, "API_checkbox11", R::CheckBox, "Close viewer on click", T);
    row("checkbox12", M, "API_checkbox12", R::CheckBox, "Start/Stop slideshow on click", N);
    row("checkbox13", M, "API_checkbox13", R::CheckBox, "Show picture on separated window on click", N);
    row("checkbox16", M, "API_checkbox16", R::CheckBox, "Sort Files Ascending", N);
    row("checkbox17", M, "API_checkbox17", R::CheckBox, "Sort Files Descending", N);
    // clang-format on

    row("thumbnail browse", M, "API_grbutton1", R::Button, "Browse");
    row("picture browse", M, "API_grbutton2", R::Button, "Browse");
    row("update", M, "API_grbutton4", R::Button, "Update");
    row("generate list", M, "API_grbutton3", R::Button, "Generate List");
    row("output box", M, "API_richedit1", R::EditableText, "Generated snippet");

    row("update dialog", U, "", R::Dialog, "Update");
    row("progress heading", U, "Label1", R::StaticText, "Progress:");
    row("log", U, "API_listbox1", R::List, "Progress log");
    row("close", U, "API_grbutton4", R::Button, "Close");
    // No caption until the run says how far it got.
    row("progress bar", U, "API_progressbar1", R::ProgressBar, "");
}

void AccessibilityTest::controls() {
    QFETCH(Window, window);
    QFETCH(QString, control);
    QFETCH(QAccessible::Role, role);
    QFETCH(QString, name);
    QFETCH(Mark, mark);

    QObject* object = Control(window, control);
    QVERIFY(object);
    QAccessibleInterface* accessible = Accessible(object);
    QVERIFY(accessible);
    QCOMPARE(accessible->role(), role);
    QCOMPARE(accessible->text(QAccessible::Name), name);
    const QAccessible::State state = accessible->state();
    // The mark decides both flags: None expects neither, Unticked expects checkable alone, and
    // Ticked expects both. A label or button that claimed to be checkable would therefore fail
    // here.
    QCOMPARE(state.checkable, mark != Mark::None);
    QCOMPARE(state.checked, mark == Mark::Ticked);
    if (mark != Mark::None) {
        // Worked with the mouse only, also for a reader: Tab never lands on a box.
        QVERIFY(!state.focusable);
    }
}

void AccessibilityTest::startIndexFieldIsApartFromItsButton() {
    QObject* button = Control(Window::Main, QStringLiteral("API_grbutton3"));
    QObject* field = Control(Window::Main, QStringLiteral("API_edit9"));
    QAccessibleInterface* accessible_button = Accessible(button);
    QAccessibleInterface* accessible_field = Accessible(field);
    QVERIFY(accessible_button && accessible_field);
    QVERIFY(accessible_button != accessible_field);
    // The field is the button's one child, so a reader reaches both, each with its own name.
    QCOMPARE(accessible_button->childCount(), 1);
    QCOMPARE(accessible_button->child(0), accessible_field);
    QCOMPARE(accessible_field->parent(), accessible_button);
    QCOMPARE(accessible_field->text(QAccessible::Value), QStringLiteral("0"));
    // The check boxes must not be focusable, but this field is typed into, so a reader has to be
    // told that it can take the focus.
    QVERIFY(accessible_field->state().focusable);
}

void AccessibilityTest::headingNamesFollowTheFileCount() {
    // A drop onto the thumbnail folder field replaces the list and counts it in the heading.
    const QPoint thumbnail_zone(100, 56);
    // The test creates no files at these paths; the heading counts the two paths dropped, so
    // "Thumbnails:" becomes "Thumbnails (2):".
    form_->WMDropFiles({"/pics/t_a.jpg", "/pics/t_b.jpg"}, thumbnail_zone);
    QAccessibleInterface* heading = Accessible(Control(Window::Main, QStringLiteral("Label2")));
    QVERIFY(heading);
    QCOMPARE(heading->text(QAccessible::Name), QStringLiteral("Thumbnails (2):"));
}

void AccessibilityTest::checkBoxChange_data() {
    // Either one of the words "mouse" and "code", which checkBoxChange() handles itself, or the
    // name of an accessibility action that it passes to doAction().
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("clicks");  // whether clicked() is emitted

    QTest::newRow("mouse click") << QStringLiteral("mouse") << true;
    QTest::newRow("toggle action") << QAccessibleActionInterface::toggleAction() << true;
    QTest::newRow("press action") << QAccessibleActionInterface::pressAction() << true;
    QTest::newRow("set from code") << QStringLiteral("code") << false;
}

void AccessibilityTest::checkBoxChange() {
    QFETCH(QString, how);
    QFETCH(bool, clicks);

    MouseOnlyCheckBox box;
    box.setCaption(QStringLiteral("Loop slideshow (restart)"));
    // QTest::mouseClick() without a position clicks the middle of the widget, so the box is given
    // a definite size first.
    box.resize(137, 18);
    QAccessibleInterface* accessible = Accessible(&box);
    QVERIFY(accessible);
    QSignalSpy clicked(&box, &MouseOnlyCheckBox::clicked);

    // The box starts unticked, so the first pass ticks it and the second unticks it. A click or an
    // action flips the state while setChecked() is told the target, and both must end at the same
    // place.
    for (const bool expected : {true, false}) {
        SeenEvents().clear();
        if (how == QLatin1String("mouse")) {
            QTest::mouseClick(&box, Qt::LeftButton);
        } else if (how == QLatin1String("code")) {
            box.setChecked(expected);
        } else {
            // doAction() reports nothing back, so the offer is checked first; a missing action
            // then fails here with a clear cause instead of as an unchanged state.
            QVERIFY(accessible->actionInterface()->actionNames().contains(how));
            accessible->actionInterface()->doAction(how);
        }
        QCOMPARE(box.isChecked(), expected);
        QCOMPARE(accessible->state().checked, expected);
        // One event per change, sent once the new state can be read.
        const std::vector<Seen> changes = EventsOf(&box, QAccessible::StateChanged);
        // QCOMPARE leaves the test on a failure, so changes[0] is read only when there is exactly
        // one event.
        QCOMPARE(changes.size(), std::size_t{1});
        QVERIFY(changes[0].checked_changed);
        QCOMPARE(changes[0].checked_then, expected);
    }
    if (clicks) {
        // The spy counts over both passes: one click each, carrying the new state, true and then
        // false. A change made from code must leave it at zero, or click handlers would run when
        // the program itself sets a box.
        QCOMPARE(clicked.size(), 2);
        QCOMPARE(clicked.at(0).at(0).toBool(), true);
        QCOMPARE(clicked.at(1).at(0).toBool(), false);
    } else {
        QCOMPARE(clicked.size(), 0);
    }

    // Setting the state it already has is no change.
    SeenEvents().clear();
    // The second pass left the box unticked, so this sets false on false.
    box.setChecked(box.isChecked());
    QVERIFY(EventsOf(&box, QAccessible::StateChanged).empty());
}

void AccessibilityTest::actionRunsTheClickHandler() {
    auto* ascending =
        qobject_cast<MouseOnlyCheckBox*>(Control(Window::Main, QStringLiteral("API_checkbox16")));
    auto* descending =
        qobject_cast<MouseOnlyCheckBox*>(Control(Window::Main, QStringLiteral("API_checkbox17")));
    // QFAIL rather than QVERIFY: the analyser cannot see that QVERIFY returns on a failure.
    if (ascending == nullptr || descending == nullptr) QFAIL("the sort boxes are missing");
    // Setting the box from code emits no clicked(), so this prepares the state without running the
    // descending box's own handler. The events are cleared next, so that the single event expected
    // of this box further down is the unticking and not this ticking.
    descending->setChecked(true);
    SeenEvents().clear();

    // The ascending box's handler unticks the descending one, as after a mouse click.
    QAccessibleInterface* accessible = Accessible(ascending);
    if (accessible == nullptr || accessible->actionInterface() == nullptr) {
        QFAIL("the ascending box offers no actions");
    }
    accessible->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    QVERIFY(ascending->isChecked());
    QVERIFY(!descending->isChecked());
    // Asks the interface as well as the widget, since a reader knows only what the interface says.
    QVERIFY(!Accessible(descending)->state().checked);
    QCOMPARE(EventsOf(ascending, QAccessible::StateChanged).size(), std::size_t{1});
    const std::vector<Seen> unticked = EventsOf(descending, QAccessible::StateChanged);
    QCOMPARE(unticked.size(), std::size_t{1});
    QVERIFY(!unticked[0].checked_then);
    // The recorder is shared by all tests, so this also fails on a failure recorded by one that
    // ran earlier.
    QVERIFY(dialogs_.failures.empty());
}

void AccessibilityTest::disabledBoxOffersNoAction() {
    MouseOnlyCheckBox box;
    box.setCaption(QStringLiteral("Enable panning effect"));
    box.setEnabled(false);
    QSignalSpy clicked(&box, &MouseOnlyCheckBox::clicked);
    QAccessibleInterface* accessible = Accessible(&box);
    QVERIFY(accessible);

    // A disabled box still has an action interface, but that interface must not list the toggle
    // action.
    QVERIFY(!accessible->actionInterface()->actionNames().contains(
        QAccessibleActionInterface::toggleAction()));
    // A caller can ask for an action that is not listed, so the request itself must have no effect
    // either: no tick and no clicked().
    accessible->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    QVERIFY(!box.isChecked());
    QCOMPARE(clicked.size(), 0);
}

void AccessibilityTest::outputBoxText_data() {
    QTest::addColumn<QByteArray>("bytes");  // as the generator hands them over
    QTest::addColumn<QString>("text");      // what a reader reads

    QTest::newRow("empty") << QByteArray() << QString();
    // The line end after the last line is not part of what a reader reads, while those between
    // lines stay CR LF. The input ends in "</center>" and CR LF, the expected text in "</center>"
    // alone.
    QTest::newRow("lines") << QByteArray("<center>\r\n  <br>\r\n</center>\r\n")
                           << QStringLiteral("<center>\r\n  <br>\r\n</center>");
    // Readers count characters, not the UTF-8 bytes the box keeps.
    QTest::newRow("accents") << QByteArray("<img alt=\"caf\xC3\xA9\">\r\n\tna\xC3\xAFve\r\n")
                             << QStringLiteral("<img alt=\"caf\u00E9\">\r\n\tna\u00EFve");
    // The camera character takes four bytes in UTF-8 and two units in a QString but counts once.
    // With CR and LF counted separately, "a", the camera, "z", CR, LF and "end" make 8 characters,
    // where QString::size() would say 9.
    QTest::newRow("beyond the basic plane")
        << QByteArray("a\xF0\x9F\x93\xB7z\r\nend") << QStringLiteral("a\U0001F4F7z\r\nend");
}

void AccessibilityTest::outputBoxText() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);

    auto* output = qobject_cast<OutputBox*>(Control(Window::Main, QStringLiteral("API_richedit1")));
    QVERIFY(output);
    // The length is passed along because the view is built over the QByteArray's own bytes, which
    // stay alive until the test returns.
    output->ReplaceLines(std::string_view(bytes.constData(), bytes.size()));
    QAccessibleInterface* accessible = Accessible(output);
    QVERIFY(accessible);
    QVERIFY(accessible->state().multiLine);
    QAccessibleTextInterface* reader = accessible->textInterface();
    QVERIFY(reader);
    // Offsets count characters, as AT-SPI does: a character beyond the basic plane is one, not
    // the two UTF-16 units of a QString.
    QCOMPARE(reader->characterCount(), text.toUcs4().size());
    // The end offset is exclusive, so 0 up to the character count asks for the whole text.
    QCOMPARE(reader->text(0, reader->characterCount()), text);
}

void AccessibilityTest::logLines() {
    auto* log = qobject_cast<LogListBox*>(Control(Window::Update, QStringLiteral("API_listbox1")));
    QVERIFY(log);
    log->insertLineAtTop(QStringLiteral("10:00:01> Checking updates on example.org:4995.."));
    log->insertLineAtTop(QStringLiteral("10:00:02> Message was empty"));
    log->insertLineAtTop(QStringLiteral("10:00:03> No update available"));

    QAccessibleInterface* accessible = Accessible(log);
    QVERIFY(accessible);
    QStringList read;
    // Each line of the log is a child of the list with the role of a list item, and its name is
    // the line's text.
    for (int index = 0; index < accessible->childCount(); ++index) {
        QAccessibleInterface* line = accessible->child(index);
        QVERIFY(line);
        QCOMPARE(line->role(), QAccessible::ListItem);
        read << line->text(QAccessible::Name);
    }
    // Newest first, as they are shown.
    QCOMPARE(read, log->lines());
    // The comparison with lines() would also hold if both were oldest first; this one fixes the
    // order, as the line inserted last must be read first.
    QCOMPARE(read.first(), QStringLiteral("10:00:03> No update available"));
}

void AccessibilityTest::progressBar_data() {
    // 64-bit columns, because the sizes in the last row do not fit 32 bits: 4294967297 is 2^32 + 1
    // and would be cut to 1.
    QTest::addColumn<qlonglong>("maximum");
    QTest::addColumn<qlonglong>("value");
    QTest::addColumn<QString>("caption");
    // The value as a share of the maximum, with the fraction dropped: 999 of 1000 is 99.9 and
    // reads "99%", and 4294967297 of 6442450944 is about 66.7 and reads "66%".
    QTest::addColumn<QString>("percent");

    QTest::newRow("as designed") << 100LL << 20LL << QString() << QStringLiteral("20%");
    QTest::newRow("run ended") << 100LL << 100LL << QStringLiteral("No Update Available")
                               << QStringLiteral("100%");
    QTest::newRow("download half way")
        << 3072LL << 1536LL << QStringLiteral("1,50 KB of 3,00 KB") << QStringLiteral("50%");
    // Never 100% before the last byte.
    QTest::newRow("download almost done")
        << 1000LL << 999LL << QStringLiteral("999 Byte(s) of 1000 Byte(s)")
        << QStringLiteral("99%");
    // Sizes past 2 GiB keep every digit.
    QTest::newRow("large download")
        << 6442450944LL << 4294967297LL << QStringLiteral("4.00 GB of 6.00 GB")
        << QStringLiteral("66%");
}

void AccessibilityTest::progressBar() {
    QFETCH(qlonglong, maximum);
    QFETCH(qlonglong, value);
    QFETCH(QString, caption);
    QFETCH(QString, percent);

    auto* bar = qobject_cast<CaptionProgressBar*>(
        Control(Window::Update, QStringLiteral("API_progressbar1")));
    QVERIFY(bar);
    // The maximum has to be set before the value. A value above the maximum is taken as the
    // maximum, so 1536 set while the bar still ended at 100 would be stored as 100.
    bar->setMaximum(maximum);
    bar->setValue(value);
    bar->setCaption(caption);

    QAccessibleInterface* accessible = Accessible(bar);
    QVERIFY(accessible);
    QCOMPARE(accessible->role(), QAccessible::ProgressBar);
    // The caption serves as the name and must come back exactly as given, whichever decimal sign
    // it uses; the percentage is reported apart from it as the value.
    QCOMPARE(accessible->text(QAccessible::Name), caption);
    QCOMPARE(accessible->text(QAccessible::Value), percent);
    QAccessibleValueInterface* values = accessible->valueInterface();
    QVERIFY(values);
    // The value interface gives the raw numbers behind the percentage, so 1536 of 3072 reads as 0,
    // 3072 and 1536.
    QCOMPARE(values->minimumValue().toLongLong(), 0LL);
    QCOMPARE(values->maximumValue().toLongLong(), maximum);
    QCOMPARE(values->currentValue().toLongLong(), value);

    // Only the work the bar reports on moves it.
    values->setCurrentValue(QVariant::fromValue<qlonglong>(0));
    QCOMPARE(bar->value(), value);
}

void AccessibilityTest::progressBarEvents() {
    auto* bar = qobject_cast<CaptionProgressBar*>(
        Control(Window::Update, QStringLiteral("API_progressbar1")));
    QVERIFY(bar);
    bar->setValue(40);
    // The same value again is no change and must send nothing.
    bar->setValue(40);
    bar->setValue(500);  // taken as the maximum
    // Lowering the maximum below the value lowers the value: a change a reader must hear of.
    bar->setMaximum(50);
    bar->setCaption(QStringLiteral("Downloading 50 Byte(s).."));

    const std::vector<Seen> values = EventsOf(bar, QAccessible::ValueChanged);
    // Five calls, three value events: 40, then nothing for the repeated 40, then 100 for the 500,
    // then 50 when the maximum drops. The caption counts as a change of name, not of value.
    QCOMPARE(values.size(), std::size_t{3});
    QCOMPARE(values[0].value.toLongLong(), 40LL);
    QCOMPARE(values[1].value.toLongLong(), 100LL);
    QCOMPARE(values[2].value.toLongLong(), 50LL);
    QCOMPARE(EventsOf(bar, QAccessible::NameChanged).size(), std::size_t{1});
}

// Supplies the main() that creates the application object the windows need and runs the test
// slots. The moc output is included below because a Q_OBJECT class declared in a .cpp file needs
// its generated code in the same file.
QTEST_MAIN(AccessibilityTest)
#include "accessibility_test.moc"
