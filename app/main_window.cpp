// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/main_window.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QResizeEvent>
#include <QToolButton>
#include <QUrl>

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <string>

#include "app/more_options_dialog.h"
#include "app/publish_dialog.h"
#include "app/stored_frame_placer.h"
#include "app/thumbnail_tools.h"
#include "app/user_dialogs.h"
#include "controls/field_edit.h"
#include "controls/gradient_button.h"
#include "controls/gradient_header.h"
#include "controls/mouse_only_checkbox.h"
#include "controls/output_box.h"
#include "controls/shadow_label.h"
#include "controls/window_font.h"
#include "core/failure_text.h"
#include "core/path_parts.h"
#include "desktop/drop_zones.h"
#include "desktop/window_placement.h"
#include "gallery/find_files.h"
#include "gallery/jpeg_facts_record.h"
#include "gallery/make_snippet.h"
#include "settings/setting_keys.h"
#include "settings/stored_inputs.h"
#include "settings/window_inputs.h"

namespace vellumark {
namespace {

// Builds the fixed-width main window and runs its work: listing the two folders, taking dropped
// files, making the snippet, loading and saving the settings. The table kWindowInputs ties this
// together: ReadInputs and ShowInputs carry values between the controls and the settings or
// snippet options by row index. RunFolderFlow and WMDropFiles fill ThumbnailFiles and
// PictureFiles, which API_grbutton3Click turns into the output text. The constructor needs the
// More options, the controls and the frame placer, in that order, before FormCreate loads the
// settings; the destructor saves them. Clicks, drops, loading and saving run inside Guarded, which
// reports what they throw.
constexpr int kClientWidth = kDesignedClientWidth;
// The height the window is built with, before a stored frame is restored; unlike the width, it can
// change later.
constexpr int kClientHeight = kDesignedClientHeight;
// The output box fills the window below this line, keeping this margin to the bottom edge.
constexpr int kOutputTop = 408;
constexpr int kOutputBottomMargin = 6;

// The resting colour of API_edit9, which lies on a button and so would stand out in the window's
// own face colour.
const QColor kLavender(0xD5, 0xD5, 0xFF);

// A folder field's path: its bytes as given, unless the user has changed the text since.
std::string PathOf(const FieldEdit* field) {
    return field->fileSystemText().toStdString();
}

// Hands the field the raw bytes rather than decoded text, so that PathOf gives back the same path
// even when a name is not valid UTF-8. The size is passed along because a string_view need not end
// in a null.
void ShowPath(FieldEdit* field, std::string_view path) {
    field->setFileSystemText(QByteArray(path.data(), static_cast<qsizetype>(path.size())));
}

// The object name of an input's control.
QString ControlName(const WindowInput& row) {
    return QString::fromUtf8(row.control.data(), static_cast<qsizetype>(row.control.size()));
}

// For inputs that are not paths: the text as UTF-8. A path must go through PathOf instead, since a
// trip through text can change bytes that are not valid UTF-8.
std::string TextOf(const FieldEdit* field) {
    return field->text().toStdString();
}

// Whether the field of that name holds a number (only digits can be typed into it).
bool HoldsNumber(std::string_view control) {
    // Takes the kind from the same table that loads and saves the inputs, so a field's typing rule
    // cannot differ from how its value is treated there.
    for (const WindowInput& row : kWindowInputs) {
        if (row.control == control) return row.kind == InputKind::kNumber;
    }
    // A field without a row in the table takes any text.
    return false;
}

// The box is relative to the control's parent. It can be compared with a drop position only for
// direct children of the window, which the four folder and alias fields are; API_edit9, a child of
// a button, is not.
ControlBox BoxOf(const QWidget* control) {
    const QRect box = control->geometry();
    return {.left = box.left(), .top = box.top(), .width = box.width(), .height = box.height()};
}

}  // namespace

// What differs between the thumbnail and the picture side, so that RunFolderFlow can serve both.
// It is made for one call and owns nothing: the pointers lead to the window's own controls and
// lists. The callers fill it by position, so a change in the order of its members must be made in
// both click handlers too.
struct TForm1::FolderSide {
    FieldEdit* field;
    QLabel* heading;
    FileList* files;
    const char* prompt;
    // The two ways the flow can fail: the path is not an existing folder, or it is one whose files
    // cannot be listed.
    SnippetProblem missing;
    SnippetProblem unreadable;
    const char* heading_word;  // "Thumbnails (12 files):"
};

// The order of the steps matters. BuildControls shows the initial inputs through more_options_,
// and FormCreate reads the window's frame through frame_placer_, so both must exist by then. A
// failure while loading is reported and the window still opens.
TForm1::TForm1(UserDialogs& dialogs, std::string settings_path, std::function<void()> show_update,
               QWidget* parent)
    : QWidget(parent),
      dialogs_(dialogs),
      show_update_(std::move(show_update)),
      settings_path_(std::move(settings_path)),
      API_inifile1(std::string(kSettingsSection)) {
    // First: the controls built next show the initial inputs, the More options ticks among
    // them.
    AddMoreOptions();
    BuildControls();
    // Made before the header band, the button would lie under it.
    more_options_->Button()->raise();
    ConnectHandlers();
    frame_placer_ = new StoredFramePlacer(*this);
    AddThumbnailTools();
    AddPublishTools();
    Guarded([this] { FormCreate(); });
}

// Saves while the controls still exist: Qt deletes child widgets only after this body has run.
// Guarded is needed here because an exception leaving a destructor ends the program. The dialogs
// given to the constructor must outlive the window, as a failed save is reported through them.
TForm1::~TForm1() {
    Guarded([this] { FormDestroy(); });
}

// Makes the controls and places them by fixed coordinates; there is no layout object. The object
// names are not decoration: ReadInputs, ShowInputs and ShowTick find the controls by them, so each
// must equal the control name in its kWindowInputs row.
void TForm1::BuildControls() {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Vellumark Script Creator"));
    setFont(WindowFont());
    // Only the height can change; the layout below is fixed to this width.
    setMinimumWidth(kClientWidth);
    // The same value as the minimum, which is what fixes the width.
    setMaximumWidth(kClientWidth);
    // The window is still hidden, so Qt holds back the resize event until it is shown. By then the
    // output box, which resizeEvent uses, has been made.
    resize(kClientWidth, kClientHeight);

    API_gradient3 = new GradientHeader(this);
    API_gradient3->setObjectName(QStringLiteral("API_gradient3"));
    API_gradient3->setGeometry(0, 0, kClientWidth, 33);
    API_label1 = new ShadowLabel(this);
    API_label1->setObjectName(QStringLiteral("API_label1"));
    API_label1->setFont(TitleFont());
    API_label1->setText(QStringLiteral("Vellumark Script Creator"));
    API_label1->move(136, 8);

    QFont bold = font();
    bold.setBold(true);
    struct LabelRow {
        // A pointer to member lets one loop both build a control and store it in its own member of
        // the window; the tables of check boxes, buttons and fields below work the same way.
        QLabel* TForm1::*member;
        const char* name;
        int left, top;
        const char* caption;
    };
    const LabelRow labels[] = {
        {&TForm1::Label2, "Label2", 8, 32, "Thumbnails:"},
        {&TForm1::Label1, "Label1", 8, 104, "Pictures:"},
        {&TForm1::Label3, "Label3", 8, 176, "Options:"},
    };
    for (const LabelRow& row : labels) {
        auto* label = new QLabel(QString::fromUtf8(row.caption), this);
        label->setObjectName(QString::fromUtf8(row.name));
        label->setFont(bold);
        label->move(row.left, row.top);
        // No layout sizes the label, so it must be fitted to its caption here and again each time
        // a file count is written into it.
        label->adjustSize();
        this->*row.member = label;
    }

    // The option fields overlap the ends of their check boxes, so the boxes come first and the
    // fields are stacked above them.
    using Side = MouseOnlyCheckBox::MarkerSide;
    // For example, API_checkbox3 covers x from 24 up to 185, while its field API_edit5 starts at
    // 144. Made first, the field would lie under the box and could not be clicked there.
    struct CheckBoxRow {
        MouseOnlyCheckBox* TForm1::*member;
        const char* name;
        QRect geometry;
        Side side;
        const char* caption;
    };
    constexpr Side L = Side::Left;
    constexpr Side R = Side::Right;
    // One row per control, as in the window's design.
    // clang-format off
    const CheckBoxRow check_boxes[] = {
        {&TForm1::API_checkbox15, "API_checkbox15", {24, 188, 145, 18}, L, "Implement to PHP Code"},
        {&TForm1::API_checkbox2, "API_checkbox2", {24, 204, 145, 18}, L, "Center thumbnail pictures"},
        {&TForm1::API_checkbox1, "API_checkbox1", {24, 220, 177, 18}, L, "Show borders around thumbnails"},
        {&TForm1::API_checkbox3, "API_checkbox3", {24, 236, 161, 18}, L, "Set Slide duration to "},
        {&TForm1::API_checkbox4, "API_checkbox4", {24, 252, 177, 18}, L, "Enable fade in/out transitions"},
        {&TForm1::API_checkbox14, "API_checkbox14", {24, 268, 129, 18}, L, "Enable panning effect"},
        {&TForm1::API_checkbox5, "API_checkbox5", {24, 284, 153, 37}, L, "Start slideshow animation automatically"},
        {&TForm1::API_checkbox6, "API_checkbox6", {24, 316, 137, 18}, L, "Loop slideshow (restart)"},
        {&TForm1::API_checkbox7, "API_checkbox7", {24, 332, 177, 18}, L, "Set background color"},
        {&TForm1::API_checkbox8, "API_checkbox8", {24, 348, 161, 18}, L, "Enable shaded background"},
        {&TForm1::API_checkbox9, "API_checkbox9", {336, 190, 185, 17}, R, "color of the shaded background"},
        {&TForm1::API_checkbox10, "API_checkbox10", {376, 206, 145, 18}, R, "font size for captions etc."},
        {&TForm1::API_checkbox11, "API_checkbox11", {392, 224, 129, 18}, R, "Close viewer on click"},
        {&TForm1::API_checkbox12, "API_checkbox12", {360, 240, 161, 18}, R, "Start/Stop slideshow on click"},
        {&TForm1::API_checkbox13, "API_checkbox13", {360, 256, 161, 33}, R, "Show picture on separated window on click"},
        {&TForm1::API_checkbox16, "API_checkbox16", {400, 280, 121, 26}, R, "Sort Files Ascending"},
        {&TForm1::API_checkbox17, "API_checkbox17", {400, 296, 121, 26}, R, "Sort Files Descending"},
    };
    // clang-format on
    for (const CheckBoxRow& row : check_boxes) {
        auto* box = new MouseOnlyCheckBox(this);
        box->setObjectName(QString::fromUtf8(row.name));
        box->setGeometry(row.geometry);
        box->setMarkerSide(row.side);
        box->setCaption(QString::fromUtf8(row.caption));
        this->*row.member = box;
    }
    API_checkbox15->setHoverCaptionColor(Qt::red);

    struct ButtonRow {
        GradientButton* TForm1::*member;
        const char* name;
        QRect geometry;
        const char* caption;
    };
    // These must be made before the table of fields, which copies the pointer API_grbutton3 as the
    // parent of API_edit9.
    const ButtonRow buttons[] = {
        {&TForm1::API_grbutton1, "API_grbutton1", {455, 40, 74, 30}, "Browse"},
        {&TForm1::API_grbutton2, "API_grbutton2", {455, 112, 82, 30}, "Browse"},
        {&TForm1::API_grbutton4, "API_grbutton4", {448, 336, 81, 30}, "Update"},
        {&TForm1::API_grbutton3, "API_grbutton3", {8, 372, 524, 29}, "Generate List"},
    };
    for (const ButtonRow& row : buttons) {
        auto* button = new GradientButton(this);
        button->setObjectName(QString::fromUtf8(row.name));
        button->setGeometry(row.geometry);
        button->setText(QString::fromUtf8(row.caption));
        this->*row.member = button;
    }
    API_grbutton3->setFont(bold);

    const QColor button_face = palette().color(QPalette::Window);
    const QColor field_white = palette().color(QPalette::Base);
    struct FieldRow {
        FieldEdit* TForm1::*member;
        const char* name;
        QRect geometry;
        // What assistive technologies call the field; its text is its value, not its name.
        const char* accessible_name;
        bool framed = false;
        Qt::Alignment alignment = Qt::AlignLeft;
        QColor background = {};     // the button face unless given
        QWidget* parent = nullptr;  // the window unless given
    };
    // One row per control, as in the window's design.
    // clang-format off
    const FieldRow fields[] = {
        {.member = &TForm1::API_edit1, .name = "API_edit1", .geometry = {8, 48, 444, 18}, .accessible_name = "Thumbnail folder", .background = field_white},
        {.member = &TForm1::API_edit3, .name = "API_edit3", .geometry = {8, 76, 524, 21}, .accessible_name = "Thumbnail web alias", .framed = true, .background = field_white},
        {.member = &TForm1::API_edit2, .name = "API_edit2", .geometry = {8, 119, 444, 18}, .accessible_name = "Picture folder", .background = field_white},
        {.member = &TForm1::API_edit4, .name = "API_edit4", .geometry = {8, 145, 529, 21}, .accessible_name = "Picture web alias", .framed = true, .background = field_white},
        {.member = &TForm1::API_edit5, .name = "API_edit5", .geometry = {144, 240, 49, 17}, .accessible_name = "Slide duration"},
        {.member = &TForm1::API_edit6, .name = "API_edit6", .geometry = {144, 336, 57, 17}, .accessible_name = "Background colour"},
        {.member = &TForm1::API_edit7, .name = "API_edit7", .geometry = {288, 192, 57, 17}, .accessible_name = "Shade colour", .alignment = Qt::AlignRight},
        {.member = &TForm1::API_edit8, .name = "API_edit8", .geometry = {352, 208, 25, 17}, .accessible_name = "Caption font size", .alignment = Qt::AlignRight},
        // On the right end of the "Generate List" button; a click on it edits the field.
        {.member = &TForm1::API_edit9, .name = "API_edit9", .geometry = {467, 4, 49, 21}, .accessible_name = "Start index for the pictures", .alignment = Qt::AlignRight, .background = kLavender, .parent = API_grbutton3},
    };
    // clang-format on
    for (const FieldRow& row : fields) {
        // The geometry counts from the parent's corner. API_edit9 at (467, 4) inside a button at
        // (8, 372) therefore appears at (475, 376) in the window, and its right end, 467 + 49 =
        // 516, stays inside the button's width of 524.
        auto* field = new FieldEdit(row.parent != nullptr ? row.parent : this);
        field->setObjectName(QString::fromUtf8(row.name));
        field->setGeometry(row.geometry);
        field->setFrame(row.framed);
        // Set before any text is shown, from the kind of the row with this control name.
        field->setNumeric(HoldsNumber(row.name));
        field->setAlignment(row.alignment | Qt::AlignVCenter);
        // A default QColor is invalid, which is how a row without a background is told from one
        // that gives a colour.
        field->setRestingColor(row.background.isValid() ? row.background : button_face);
        field->setAccessibleName(QString::fromUtf8(row.accessible_name));
        this->*row.member = field;
    }
    API_edit9->setToolTip(QStringLiteral("Start index for the pictures"));
    // Texts and ticks start as the options' defaults.
    ShowInputs(InitialInputValues());

    API_richedit1 = new OutputBox(this);
    API_richedit1->setObjectName(QStringLiteral("API_richedit1"));
    API_richedit1->setAccessibleName(QStringLiteral("Generated snippet"));
    API_richedit1->setTextFont(font());
    API_richedit1->setGeometry(8, kOutputTop, 524,
                               kClientHeight - kOutputTop - kOutputBottomMargin);

    // Each call places its second widget right after its first, so the calls must follow the chain
    // from its start. The start index comes after the four folder and alias fields, and the option
    // fields after it.
    setTabOrder(API_edit1, API_edit3);
    setTabOrder(API_edit3, API_edit2);
    setTabOrder(API_edit2, API_edit4);
    setTabOrder(API_edit4, API_edit9);
    setTabOrder(API_edit9, API_edit5);
    setTabOrder(API_edit5, API_edit6);
    setTabOrder(API_edit6, API_edit7);
    setTabOrder(API_edit7, API_edit8);
    setTabOrder(API_edit8, API_richedit1);
}

// Each slot wraps its handler in Guarded, because an exception must not travel out through Qt's
// event delivery.
void TForm1::ConnectHandlers() {
    connect(API_grbutton1, &GradientButton::clicked, this,
            [this] { Guarded([this] { API_grbutton1Click(); }); });
    connect(API_grbutton2, &GradientButton::clicked, this,
            [this] { Guarded([this] { API_grbutton2Click(); }); });
    connect(API_grbutton3, &GradientButton::clicked, this,
            [this] { Guarded([this] { API_grbutton3Click(); }); });
    connect(API_grbutton4, &GradientButton::clicked, this,
            [this] { Guarded([this] { API_grbutton4Click(); }); });
    // The window's only exclusive group; the boxes of the "More options..." dialog keep their
    // groups themselves.
    connect(API_checkbox16, &MouseOnlyCheckBox::clicked, this,
            [this](bool checked) { Guarded([this, checked] { API_checkbox16Click(checked); }); });
    connect(API_checkbox17, &MouseOnlyCheckBox::clicked, this,
            [this](bool checked) { Guarded([this, checked] { API_checkbox17Click(checked); }); });
}

// Runs the handler at once and turns whatever it throws into a failure report, so callers may
// capture their local variables by reference. What the handler changed before it threw stays
// changed.
template <typename Handler>
void TForm1::Guarded(Handler handler) {
    try {
        handler();
    } catch (const std::exception& failure) {
        dialogs_.ShowFailure(FailureText(failure.what()));
    } catch (...) {
        // For thrown objects that are not std::exception and so carry no message to show.
        dialogs_.ShowFailure(FailureText("Unexpected failure"));
    }
}

// The part of start-up that can fail. The path must be set before LoadSettings reads the file.
void TForm1::FormCreate() {
    // Files dropped from a file manager land on the window itself, not on the fields or the
    // output box, which would otherwise take them as text.
    setAcceptDrops(true);
    // The search goes through all levels of children, so it also reaches API_edit9 inside its
    // button.
    for (FieldEdit* field : findChildren<FieldEdit*>())
        field->setAcceptDrops(false);
    API_richedit1->setAcceptDrops(false);
    API_richedit1->viewport()->setAcceptDrops(false);

    API_inifile1.SetPath(settings_path_);
    LoadSettings();
    // The file lists are never stored: they start empty on every run and are filled from the
    // folders (again, at the first activation) or from dropped files.
    ThumbnailFiles.clear();
    PictureFiles.clear();
}

// Lists both folders again from the paths in the fields: Activating makes RunFolderFlow take the
// field's path instead of asking for one. Runs at the first activation and again after thumbnails
// have been made.
void TForm1::FormActivate() {
    Activating = true;
    try {
        API_grbutton1Click();
        API_grbutton2Click();
    } catch (...) {
        // A failed flow skips the other, but the folder buttons must ask the user again.
        Activating = false;
        // Thrown on for the caller's Guarded to report.
        throw;
    }
    Activating = false;
}

// Saves first, while the inputs can still be read from the controls. If saving throws, the lists
// are left to their own destructors.
void TForm1::FormDestroy() {
    SaveSettings();
    ThumbnailFiles.clear();
    PictureFiles.clear();
}

void TForm1::LoadSettings() {
    const ProfileSnapshot stored = API_inifile1.ReadAll();
    // ReadStoredInputs changes these values in place, so it starts from what the window shows now.
    // Reading them asks frame_placer_ for the frame, which must therefore exist already.
    InputValues values = ReadInputs();
    ReadStoredInputs(stored, values);
    ShowInputs(values);
    // Separate from ShowInputs, which passes over the geometry rows.
    frame_placer_->Restore(ReadStoredFrame(stored));
}

// Reports failure by throwing, so it must be called inside Guarded.
void TForm1::SaveSettings() {
    // One replacement of the file: it holds the old settings or the new ones, whole.
    const ProfileBatchResult saved = WriteStoredInputs(API_inifile1, ReadInputs());
    // Tested before the general failure because here the keys at fault are known and can be named
    // to the user.
    if (saved.result == ProfileWriteResult::kValueHasLineBreak) {
        throw std::runtime_error(UnstorableValuesSentence(saved.unstored_keys));
    }
    if (saved.result != ProfileWriteResult::kWritten) {
        throw std::runtime_error("Unable to write to " + API_inifile1.path());
    }
}

// Collects the state of the window into one value per row: values[i] belongs to kWindowInputs[i].
// A row that MoreOptions does not hold needs a control of the right type with that object name,
// since the result of findChild is used directly.
InputValues TForm1::ReadInputs() const {
    InputValues values;
    StoreGeometry(frame_placer_->FrameToStore(), values);
    for (std::size_t i = 0; i < kWindowInputs.size(); ++i) {
        const WindowInput& row = kWindowInputs[i];
        const QString name = ControlName(row);
        switch (row.kind) {
            case InputKind::kGeometry:
                // Already filled in by StoreGeometry above.
                break;
            case InputKind::kFlag:
                values[i].ticked = MoreOptions::Holds(row.control)
                                       ? more_options_->IsTicked(row.control)
                                       : findChild<MouseOnlyCheckBox*>(name)->isChecked();
                break;
            case InputKind::kPath:
                values[i].text = PathOf(findChild<FieldEdit*>(name));
                break;
            case InputKind::kText:
            case InputKind::kNumber:
                values[i].text = TextOf(findChild<FieldEdit*>(name));
                break;
        }
    }
    return values;
}

// The reverse of ReadInputs, except for the frame. It serves both the initial values and the
// stored ones, and expects the controls to exist.
void TForm1::ShowInputs(const InputValues& values) {
    for (std::size_t i = 0; i < kWindowInputs.size(); ++i) {
        const WindowInput& row = kWindowInputs[i];
        if (row.kind == InputKind::kGeometry) continue;
        if (row.kind == InputKind::kFlag) {
            ShowTick(i, values[i].ticked);
            continue;
        }
        auto* field = findChild<FieldEdit*>(ControlName(row));
        if (row.kind == InputKind::kPath) {
            ShowPath(field, values[i].text);
        } else {
            field->setText(QString::fromStdString(values[i].text));
        }
        // Setting a text leaves the cursor at its end; moved to the start, it lets a path longer
        // than the field show its beginning.
        field->setCursorPosition(0);
    }
}

// Sets one flag by its index in kWindowInputs. MoreOptions is asked first, because the boxes it
// holds are not among those built in BuildControls.
void TForm1::ShowTick(std::size_t input, bool ticked) {
    const WindowInput& row = kWindowInputs[input];
    if (MoreOptions::Holds(row.control)) {
        more_options_->SetTicked(row.control, ticked);
    } else {
        findChild<MouseOnlyCheckBox*>(ControlName(row))->setChecked(ticked);
    }
}

// Without acceptance here Qt sends neither the moves nor the drop, so a drag that carries no URLs
// is turned away at the edge of the window.
void TForm1::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TForm1::dragMoveEvent(QDragMoveEvent* event) {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event) {
    // Only local files and folders are items to list; web addresses dropped with them are left
    // out, but count among the items dropped. A path keeps its bytes, UTF-8 or not.
    const QList<QUrl> urls = event->mimeData()->urls();
    std::vector<std::string> paths;
    for (const QUrl& url : urls) {
        if (url.isLocalFile()) {
            // The fully encoded path is plain ASCII, so toLatin1 loses nothing, and decoding the
            // percent signs restores the bytes: "/a%20b%FF" becomes "/a b" followed by the byte
            // FF, which a QString could not hold as UTF-8 text.
            paths.push_back(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1())
                                .toStdString());
        }
    }
    event->acceptProposedAction();
    Guarded([this, &paths, &urls, event] {
        // Two files dropped with one web address give two paths but a count of 3.
        WMDropFiles(paths, event->position().toPoint(), static_cast<std::size_t>(urls.size()));
    });
}

