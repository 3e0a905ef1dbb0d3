// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The main window. Design names and their roles:
//   API_gradient3, API_label1   header band and title (decoration)
//   Label2, API_edit1           thumbnail heading (later the file count) and thumbnail folder
//   API_grbutton1               "Browse": choose and list the thumbnail folder
//   API_edit3                   web alias of the thumbnails
//   Label1, API_edit2           picture heading (later the file count) and picture folder
//   API_grbutton2               "Browse": choose and list the picture folder
//   API_edit4                   web alias of the pictures
//   Label3                      "Options:" heading
//   API_checkbox1..15           snippet options; API_edit5..8 their values
//   API_checkbox16, 17          sort the lists ascending / descending (kept exclusive, as
//                               every group of boxes in kWindowInputs)
//   API_grbutton4               "Update": shows the update dialog f_update modally
//   API_grbutton3, API_edit9    "Generate List", with the start index field on it
//   API_richedit1               the generated snippet
// ThumbnailFiles and PictureFiles are paired by position: entry i of one is the thumbnail of
// entry i of the other.

#include <QWidget>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/file_list.h"
#include "settings/profile_settings.h"
#include "settings/window_inputs.h"
#include "snippet/snippet_options.h"

class QLabel;

namespace vellumark {

class FieldEdit;
class GradientButton;
class GradientHeader;
class MoreOptions;
class MouseOnlyCheckBox;
class OutputBox;
class ShadowLabel;
class StoredFramePlacer;
class UserDialogs;

class TForm1 : public QWidget {
    Q_OBJECT

public:
    // Builds every control in its initial state, then restores the inputs saved in the
    // settings file at `settings_path`, where they are saved again when the window goes.
    // `dialogs` must outlive the window. `show_update` shows the update dialog modally and
    // returns when it is closed; that dialog is made after this window.
    TForm1(UserDialogs& dialogs, std::string settings_path, std::function<void()> show_update,
           QWidget* parent = nullptr);
    ~TForm1() override;

    // The two file lists, paired by position.
    const FileList& thumbnail_files() const { return ThumbnailFiles; }
    const FileList& picture_files() const { return PictureFiles; }

    // Files dropped at `position` (client coordinates) onto the thumbnail or picture area
    // replace that side's list; elsewhere they change nothing. The heading counts `dropped`
    // items, which may include items that are no files (web addresses) and so are not listed.
    void WMDropFiles(const std::vector<std::string>& paths, QPoint position, std::size_t dropped);
    void WMDropFiles(const std::vector<std::string>& paths, QPoint position);

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    struct FolderSide;

    void BuildControls();
    void ConnectHandlers();
    // The header band's "Thumbnails" menu: making thumbnails and showing the pairs.
    void AddThumbnailTools();
    // The header band's "More options..." button: the options for large galleries.
    void AddMoreOptions();
    // The "Publish..." button, and the dialog it opens on the window's gallery.
    void AddPublishTools();

    void FormCreate();
    void FormActivate();
    void FormDestroy();
    void LoadSettings();
    void SaveSettings();
    // Every input as the controls and the outer frame show it.
    InputValues ReadInputs() const;
    // Shows the inputs in the controls; the geometry is left to frame_placer_.
    void ShowInputs(const InputValues& values);
    // Ticks or unticks the box of a kFlag input, in the window or in the "More options..." dialog.
    void ShowTick(std::size_t input, bool ticked);

    void API_grbutton1Click();
    void API_grbutton2Click();
    void API_grbutton3Click();
    void API_grbutton4Click();
    // "Sort Files Ascending" and "Sort Files Descending": each unticks the other.
    void API_checkbox16Click(bool checked);
    void API_checkbox17Click(bool checked);
    // A click on a box of an exclusive group: unticks the group's others, as the input table
    // says.
    void ExclusiveBoxClick(std::size_t input);

    // Takes a folder (from the chooser, or from the field while Activating), lists its JPEG
    // files into the side's list and shows their number.
    void RunFolderFlow(const FolderSide& side);
    SnippetOptions ReadSnippetOptions() const;

    // Runs a handler; a failure escaping it is shown to the user and the program goes on.
    template <typename Handler>
    void Guarded(Handler handler);

    UserDialogs& dialogs_;
    const std::function<void()> show_update_;
    const std::string settings_path_;
    // The settings file, section "TorvanZovuvu".
    ProfileSettings API_inifile1;
    // Restores the stored outer frame, and tells what to store of it.
    StoredFramePlacer* frame_placer_ = nullptr;
    // The header band's "More options..." button, and its dialog's ticks.
    MoreOptions* more_options_ = nullptr;

    GradientHeader* API_gradient3 = nullptr;
    ShadowLabel* API_label1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    FieldEdit* API_edit1 = nullptr;
    FieldEdit* API_edit2 = nullptr;
    FieldEdit* API_edit3 = nullptr;
    FieldEdit* API_edit4 = nullptr;
    FieldEdit* API_edit5 = nullptr;
    FieldEdit* API_edit6 = nullptr;
    FieldEdit* API_edit7 = nullptr;
    FieldEdit* API_edit8 = nullptr;
    FieldEdit* API_edit9 = nullptr;
    MouseOnlyCheckBox* API_checkbox1 = nullptr;
    MouseOnlyCheckBox* API_checkbox2 = nullptr;
    MouseOnlyCheckBox* API_checkbox3 = nullptr;
    MouseOnlyCheckBox* API_checkbox4 = nullptr;
    MouseOnlyCheckBox* API_checkbox5 = nullptr;
    MouseOnlyCheckBox* API_checkbox6 = nullptr;
    MouseOnlyCheckBox* API_checkbox7 = nullptr;
    MouseOnlyCheckBox* API_checkbox8 = nullptr;
    MouseOnlyCheckBox* API_checkbox9 = nullptr;
    MouseOnlyCheckBox* API_checkbox10 = nullptr;
    MouseOnlyCheckBox* API_checkbox11 = nullptr;
    MouseOnlyCheckBox* API_checkbox12 = nullptr;
    MouseOnlyCheckBox* API_checkbox13 = nullptr;
    MouseOnlyCheckBox* API_checkbox14 = nullptr;
    MouseOnlyCheckBox* API_checkbox15 = nullptr;
    MouseOnlyCheckBox* API_checkbox16 = nullptr;
    MouseOnlyCheckBox* API_checkbox17 = nullptr;
    GradientButton* API_grbutton1 = nullptr;
    GradientButton* API_grbutton2 = nullptr;
    GradientButton* API_grbutton3 = nullptr;
    GradientButton* API_grbutton4 = nullptr;
    OutputBox* API_richedit1 = nullptr;

    FileList ThumbnailFiles;
    FileList PictureFiles;
    // True only while the first-activation re-scan runs: the folder flows then take their
    // folder from the field instead of asking the user.
    bool Activating = false;
    bool activated_once_ = false;
};

}  // namespace vellumark
