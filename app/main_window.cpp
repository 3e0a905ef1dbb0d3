#include "app/main_window.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QResizeEvent>
#include <QUrl>

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <string>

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
#include "core/integer_text.h"
#include "core/path_parts.h"
#include "gallery/find_files.h"
#include "settings/setting_keys.h"
#include "snippet/generate_snippet.h"
#include "snippet/sort_file_lists.h"

namespace vellumark {
namespace {

constexpr int kClientWidth = 544;
constexpr int kClientHeight = 612;
// The output box fills the window below this line, keeping this margin to the bottom edge.
constexpr int kOutputTop = 408;
constexpr int kOutputBottomMargin = 6;

const QColor kLavender(0xD5, 0xD5, 0xFF);

QFont TitleFont() {
    QFont font;
    font.setFamilies({QStringLiteral("Verdana"), QStringLiteral("DejaVu Sans"),
                      QStringLiteral("Bitstream Vera Sans")});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(21);
    return font;
}

std::string PathOf(const FieldEdit* field) {
    return QFile::encodeName(field->text()).toStdString();
}

QString FromPath(std::string_view path) {
    return QFile::decodeName(QByteArray(path.data(), static_cast<qsizetype>(path.size())));
}

// The folder fields hold paths (file-system bytes); every other field holds UTF-8 text.
bool HoldsPath(std::string_view key) {
    return key == "thumb_folder" || key == "files_folder";
}

std::string TextOf(const FieldEdit* field) {
    return field->text().toStdString();
}

}  // namespace

struct TForm1::FolderSide {
    FieldEdit* field;
    QLabel* heading;
    FileList* files;
    const char* prompt;
    const char* missing_message;
    const char* heading_word;  // "Thumbnails (12 files):"
};

TForm1::TForm1(UserDialogs& dialogs, std::string settings_path, std::function<void()> show_update,
               QWidget* parent)
    : QWidget(parent),
      dialogs_(dialogs),
      show_update_(std::move(show_update)),
      settings_path_(std::move(settings_path)),
      API_inifile1(std::string(kSettingsSection)) {
    BuildControls();
    ConnectHandlers();
    AddThumbnailTools();
    Guarded([this] { FormCreate(); });
}

TForm1::~TForm1() {
    Guarded([this] { FormDestroy(); });
}

void TForm1::BuildControls() {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Vellumark Script Creator"));
    setFont(WindowFont());
    // Only the height can change; the layout below is fixed to this width.
    setMinimumWidth(kClientWidth);
    setMaximumWidth(kClientWidth);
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
        label->adjustSize();
        this->*row.member = label;
    }

    // The option fields overlap the ends of their check boxes, so the boxes come first and the
    // fields are stacked above them.
    using Side = MouseOnlyCheckBox::MarkerSide;
    struct CheckBoxRow {
        MouseOnlyCheckBox* TForm1::*member;
        const char* name;
        QRect geometry;
        Side side;
        const char* caption;
        bool ticked;
    };
    constexpr Side L = Side::Left;
    constexpr Side R = Side::Right;
    // One row per control, as in the window's design.
    // clang-format off
    const CheckBoxRow check_boxes[] = {
        {&TForm1::API_checkbox15, "API_checkbox15", {24, 188, 145, 18}, L, "Implement to PHP Code", false},
        {&TForm1::API_checkbox2, "API_checkbox2", {24, 204, 145, 18}, L, "Center thumbnail pictures", true},
        {&TForm1::API_checkbox1, "API_checkbox1", {24, 220, 177, 18}, L, "Show borders around thumbnails", false},
        {&TForm1::API_checkbox3, "API_checkbox3", {24, 236, 161, 18}, L, "Set Slide duration to ", true},
        {&TForm1::API_checkbox4, "API_checkbox4", {24, 252, 177, 18}, L, "Enable fade in/out transitions", false},
        {&TForm1::API_checkbox14, "API_checkbox14", {24, 268, 129, 18}, L, "Enable panning effect", false},
        {&TForm1::API_checkbox5, "API_checkbox5", {24, 284, 153, 37}, L, "Start slideshow animation automatically", true},
        {&TForm1::API_checkbox6, "API_checkbox6", {24, 316, 137, 18}, L, "Loop slideshow (restart)", true},
        {&TForm1::API_checkbox7, "API_checkbox7", {24, 332, 177, 18}, L, "Set background color", false},
        {&TForm1::API_checkbox8, "API_checkbox8", {24, 348, 161, 18}, L, "Enable shaded background", false},
        {&TForm1::API_checkbox9, "API_checkbox9", {336, 190, 185, 17}, R, "color of the shaded background", false},
        {&TForm1::API_checkbox10, "API_checkbox10", {376, 206, 145, 18}, R, "font size for captions etc.", false},
        {&TForm1::API_checkbox11, "API_checkbox11", {392, 224, 129, 18}, R, "Close viewer on click", true},
        {&TForm1::API_checkbox12, "API_checkbox12", {360, 240, 161, 18}, R, "Start/Stop slideshow on click", false},
        {&TForm1::API_checkbox13, "API_checkbox13", {360, 256, 161, 33}, R, "Show picture on separated window on click", false},
        {&TForm1::API_checkbox16, "API_checkbox16", {400, 280, 121, 26}, R, "Sort Files Ascending", false},
        {&TForm1::API_checkbox17, "API_checkbox17", {400, 296, 121, 26}, R, "Sort Files Descending", false},
    };
    // clang-format on
    for (const CheckBoxRow& row : check_boxes) {
        auto* box = new MouseOnlyCheckBox(this);
        box->setObjectName(QString::fromUtf8(row.name));
        box->setGeometry(row.geometry);
        box->setMarkerSide(row.side);
        box->setCaption(QString::fromUtf8(row.caption));
        box->setChecked(row.ticked);
        this->*row.member = box;
    }
    API_checkbox15->setHoverCaptionColor(Qt::red);

