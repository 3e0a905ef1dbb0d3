// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The main window's inputs, one row each: where the settings file keeps it, which control shows
// it, what kind of value it is, which snippet option it feeds and which command-line option sets
// it. The window, the settings file and vellumark-snippet all loop over this one table.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "snippet/snippet_options.h"

namespace vellumark {

// The main window's outer frame (title bar and borders included), as the settings file keeps it.
struct WindowGeometry {
    int top = 0;
    int left = 0;
    int width = 0;
    int height = 0;
};

enum class InputKind {
    kGeometry,  // one side of the window's outer frame; stored as a decimal integer
    kPath,      // a folder field: file-system bytes, stored as they are
    kText,      // a text field: UTF-8, stored as typed
    kNumber,    // a numeric text field: UTF-8, stored as typed and read as a number when used
    kFlag,      // a check box: stored as "1" or "0"
};

// A name for diagnostics.
std::string_view ToText(InputKind kind);

// Boxes that exclude each other. A click on a box of a group unticks the group's other boxes,
// also a click that unticks the box itself, so that boxes a settings file left ticked together
// come apart at the first click. The command line never ticks two boxes of a group.
enum class ExclusiveGroup {
    kNone,
    kPathOrder,  // the lists sorted by path, ascending or descending
    kDateOrder,  // the pairs ordered by date taken, oldest or newest first
    kAltText,    // the alt text from the picture names or from their captions
};

// A vellumark-snippet option that picks one of several boxes by a value: the box of that value
// is ticked and every other box of the option unticked.
struct ChoiceOption {
    std::string_view command_line;
    std::string_view value_name;
    std::string_view help;
};

// What a row that no choice option reaches points at: no flag. An object rather than nullptr,
// so that the compile-time check of the table can read it.
inline constexpr ChoiceOption kNoChoice = {};

inline constexpr ChoiceOption kSortChoice = {
    .command_line = "--sort",
    .value_name = "ORDER",
    .help = "asc, desc: both lists by path; date-asc, date-desc: by date taken"};
inline constexpr ChoiceOption kAltChoice = {
    .command_line = "--alt",
    .value_name = "names|captions",
    .help = "thumbnails' alt text from the picture names or captions"};

// The snippet option an input feeds, if any.
using OptionField = std::variant<std::monostate, bool SnippetOptions::*,
                                 std::string SnippetOptions::*, std::int32_t SnippetOptions::*>;

struct WindowInput {
    std::string_view key;           // key in the settings section
    std::string_view control = {};  // object name of the control; empty for the window itself
    InputKind kind = InputKind::kText;
    OptionField option = {};              // the option it feeds; its default is the initial value
    int WindowGeometry::*side = nullptr;  // for kGeometry: the side of the frame
    // The initial value of an input that feeds no option (a kPath or kText).
    std::string_view initial = {};
    // What a settings file without the key gives, when not the value the input has.
    std::optional<std::string_view> when_missing = std::nullopt;
    // vellumark-snippet's option. A kFlag option sets the opposite of the initial tick; any
    // other takes the text as its value (named `value_name` in the help).
    std::string_view command_line = {};
    std::string_view value_name = {};
    std::string_view help = {};  // see CommandLineHelp()
    // The key of a kFlag input that the command-line option ticks as well.
    std::string_view ticks = {};
    // For a kFlag: the boxes it excludes, and the choice option and its value that tick it.
    ExclusiveGroup group = ExclusiveGroup::kNone;
    const ChoiceOption* chosen_by = &kNoChoice;
    std::string_view choice = {};
};

// Every input, in the one order in which the settings file is read and written.
// clang-format off
inline constexpr std::array<WindowInput, 37> kWindowInputs = {{
    {.key = "top", .kind = InputKind::kGeometry, .side = &WindowGeometry::top},
    {.key = "left", .kind = InputKind::kGeometry, .side = &WindowGeometry::left},
    {.key = "width", .kind = InputKind::kGeometry, .side = &WindowGeometry::width},
    {.key = "height", .kind = InputKind::kGeometry, .side = &WindowGeometry::height},
    {.key = "thumb_folder", .control = "API_edit1", .kind = InputKind::kPath,
     .initial = "Folder containing thumbnails",
     .command_line = "--thumbs", .value_name = "DIR", .help = "folder of the thumbnail pictures (required)"},
    {.key = "files_folder", .control = "API_edit2", .kind = InputKind::kPath,
     .initial = "Folder containing the pictures",
     .command_line = "--pictures", .value_name = "DIR", .help = "folder of the full-size pictures (required)"},
    {.key = "thumb_alias", .control = "API_edit3", .kind = InputKind::kText, .option = &SnippetOptions::ThumbnailAlias,
     .command_line = "--thumb-alias", .value_name = "TEXT", .help = "web address prefix of the thumbnails"},
    {.key = "files_alias", .control = "API_edit4", .kind = InputKind::kText, .option = &SnippetOptions::PictureAlias,
     .command_line = "--picture-alias", .value_name = "TEXT", .help = "web address prefix of the pictures"},
    {.key = "check1", .control = "API_checkbox1", .kind = InputKind::kFlag, .option = &SnippetOptions::ThumbnailBorders,
     .command_line = "--borders", .help = "show borders around the thumbnails"},
    {.key = "check2", .control = "API_checkbox2", .kind = InputKind::kFlag, .option = &SnippetOptions::CenterThumbnails,
     .command_line = "--no-center", .help = "do not center the thumbnails"},
    {.key = "check3", .control = "API_checkbox3", .kind = InputKind::kFlag, .option = &SnippetOptions::UseSlideDuration,
     .command_line = "--no-duration", .help = "leave the slide duration to the slideshow"},
    {.key = "duration", .control = "API_edit5", .kind = InputKind::kNumber, .option = &SnippetOptions::SlideDuration,
     .command_line = "--duration", .value_name = "MS", .help = "slide duration in milliseconds (default {default})",
     .ticks = "check3"},
    {.key = "check4", .control = "API_checkbox4", .kind = InputKind::kFlag, .option = &SnippetOptions::Fading,
     .command_line = "--fading", .help = "enable fade in/out transitions"},
    {.key = "check5", .control = "API_checkbox5", .kind = InputKind::kFlag, .option = &SnippetOptions::AutoPlay,
     .command_line = "--no-autoplay", .help = "do not start the slideshow automatically"},
    {.key = "check6", .control = "API_checkbox6", .kind = InputKind::kFlag, .option = &SnippetOptions::LoopSlideshow,
     .command_line = "--no-loop", .help = "do not restart the slideshow at the end"},
    {.key = "check7", .control = "API_checkbox7", .kind = InputKind::kFlag, .option = &SnippetOptions::UseBackgroundColor},
    {.key = "background", .control = "API_edit6", .kind = InputKind::kText, .option = &SnippetOptions::BackgroundColor,
     .command_line = "--background", .value_name = "COLOR", .help = "set the background colour", .ticks = "check7"},
    {.key = "check8", .control = "API_checkbox8", .kind = InputKind::kFlag, .option = &SnippetOptions::ShadedBackground,
     .command_line = "--shade", .help = "enable the shaded background"},
    {.key = "check9", .control = "API_checkbox9", .kind = InputKind::kFlag, .option = &SnippetOptions::UseShadeColor},
    {.key = "shadedback", .control = "API_edit7", .kind = InputKind::kText, .option = &SnippetOptions::ShadeColor,
     .command_line = "--shade-color", .value_name = "COLOR", .help = "set the colour of the shaded background",
     .ticks = "check9"},
    {.key = "check10", .control = "API_checkbox10", .kind = InputKind::kFlag, .option = &SnippetOptions::UseFontSize},
    {.key = "fontsize", .control = "API_edit8", .kind = InputKind::kNumber, .option = &SnippetOptions::FontSize,
     .command_line = "--font-size", .value_name = "N", .help = "font size for captions", .ticks = "check10"},
    {.key = "check11", .control = "API_checkbox11", .kind = InputKind::kFlag, .option = &SnippetOptions::CloseOnClick,
     .command_line = "--no-close-on-click", .help = "do not close the viewer on click"},
    {.key = "check12", .control = "API_checkbox12", .kind = InputKind::kFlag, .option = &SnippetOptions::StartStopOnClick,
     .command_line = "--start-stop-on-click", .help = "start/stop the slideshow on click"},
    {.key = "check13", .control = "API_checkbox13", .kind = InputKind::kFlag, .option = &SnippetOptions::SeparateWindowOnClick,
     .command_line = "--separate-window-on-click", .help = "show the picture in a separate window on click"},
    {.key = "check14", .control = "API_checkbox14", .kind = InputKind::kFlag, .option = &SnippetOptions::Panning,
     .command_line = "--panning", .help = "enable the panning effect"},
    {.key = "check15", .control = "API_checkbox15", .kind = InputKind::kFlag, .option = &SnippetOptions::PhpWrap,
     .command_line = "--php", .help = "wrap the snippet in a PHP heredoc"},
    // vellumark-snippet's --sort sets both sort boxes and both date boxes at once.
    {.key = "check16", .control = "API_checkbox16", .kind = InputKind::kFlag, .option = &SnippetOptions::SortAscending,
     .group = ExclusiveGroup::kPathOrder, .chosen_by = &kSortChoice, .choice = "asc"},
    {.key = "check17", .control = "API_checkbox17", .kind = InputKind::kFlag, .option = &SnippetOptions::SortDescending,
     .group = ExclusiveGroup::kPathOrder, .chosen_by = &kSortChoice, .choice = "desc"},
    // A start index that was never saved reads as "0", not as the field's "1"; one that does not
    // read as a whole number counts from 0.
    {.key = "firstindex", .control = "API_edit9", .kind = InputKind::kNumber, .option = &SnippetOptions::StartIndex,
     .when_missing = "0",
     .command_line = "--start-index", .value_name = "TEXT", .help = "number of the first picture (default {default}; {unreadable} if unreadable)"},
    // The options for large galleries, all off at first, in the "More options..." dialog.
    {.key = "lazythumbs", .control = "More_lazy", .kind = InputKind::kFlag, .option = &SnippetOptions::LazyThumbnails,
     .command_line = "--lazy", .help = "thumbnails load as they scroll into view"},
    {.key = "thumbsizes", .control = "More_sizes", .kind = InputKind::kFlag, .option = &SnippetOptions::ThumbnailSizes,
     .command_line = "--image-sizes", .help = "width and height on every thumbnail, read from its file"},
    {.key = "altnames", .control = "More_altnames", .kind = InputKind::kFlag, .option = &SnippetOptions::AltFromNames,
     .group = ExclusiveGroup::kAltText, .chosen_by = &kAltChoice, .choice = "names"},
    {.key = "altcaptions", .control = "More_altcaptions", .kind = InputKind::kFlag, .option = &SnippetOptions::AltFromCaptions,
     .group = ExclusiveGroup::kAltText, .chosen_by = &kAltChoice, .choice = "captions"},
    {.key = "dateasc", .control = "More_dateasc", .kind = InputKind::kFlag, .option = &SnippetOptions::SortByDateAscending,
     .group = ExclusiveGroup::kDateOrder, .chosen_by = &kSortChoice, .choice = "date-asc"},
    {.key = "datedesc", .control = "More_datedesc", .kind = InputKind::kFlag, .option = &SnippetOptions::SortByDateDescending,
     .group = ExclusiveGroup::kDateOrder, .chosen_by = &kSortChoice, .choice = "date-desc"},
    {.key = "https", .control = "More_https", .kind = InputKind::kFlag, .option = &SnippetOptions::UseHttps,
     .command_line = "--https", .help = "load the slideshow script over https"},
}};
// clang-format on

// The row of `key`; kWindowInputs.size() when there is none.
constexpr std::size_t InputIndex(std::string_view key) {
    for (std::size_t i = 0; i < kWindowInputs.size(); ++i) {
        if (kWindowInputs[i].key == key) return i;
    }
    return kWindowInputs.size();
}

inline constexpr std::size_t kThumbnailFolderInput = InputIndex("thumb_folder");
inline constexpr std::size_t kPictureFolderInput = InputIndex("files_folder");

// What a number field that does not read as a whole number gives its option.
inline constexpr std::int32_t kNumberWhenUnreadable = 0;

// The value of one input, as its kind holds it: `number` for kGeometry, `ticked` for kFlag,
// `text` for the others.
struct InputValue {
    std::string text;
    bool ticked = false;
    int number = 0;

