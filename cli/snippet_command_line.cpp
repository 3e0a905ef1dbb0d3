// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/snippet_command_line.h"

#include <algorithm>
#include <map>
#include <ostream>
#include <utility>
#include <vector>

#include "cli/tool_command_line.h"
#include "core/printable_name.h"
#include "gallery/find_files.h"
#include "gallery/make_snippet.h"
#include "gallery/pair_names.h"
#include "snippet/sort_file_lists.h"

namespace vellumark {
namespace {

constexpr std::string_view kProgram = "vellumark-snippet";

struct OptionLine {
    std::string_view name;
    std::string_view value_name;  // empty for a switch
    std::string help;
};

constexpr std::string_view kSettingsOption = "--settings";
constexpr std::string_view kCheckPairsOption = "--check-pairs";
constexpr std::size_t kMismatchesListed = 20;

// The options in the order --help lists them: the settings file, the window's inputs in the
// table's order, then the ones no single input has.
std::vector<OptionLine> OptionLines() {
    std::vector<OptionLine> lines = {
        {kSettingsOption, "FILE", "start from a settings file saved by the window"}};
    for (std::size_t i = 0; i < kWindowInputs.size(); ++i) {
        const WindowInput& row = kWindowInputs[i];
        if (!row.command_line.empty())
            lines.push_back({row.command_line, row.value_name, CommandLineHelp(i)});
    }
    for (const ChoiceOption* choice : ChoiceOptions())
        lines.push_back({choice->command_line, choice->value_name, std::string(choice->help)});
    lines.push_back(
        {kCheckPairsOption, "", "stop (exit 3) when thumbnail and picture names do not pair up"});
    lines.push_back({"--version", "", "show the program's version"});
    lines.push_back({"--help", "", "show this text"});
    return lines;
}

}  // namespace

ParsedSnippetCommandLine ParseSnippetCommandLine(std::span<const std::string_view> arguments,
                                                 const SettingsLoader& load_settings,
                                                 std::ostream& out, std::ostream& err) {
    ToolCommandLine line(std::string(kProgram), SnippetUsage());
    CLI::App& app = line.app();
    CLI::Option* settings_option = app.add_option(std::string(kSettingsOption))
                                       ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    std::map<const CLI::Option*, std::size_t> input_of;
    for (std::size_t i = 0; i < kWindowInputs.size(); ++i) {
        const WindowInput& row = kWindowInputs[i];
        if (row.command_line.empty()) continue;
        CLI::Option* option =
            row.kind == InputKind::kFlag
                ? app.add_flag(std::string(row.command_line))->disable_flag_override()
                : app.add_option(std::string(row.command_line));
        input_of[option] = i;
    }
    std::map<const CLI::Option*, const ChoiceOption*> choice_of;
    for (const ChoiceOption* choice : ChoiceOptions()) {
        const std::vector<std::string_view> values = ChoiceValues(*choice);
        CLI::Option* option =
            app.add_option(std::string(choice->command_line))
                ->check(CLI::IsMember(std::vector<std::string>(values.begin(), values.end())));
        choice_of[option] = choice;
    }
    bool check_pairs = false;
    app.add_flag(std::string(kCheckPairsOption), check_pairs)->disable_flag_override();

    ParsedSnippetCommandLine parsed;
    parsed.exit_code = line.Parse(arguments, out, err);
    if (parsed.exit_code) return parsed;

    // The settings first, then, over them, the options in their order.
    InputValues values = InitialInputValues();
    if (settings_option->count() > 0) {
        const std::string& path = settings_option->results().back();
        if (!load_settings(path, values)) {
            err << kProgram << ": cannot read the settings file " << PrintableName(path) << "\n";
            parsed.exit_code = 1;
            return parsed;
        }
    } else {
        // The window's placeholders stand in a settings file's stead only: without one there
        // are no folders until the options name them.
        values[kThumbnailFolderInput].text.clear();
        values[kPictureFolderInput].text.clear();
    }
    std::map<const CLI::Option*, std::size_t> used;
    for (const CLI::Option* option : app.parse_order()) {
        const std::string& value = option->results().at(used[option]++);
        if (const auto choice = choice_of.find(option); choice != choice_of.end()) {
            ApplyCommandLineChoice(*choice->second, value, values);
        } else if (const auto input = input_of.find(option); input != input_of.end()) {
            ApplyCommandLineValue(input->second, value, values);
        }
    }

    SnippetCommand& command = parsed.command;
    command.check_pairs = check_pairs;
    command.thumbnails_folder = values[kThumbnailFolderInput].text;
    command.pictures_folder = values[kPictureFolderInput].text;
    command.options = ToSnippetOptions(values);
    if (command.thumbnails_folder.empty() || command.pictures_folder.empty()) {
        parsed.exit_code = line.UsageError(
            "both --thumbs and --pictures are required, unless --settings names them", err);
    }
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
    for (const OptionLine& option : OptionLines()) {
        std::string left = "  ";
        left.append(option.name);
        if (!option.value_name.empty()) left.append(" ").append(option.value_name);
        left.resize(std::max<std::size_t>(left.size() + 2, 32), ' ');
        usage.append(left).append(option.help).append("\n");
    }
    return usage;
}

namespace {

// The mismatched pairs as the snippet would link them, listed on `err`; a missing or unreadable
// folder or lists of different lengths are left for the snippet's own checks to report.
bool PairsCorrespond(const SnippetCommand& command, std::ostream& err) {
    std::optional<FileList> thumbnails = ReadFolderFiles(command.thumbnails_folder);
    std::optional<FileList> pictures = ReadFolderFiles(command.pictures_folder);
    if (!thumbnails || !pictures || thumbnails->size() != pictures->size()) return true;
    ApplySortOptions(*thumbnails, *pictures, command.options);
    const PairCheck check = CheckPairs(*thumbnails, *pictures, kMismatchesListed);
    if (check.mismatch_count == 0) return true;
    err << kProgram << ": thumbnail and picture names do not pair up in " << check.mismatch_count
        << (check.mismatch_count == 1 ? " pair:\n" : " pairs:\n") << DescribeMismatches(check);
    return false;
}

}  // namespace

int RunSnippetCommand(const SnippetCommand& command, std::ostream& out, std::ostream& err) {
    if (command.check_pairs && !PairsCorrespond(command, err)) return kMismatchedPairsExitCode;
    const MadeSnippet made =
        MakeSnippetFromFolders(command.thumbnails_folder, command.pictures_folder, command.options);
    if (made.problem) {
        err << UserSentence(*made.problem) << "\n";
        return 1;
    }
    if (!made.unsized_thumbnails.empty()) {
        std::vector<std::string> shown;
        for (const std::string& path : made.unsized_thumbnails)
            shown.push_back(PrintableName(path));
        err << kProgram << ": " << UnsizedThumbnailsSentence(shown) << "\n";
    }
    out.write(made.text.data(), static_cast<std::streamsize>(made.text.size()));
    out.flush();
    if (!out) {
        err << kProgram << ": could not write the snippet to standard output.\n";
        return 1;
    }
    return 0;
}

}  // namespace vellumark