    struct ButtonRow {
        GradientButton* TForm1::*member;
        const char* name;
        QRect geometry;
        const char* caption;
    };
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
        QWidget* parent;
        const char* name;
        QRect geometry;
        const char* text;
        bool framed;
        bool numeric;
        Qt::Alignment alignment;
        QColor background;
        // What assistive technologies call the field; its text is its value, not its name.
        const char* accessible_name;
    };
    constexpr auto left = Qt::AlignLeft;
    constexpr auto right = Qt::AlignRight;
    // One row per control, as in the window's design.
    // clang-format off
    const FieldRow fields[] = {
        {&TForm1::API_edit1, this, "API_edit1", {8, 48, 444, 18}, "Folder containing thumbnails", false, false, left, field_white, "Thumbnail folder"},
        {&TForm1::API_edit3, this, "API_edit3", {8, 76, 524, 21}, "Web page alias for the thumbnails", true, false, left, field_white, "Thumbnail web alias"},
        {&TForm1::API_edit2, this, "API_edit2", {8, 119, 444, 18}, "Folder containing the pictures", false, false, left, field_white, "Picture folder"},
        {&TForm1::API_edit4, this, "API_edit4", {8, 145, 529, 21}, "Web page alias for the pictures", true, false, left, field_white, "Picture web alias"},
        {&TForm1::API_edit5, this, "API_edit5", {144, 240, 49, 17}, "5000", false, true, left, button_face, "Slide duration"},
        {&TForm1::API_edit6, this, "API_edit6", {144, 336, 57, 17}, "#000000", false, false, left, button_face, "Background colour"},
        {&TForm1::API_edit7, this, "API_edit7", {288, 192, 57, 17}, "#000000", false, false, right, button_face, "Shade colour"},
        {&TForm1::API_edit8, this, "API_edit8", {352, 208, 25, 17}, "10", false, true, right, button_face, "Caption font size"},
        // On the right end of the "Generate List" button; a click on it edits the field.
        {&TForm1::API_edit9, API_grbutton3, "API_edit9", {467, 4, 49, 21}, "1", false, true, right, kLavender, "Start index for the pictures"},
    };
    // clang-format on
    for (const FieldRow& row : fields) {
        auto* field = new FieldEdit(row.parent);
        field->setObjectName(QString::fromUtf8(row.name));
        field->setGeometry(row.geometry);
        field->setFrame(row.framed);
        field->setNumeric(row.numeric);
        field->setAlignment(row.alignment | Qt::AlignVCenter);
        field->setRestingColor(row.background);
        field->setText(QString::fromUtf8(row.text));
        field->setCursorPosition(0);
        field->setAccessibleName(QString::fromUtf8(row.accessible_name));
        this->*row.member = field;
    }
    API_edit9->setToolTip(QStringLiteral("Start index for the pictures"));

    API_richedit1 = new OutputBox(this);
    API_richedit1->setObjectName(QStringLiteral("API_richedit1"));
    API_richedit1->setAccessibleName(QStringLiteral("Generated snippet"));
    API_richedit1->setTextFont(font());
    API_richedit1->setGeometry(8, kOutputTop, 524,
                               kClientHeight - kOutputTop - kOutputBottomMargin);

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

