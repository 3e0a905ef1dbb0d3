#include "cli/snippet_command_line.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <ostream>
#include <utility>
#include <vector>

#include "core/integer_text.h"
#include "gallery/find_files.h"
#include "snippet/generate_snippet.h"
#include "snippet/sort_file_lists.h"

namespace vellumark {
namespace {

struct OptionSpec {
    std::string_view name;
    std::string_view value_name;  // empty for a switch
    std::string_view help;
    // Applies the option; false when the value is not acceptable.
    std::function<bool(SnippetCommand&, std::string_view value)> apply;
};

// A switch that sets one option field to `state`.
OptionSpec Switch(std::string_view name, std::string_view help, bool SnippetOptions::*field,
                  bool state) {
    return {name, "", help, [field, state](SnippetCommand& command, std::string_view) {
                command.options.*field = state;
                return true;
            }};
}

// An option whose value goes into a text field and which turns on the matching box.
OptionSpec TextTurningOn(std::string_view name, std::string_view value_name, std::string_view help,
                         std::string SnippetOptions::*text, bool SnippetOptions::*turned_on) {
    return {name, value_name, help,
            [text, turned_on](SnippetCommand& command, std::string_view value) {
                command.options.*text = std::string(value);
                if (turned_on != nullptr) command.options.*turned_on = true;
                return true;
            }};
}

constexpr std::string_view kSettingsOption = "--settings";

const std::vector<OptionSpec>& Options() {
    using O = SnippetOptions;
    static const std::vector<OptionSpec> options = {
        // Read before every other option, which then overrides what the file says.
        {kSettingsOption, "FILE", "start from a settings file saved by the window",
         [](SnippetCommand&, std::string_view) { return true; }},
        {"--thumbs", "DIR", "folder of the thumbnail pictures (required)",
         [](SnippetCommand& c, std::string_view v) {
             c.thumbnails_folder = std::string(v);
             return true;
         }},
        {"--pictures", "DIR", "folder of the full-size pictures (required)",
         [](SnippetCommand& c, std::string_view v) {
             c.pictures_folder = std::string(v);
             return true;
         }},
        TextTurningOn("--thumb-alias", "TEXT", "web address prefix of the thumbnails",
                      &O::ThumbnailAlias, nullptr),
        TextTurningOn("--picture-alias", "TEXT", "web address prefix of the pictures",
                      &O::PictureAlias, nullptr),
        Switch("--php", "wrap the snippet in a PHP heredoc", &O::PhpWrap, true),
        Switch("--no-center", "do not center the thumbnails", &O::CenterThumbnails, false),
        Switch("--borders", "show borders around the thumbnails", &O::ThumbnailBorders, true),
        TextTurningOn("--duration", "MS", "slide duration in milliseconds (default 5000)",
                      &O::SlideDuration, &O::UseSlideDuration),
        Switch("--no-duration", "leave the slide duration to the slideshow", &O::UseSlideDuration,
               false),
        Switch("--panning", "enable the panning effect", &O::Panning, true),
        Switch("--fading", "enable fade in/out transitions", &O::Fading, true),
        Switch("--no-autoplay", "do not start the slideshow automatically", &O::AutoPlay, false),
        Switch("--no-loop", "do not restart the slideshow at the end", &O::LoopSlideshow, false),
        TextTurningOn("--background", "COLOR", "set the background colour", &O::BackgroundColor,
                      &O::UseBackgroundColor),
        Switch("--shade", "enable the shaded background", &O::ShadedBackground, true),
        TextTurningOn("--shade-color", "COLOR", "set the colour of the shaded background",
                      &O::ShadeColor, &O::UseShadeColor),
        TextTurningOn("--font-size", "N", "font size for captions", &O::FontSize, &O::UseFontSize),
        Switch("--no-close-on-click", "do not close the viewer on click", &O::CloseOnClick, false),
        Switch("--start-stop-on-click", "start/stop the slideshow on click", &O::StartStopOnClick,
               true),
        Switch("--separate-window-on-click", "show the picture in a separate window on click",
               &O::SeparateWindowOnClick, true),
        {"--sort", "asc|desc", "sort both lists by path, ascending or descending",
         [](SnippetCommand& c, std::string_view v) {
             if (v != "asc" && v != "desc") return false;
             c.options.SortAscending = v == "asc";
             c.options.SortDescending = v == "desc";
             return true;
         }},
        {"--start-index", "TEXT", "number of the first picture (default 1; 0 if unreadable)",
         [](SnippetCommand& c, std::string_view v) {
             c.options.StartIndex = ParseIntegerText(v).value_or(0);
             return true;
         }},
    };
    return options;
}

const OptionSpec* FindOption(std::string_view name) {
    const auto& options = Options();
    const auto found = std::find_if(options.begin(), options.end(),
                                    [name](const OptionSpec& o) { return o.name == name; });
    return found == options.end() ? nullptr : &*found;
}

ParsedSnippetCommandLine UsageError(std::string error) {
    ParsedSnippetCommandLine parsed;
    parsed.outcome = ParsedSnippetCommandLine::Outcome::UsageError;
    parsed.error = std::move(error);
    return parsed;
}

}  // namespace

ParsedSnippetCommandLine ParseSnippetCommandLine(std::span<const std::string_view> arguments,
                                                 const SettingsLoader& load_settings) {
    // First check every argument and find the settings file, then apply the settings and,
    // over them, the options in their order.
    std::vector<std::pair<const OptionSpec*, std::string_view>> given;
    std::optional<std::string_view> settings_file;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        if (argument == "--help" || argument == "-h") {
            ParsedSnippetCommandLine parsed;
            parsed.outcome = ParsedSnippetCommandLine::Outcome::ShowHelp;
            return parsed;
        }
        const std::size_t equals = argument.find('=');
        const std::string_view name = argument.substr(0, equals);
        const OptionSpec* option = argument.starts_with("--") ? FindOption(name) : nullptr;
        if (option == nullptr) return UsageError("unknown argument " + std::string(argument));

        std::string_view value;
        if (option->value_name.empty()) {
            if (equals != std::string_view::npos) {
                return UsageError(std::string(name) + " takes no value");
            }
        } else if (equals != std::string_view::npos) {
            value = argument.substr(equals + 1);
        } else if (i + 1 < arguments.size()) {
            value = arguments[++i];
        } else {
            return UsageError(std::string(name) + " needs a value");
        }
        if (option->name == kSettingsOption) {
            settings_file = value;
        } else {
            given.emplace_back(option, value);
        }
    }