    bool operator==(const InputValue&) const = default;
};

// The value of every input, by its row in kWindowInputs.
using InputValues = std::array<InputValue, kWindowInputs.size()>;

// The window's initial state: every option's default, the folders' placeholders. The geometry
// is the window's own and reads as 0 here.
InputValues InitialInputValues();

// The snippet options the inputs give; options no input feeds keep their defaults.
SnippetOptions ToSnippetOptions(const InputValues& values);

// Sets an input from vellumark-snippet's option: a kFlag to the opposite of its initial tick,
// any other to `text`, ticking the input the row names in `ticks`.
void ApplyCommandLineValue(std::size_t input, std::string_view text, InputValues& values);

// The --help line of an input's option: its help with "{default}" replaced by the input's
// initial value and "{unreadable}" by kNumberWhenUnreadable.
std::string CommandLineHelp(std::size_t input);

// The other inputs of the exclusive group of `input`, in the table's order; none without one.
std::vector<std::size_t> ExcludedInputs(std::size_t input);

// The choice options, in the order of their first box in the table.
std::vector<const ChoiceOption*> ChoiceOptions();
// The values of `option`, in the table's order.
std::vector<std::string_view> ChoiceValues(const ChoiceOption& option);
// Ticks the box of `option` that `value` picks and unticks the option's others; false, and
// nothing changed, when no box has that value.
bool ApplyCommandLineChoice(const ChoiceOption& option, std::string_view value,
                            InputValues& values);

}  // namespace vellumark