// For a drop in which nothing was left out: the count is the number of paths.
void TForm1::WMDropFiles(const std::vector<std::string>& paths, QPoint position) {
    WMDropFiles(paths, position, paths.size());
}

// Replaces the list of each side the position belongs to. The position must be in window
// coordinates, like the boxes of the fields. Paths are taken as they come, without checking that
// they exist or what they are.
void TForm1::WMDropFiles(const std::vector<std::string>& paths, QPoint position,
                         std::size_t dropped) {
    const DropTargets targets = DropTargetsAt({.thumbnail_folder = BoxOf(API_edit1),
                                               .thumbnail_alias = BoxOf(API_edit3),
                                               .picture_folder = BoxOf(API_edit2),
                                               .picture_alias = BoxOf(API_edit4)},
                                              position.x(), position.y());
    const bool thumbnails = targets.thumbnails;
    const bool pictures = targets.pictures;
    // Cleared once before the loop, so the new drop replaces the old list while its own paths add
    // up.
    if (thumbnails) ThumbnailFiles.clear();
    if (pictures) PictureFiles.clear();

    const QString count = QString::number(dropped);
    for (const std::string& path : paths) {
        if (thumbnails) {
            ThumbnailFiles.push_back(path);
            // Overwritten for each path, so with files from several folders the field ends up
            // showing the folder of the last one. The list keeps the full path of every file.
            ShowPath(API_edit1, FolderPart(path));
            Label2->setText(QStringLiteral("Thumbnails (%1):").arg(count));
            Label2->adjustSize();
        }
        if (pictures) {
            PictureFiles.push_back(path);
            ShowPath(API_edit2, FolderPart(path));
            Label1->setText(QStringLiteral("Pictures (%1):").arg(count));
            Label1->adjustSize();
        }
    }
}