void TForm1::ConnectHandlers() {
    connect(API_grbutton1, &GradientButton::clicked, this,
            [this] { Guarded([this] { API_grbutton1Click(); }); });
    connect(API_grbutton2, &GradientButton::clicked, this,
            [this] { Guarded([this] { API_grbutton2Click(); }); });
    connect(API_grbutton3, &GradientButton::clicked, this,
            [this] { Guarded([this] { API_grbutton3Click(); }); });
    connect(API_grbutton4, &GradientButton::clicked, this,
            [this] { Guarded([this] { API_grbutton4Click(); }); });
    connect(API_checkbox16, &MouseOnlyCheckBox::clicked, this,
            [this](bool checked) { Guarded([this, checked] { API_checkbox16Click(checked); }); });
    connect(API_checkbox17, &MouseOnlyCheckBox::clicked, this,
            [this](bool checked) { Guarded([this, checked] { API_checkbox17Click(checked); }); });
}

template <typename Handler>
void TForm1::Guarded(Handler handler) {
    try {
        handler();
    } catch (const std::exception& failure) {
        dialogs_.ShowFailure(FailureText(failure.what()));
    } catch (...) {
        dialogs_.ShowFailure(FailureText("Unexpected failure"));
    }
}

void TForm1::FormCreate() {
    // Files dropped from a file manager land on the window itself, not on the fields or the
    // output box, which would otherwise take them as text.
    setAcceptDrops(true);
    for (FieldEdit* field : findChildren<FieldEdit*>())
        field->setAcceptDrops(false);
    API_richedit1->setAcceptDrops(false);
    API_richedit1->viewport()->setAcceptDrops(false);
    winId();  // the native window exists before the saved geometry is applied

    API_inifile1.SetPath(settings_path_);
    LoadSettings();
    // The file lists are never stored: they start empty on every run and are filled from the
    // folders (again, at the first activation) or from dropped files.
    ThumbnailFiles.clear();
    PictureFiles.clear();
}

void TForm1::FormActivate() {
    Activating = true;
    try {
        API_grbutton1Click();
        API_grbutton2Click();
    } catch (...) {
        // A failed flow skips the other, but the folder buttons must ask the user again.
        Activating = false;
        throw;
    }
    Activating = false;
}

void TForm1::FormDestroy() {
    SaveSettings();
    ThumbnailFiles.clear();
    PictureFiles.clear();
}

void TForm1::LoadSettings() {
    for (const SettingKey& key : kSettingKeys) {
        const QString control = QString::fromUtf8(key.control.data(), key.control.size());
        switch (key.kind) {
            case SettingKind::Integer:
                SetOuterGeometry(key.name,
                                 API_inifile1.ReadInteger(key.name, OuterGeometry(key.name)));
                break;
            case SettingKind::Boolean: {
                auto* box = findChild<MouseOnlyCheckBox*>(control);
                box->setChecked(API_inifile1.ReadBool(key.name, box->isChecked()));
                break;
            }
            case SettingKind::Text: {
                auto* field = findChild<FieldEdit*>(control);
                // A start index that was never saved reads as "0", not as the field's "1".
                const std::string fallback = key.name == "firstindex" ? "0"
                                             : HoldsPath(key.name)    ? PathOf(field)
                                                                      : TextOf(field);
                const std::string value = API_inifile1.ReadString(key.name, fallback);
                field->setText(HoldsPath(key.name) ? FromPath(value)
                                                   : QString::fromStdString(value));
                field->setCursorPosition(0);
                break;
            }
        }
    }
}