    ParsedSnippetCommandLine parsed;
    if (settings_file && !load_settings(std::string(*settings_file), parsed.command)) {
        parsed.outcome = ParsedSnippetCommandLine::Outcome::SettingsUnreadable;
        parsed.error = "cannot read the settings file ";
        parsed.error.append(*settings_file);
        return parsed;
    }
    for (const auto& [option, value] : given) {
        if (!option->apply(parsed.command, value)) {
            return UsageError(std::string(option->name) + " takes " +
                              std::string(option->value_name));
        }
    }
    if (parsed.command.thumbnails_folder.empty() || parsed.command.pictures_folder.empty()) {
        return UsageError(
            "both --thumbs and --pictures are required, unless --settings names them");
    }
    parsed.outcome = ParsedSnippetCommandLine::Outcome::Run;
    return parsed;
}

std::string SnippetUsage() {
    std::string usage =
        "Usage: vellumark-snippet --thumbs DIR --pictures DIR [options]\n"
        "       vellumark-snippet --settings FILE [options]\n"
        "\n"
        "Lists the JPEG files of both folders, pairs them by position and prints the\n"
        "slideshow snippet (HTML and JavaScript, CR LF line ends) on standard output.\n"
        "\n"
        "Options:\n";
    for (const OptionSpec& option : Options()) {
        std::string left = "  ";
        left.append(option.name);
        if (!option.value_name.empty()) left.append(" ").append(option.value_name);
        left.resize(std::max<std::size_t>(left.size() + 2, 32), ' ');
        usage.append(left).append(option.help).append("\n");
    }
    usage += "  --help                        show this text\n";
    return usage;
}

int RunSnippetCommand(const SnippetCommand& command, std::ostream& out, std::ostream& err) {
    if (!IsExistingDirectory(command.thumbnails_folder)) {
        err << "Thumbnail directory doesn't exist.\n";
        return 1;
    }
    if (!IsExistingDirectory(command.pictures_folder)) {
        err << "Picture directory doesn't exist.\n";
        return 1;
    }
    FileList thumbnails = FindFiles(command.thumbnails_folder);
    FileList pictures = FindFiles(command.pictures_folder);
    if (thumbnails.size() != pictures.size()) {
        err << "Amount of files differ!\nInterrupted.\n";
        return 1;
    }
    ApplySortOptions(thumbnails, pictures, command.options);
    const std::string snippet =
        JoinSnippetLines(GenerateSnippet(thumbnails, pictures, command.options));
    out.write(snippet.data(), static_cast<std::streamsize>(snippet.size()));
    out.flush();
    if (!out) {
        err << "vellumark-snippet: could not write the snippet to standard output.\n";
        return 1;
    }
    return 0;
}

}  // namespace vellumark