bool TForm1::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    // Only the first activation re-scans: closing our own dialogs and message boxes, or coming
    // back from another program, activates the window again.
    if (event->type() == QEvent::WindowActivate && !activated_once_) {
        // Set before the scan, not after it: a message box shown during the scan activates the
        // window again when it closes, and that must not start a second scan.
        activated_once_ = true;
        API_edit1->setFocus(Qt::ActiveWindowFocusReason);
        Guarded([this] { FormActivate(); });
    }
    return handled;
}

void TForm1::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // At a client height of 600 the box gets 600 - 408 - 6 = 186 pixels. At 400 the result is -14,
    // which is raised to 0 below.
    const int output_height = event->size().height() - kOutputTop - kOutputBottomMargin;
    API_richedit1->resize(API_richedit1->width(), std::max(0, output_height));
}

// Takes one side from a path to a filled list. The list and its heading change only at the end, so
// after either error they still describe the last folder read, while the field already shows the
// new path.
void TForm1::RunFolderFlow(const FolderSide& side) {
    const std::string candidate =
        Activating ? PathOf(side.field) : dialogs_.ChooseFolder(side.prompt, PathOf(side.field));
    // An empty path, chosen or found in the field, ends the flow silently; at start-up an unused
    // field thus brings up no error.
    if (candidate.empty()) return;
    ShowPath(side.field, candidate);
    // Read back from the field, so the folder checked and listed is the one the field will give to
    // later readers.
    const std::string folder = PathOf(side.field);
    if (!IsExistingDirectory(folder)) {
        dialogs_.ShowError(std::string(UserSentence(side.missing)));
        return;
    }
    // No value means the folder could not be read. A list without entries is a success and gives
    // "(0 files)".
    std::optional<FileList> files = ReadFolderFiles(folder);
    if (!files) {
        dialogs_.ShowError(std::string(UserSentence(side.unreadable)));
        return;
    }
    *side.files = std::move(*files);
    // Counts through side.files, because the local list has just been moved from.
    side.heading->setText(QStringLiteral("%1 (%2 files):")
                              .arg(QString::fromUtf8(side.heading_word))
                              .arg(side.files->size()));
    side.heading->adjustSize();
}