void TForm1::SaveSettings() {
    for (const SettingKey& key : kSettingKeys) {
        const QString control = QString::fromUtf8(key.control.data(), key.control.size());
        ProfileWriteResult result = ProfileWriteResult::Written;
        switch (key.kind) {
            case SettingKind::Integer:
                result = API_inifile1.WriteInteger(key.name, OuterGeometry(key.name));
                break;
            case SettingKind::Boolean:
                result = API_inifile1.WriteBool(
                    key.name, findChild<MouseOnlyCheckBox*>(control)->isChecked());
                break;
            case SettingKind::Text: {
                const auto* field = findChild<FieldEdit*>(control);
                result = API_inifile1.WriteString(
                    key.name, HoldsPath(key.name) ? PathOf(field) : TextOf(field));
                break;
            }
        }
        // The keys written so far stay written; the rest are not tried.
        if (result != ProfileWriteResult::Written) {
            throw std::runtime_error("Unable to write to " + API_inifile1.path());
        }
    }
}

int TForm1::OuterGeometry(std::string_view key) const {
    const QRect outer = frameGeometry();
    if (key == "top") return outer.top();
    if (key == "left") return outer.left();
    if (key == "width") return outer.width();
    return outer.height();
}

void TForm1::SetOuterGeometry(std::string_view key, int value) {
    const QRect outer = frameGeometry();
    if (key == "top") {
        move(outer.left(), value);
        restored_top_ = value;
    } else if (key == "left") {
        move(value, outer.top());
        restored_left_ = value;
    } else if (key == "width") {
        // The width limits keep the designed width whatever is stored.
        resize(value - (outer.width() - width()), height());
    } else {
        resize(width(), value - (outer.height() - height()));
        restored_height_ = value;
    }
}

void TForm1::ReapplyRestoredGeometry() {
    const QRect outer = frameGeometry();
    if (restored_top_ || restored_left_) {
        move(restored_left_.value_or(outer.left()), restored_top_.value_or(outer.top()));
    }
    if (restored_height_) resize(width(), *restored_height_ - (outer.height() - height()));
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TForm1::dragMoveEvent(QDragMoveEvent* event) {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event) {
    // Only local files and folders are items; web addresses dropped with them are left out.
    std::vector<std::string> paths;
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile()) paths.push_back(QFile::encodeName(url.toLocalFile()).toStdString());
    }
    event->acceptProposedAction();
    Guarded([this, &paths, event] { WMDropFiles(paths, event->position().toPoint()); });
}

void TForm1::WMDropFiles(const std::vector<std::string>& paths, QPoint position) {
    // The zones run from each folder field down to its alias field, all bounds exclusive.
    const QRect thumbnail_folder = API_edit1->geometry();
    const QRect thumbnail_alias = API_edit3->geometry();
    const QRect picture_folder = API_edit2->geometry();
    const QRect picture_alias = API_edit4->geometry();
    const int x = position.x();
    const int y = position.y();
    const bool in_band =
        thumbnail_folder.left() < x && x < thumbnail_folder.left() + thumbnail_alias.width();
    const bool thumbnails = in_band && thumbnail_folder.top() < y &&
                            y < thumbnail_alias.top() + thumbnail_alias.height();
    const bool pictures =
        in_band && picture_folder.top() < y && y < picture_alias.top() + picture_alias.height();
    if (thumbnails) ThumbnailFiles.clear();
    if (pictures) PictureFiles.clear();

    const QString count = QString::number(paths.size());
    for (const std::string& path : paths) {
        if (thumbnails) {
            ThumbnailFiles.push_back(path);
            API_edit1->setText(FromPath(FolderPart(path)));
            Label2->setText(QStringLiteral("Thumbnails (%1):").arg(count));
            Label2->adjustSize();
        }
        if (pictures) {
            PictureFiles.push_back(path);
            API_edit2->setText(FromPath(FolderPart(path)));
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
        activated_once_ = true;
        ReapplyRestoredGeometry();
        API_edit1->setFocus(Qt::ActiveWindowFocusReason);
        Guarded([this] { FormActivate(); });
    }
    return handled;
}

void TForm1::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int output_height = event->size().height() - kOutputTop - kOutputBottomMargin;
    API_richedit1->resize(API_richedit1->width(), std::max(0, output_height));
}