// Serves the button and FormActivate alike; Activating decides whether the user is asked.
void TForm1::API_grbutton1Click() {
    RunFolderFlow({API_edit1, Label2, &ThumbnailFiles, "Select thumbnails folder",
                   SnippetProblem::kThumbnailFolderMissing,
                   SnippetProblem::kThumbnailFolderUnreadable, "Thumbnails"});
}

void TForm1::API_grbutton2Click() {
    RunFolderFlow({API_edit2, Label1, &PictureFiles, "Select pictures folder",
                   SnippetProblem::kPictureFolderMissing, SnippetProblem::kPictureFolderUnreadable,
                   "Pictures"});
}

// Works from the lists as they stand, without reading the folders again, but reads the options
// afresh at each press.
void TForm1::API_grbutton3Click() {
    // The order reached stays in the lists, also for later presses with both boxes unticked.
    const MadeSnippet made = MakeSnippet(ThumbnailFiles, PictureFiles, ReadSnippetOptions(),
                                         StandardJpegFactsRecordsFolder());
    // Returns before the output box is touched, so the previous snippet stays visible.
    if (made.problem) {
        dialogs_.ShowError(std::string(UserSentence(*made.problem)));
        return;
    }
    API_richedit1->clear();
    API_richedit1->ReplaceLines(made.text);
    // Not a reason to withhold the snippet: it is already in the box when the message names the
    // thumbnails.
    if (!made.unsized_thumbnails.empty()) {
        dialogs_.ShowError(UnsizedThumbnailsSentence(made.unsized_thumbnails));
    }
}

void TForm1::API_grbutton4Click() {
    // Calling an empty std::function would throw, so a window made without an update action
    // ignores the button.
    if (show_update_) show_update_();
}

void TForm1::API_checkbox16Click(bool) {
    // The name given is "check16", not the control name API_checkbox16. The index it yields is a
    // row of kWindowInputs, as ShowTick expects. The new state of the box plays no part: the
    // others are unticked either way.
    ExclusiveBoxClick(InputIndex("check16"));
}

void TForm1::API_checkbox17Click(bool) {
    ExclusiveBoxClick(InputIndex("check17"));
}

void TForm1::ExclusiveBoxClick(std::size_t input) {
    // From the program, so no click handler of the other boxes runs.
    for (const std::size_t other : ExcludedInputs(input))
        ShowTick(other, false);
}

// Goes through ReadInputs, so the snippet uses the same values that would be saved, including
// ticks in a More options dialog that was never opened.
SnippetOptions TForm1::ReadSnippetOptions() const {
    return ToSnippetOptions(ReadInputs());
}

void TForm1::AddThumbnailTools() {
    // Thumbnails made from the window land in the thumbnail field's folder, and both folders
    // are listed again as at the first activation.
    new ThumbnailTools(this, {[this] {
                                  return std::pair{PathOf(API_edit1), PathOf(API_edit2)};
                              },
                              [this] {
                                  // The pair holds copies, so a later scan or drop does not change
                                  // lists already handed out.
                                  return std::pair{ThumbnailFiles, PictureFiles};
                              },
                              [this](const std::string& folder) {
                                  // The field must be set first, since FormActivate lists whatever
                                  // folder it names. Lists filled by a drop are replaced by the
                                  // folders' contents here.
                                  ShowPath(API_edit1, folder);
                                  Guarded([this] { FormActivate(); });
                              }});
}

void TForm1::AddPublishTools() {
    new PublishTools(this, [this] {
        PublishDialogSetup setup;
        // A function rather than ready values: the folders and options are read when it is called,
        // not when the setup is made.
        setup.gallery = [this] {
            return website::GalleryInputs{.thumbnails_folder = PathOf(API_edit1),
                                          .pictures_folder = PathOf(API_edit2),
                                          .options = ReadSnippetOptions()};
        };
        setup.settings_path = settings_path_;
        return setup;
    });
}

void TForm1::AddMoreOptions() {
    // Its boxes are read, shown and saved with the others, whether its dialog was opened or not.
    more_options_ = new MoreOptions(this);
}

}  // namespace vellumark