void TForm1::RunFolderFlow(const FolderSide& side) {
    const std::string candidate =
        Activating ? PathOf(side.field) : dialogs_.ChooseFolder(side.prompt, PathOf(side.field));
    if (candidate.empty()) return;
    side.field->setText(QFile::decodeName(QByteArray::fromStdString(candidate)));
    const std::string folder = PathOf(side.field);
    if (!IsExistingDirectory(folder)) {
        dialogs_.ShowError(side.missing_message);
        return;
    }
    *side.files = FindFiles(folder);
    side.heading->setText(QStringLiteral("%1 (%2 files):")
                              .arg(QString::fromUtf8(side.heading_word))
                              .arg(side.files->size()));
    side.heading->adjustSize();
}

void TForm1::API_grbutton1Click() {
    RunFolderFlow({API_edit1, Label2, &ThumbnailFiles, "Select thumbnails folder",
                   "Thumbnail directory doesn't exist.", "Thumbnails"});
}

void TForm1::API_grbutton2Click() {
    RunFolderFlow({API_edit2, Label1, &PictureFiles, "Select pictures folder",
                   "Picture directory doesn't exist.", "Pictures"});
}

void TForm1::API_grbutton3Click() {
    if (PictureFiles.size() != ThumbnailFiles.size()) {
        dialogs_.ShowError("Amount of files differ!\nInterrupted.");
        return;
    }
    API_richedit1->clear();
    const SnippetOptions options = ReadSnippetOptions();
    // The order reached stays in the lists, also for later presses with both boxes unticked.
    ApplySortOptions(ThumbnailFiles, PictureFiles, options);
    API_richedit1->ReplaceLines(
        JoinSnippetLines(GenerateSnippet(ThumbnailFiles, PictureFiles, options)));
}

void TForm1::API_grbutton4Click() {
    if (show_update_) show_update_();
}

void TForm1::API_checkbox16Click(bool) {
    if (API_checkbox17->isChecked()) API_checkbox17->setChecked(false);
}

void TForm1::API_checkbox17Click(bool) {
    if (API_checkbox16->isChecked()) API_checkbox16->setChecked(false);
}

SnippetOptions TForm1::ReadSnippetOptions() const {
    SnippetOptions options;
    options.ThumbnailAlias = TextOf(API_edit3);
    options.PictureAlias = TextOf(API_edit4);
    options.PhpWrap = API_checkbox15->isChecked();
    options.UseSlideDuration = API_checkbox3->isChecked();
    options.SlideDuration = TextOf(API_edit5);
    options.Panning = API_checkbox14->isChecked();
    options.Fading = API_checkbox4->isChecked();
    options.AutoPlay = API_checkbox5->isChecked();
    options.LoopSlideshow = API_checkbox6->isChecked();
    options.UseBackgroundColor = API_checkbox7->isChecked();
    options.BackgroundColor = TextOf(API_edit6);
    options.ShadedBackground = API_checkbox8->isChecked();
    options.UseShadeColor = API_checkbox9->isChecked();
    options.ShadeColor = TextOf(API_edit7);
    options.UseFontSize = API_checkbox10->isChecked();
    options.FontSize = TextOf(API_edit8);
    options.CloseOnClick = API_checkbox11->isChecked();
    options.StartStopOnClick = API_checkbox12->isChecked();
    options.SeparateWindowOnClick = API_checkbox13->isChecked();
    options.CenterThumbnails = API_checkbox2->isChecked();
    options.ThumbnailBorders = API_checkbox1->isChecked();
    options.SortAscending = API_checkbox16->isChecked();
    options.SortDescending = API_checkbox17->isChecked();
    // A start index that does not read as a whole number counts from 0.
    options.StartIndex = ParseIntegerText(TextOf(API_edit9)).value_or(0);
    return options;
}

void TForm1::AddThumbnailTools() {
    // Thumbnails made from the window land in the thumbnail field's folder, and both folders
    // are listed again as at the first activation.
    new ThumbnailTools(
        this, {[this] {
                   return std::pair{PathOf(API_edit1), PathOf(API_edit2)};
               },
               [this] {
                   return std::pair{ThumbnailFiles, PictureFiles};
               },
               [this](const std::string& folder) {
                   API_edit1->setText(QFile::decodeName(QByteArray::fromStdString(folder)));
                   Guarded([this] { FormActivate(); });
               }});
}

}  // namespace vellumark
