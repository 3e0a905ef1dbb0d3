// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/snippet_input_options.h"

#include <CLI/CLI.hpp>

#include <algorithm>

#include "core/printable_name.h"

namespace vellumark {
namespace {

// Declares a command-line option for each window input that names one and merges the parsed values
// into one set of inputs. The constructor notes in two maps which input or choice a CLI11 option
// stands for; Resolve, called after the app has parsed, looks the given options up there. The
// object holds a reference to the app and pointers to its options, so the app must outlive it.
constexpr std::string_view kSettingsOption = "--settings";
constexpr std::size_t kHelpColumn = 32;

}  // namespace

// --settings stays out of both maps: it is applied before the other options wherever it stands,
// and the last one given counts.
SnippetInputOptions::SnippetInputOptions(CLI::App& app)
    : app_(app),
      settings_option_(app.add_option(std::string(kSettingsOption))
                           ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast)) {
    for (std::size_t i = 0; i < kWindowInputs.size(); ++i) {
        const WindowInput& row = kWindowInputs[i];
        if (row.command_line.empty()) continue;
        // No variable is bound to the option. The text stays in CLI11 until Resolve reads it,
        // since the order among different options would be lost otherwise.
        CLI::Option* option =
            row.kind == InputKind::kFlag
                ? app.add_flag(std::string(row.command_line))->disable_flag_override()
                : app.add_option(std::string(row.command_line));
        input_of_[option] = i;
    }
    for (const ChoiceOption* choice : ChoiceOptions()) {
        const std::vector<std::string_view> values = ChoiceValues(*choice);
        // A word outside the list is refused while parsing, so Resolve meets only known choices.
        CLI::Option* option =
            app.add_option(std::string(choice->command_line))
                ->check(CLI::IsMember(std::vector<std::string>(values.begin(), values.end())));
        choice_of_[option] = choice;
    }
}

std::optional<InputValues> SnippetInputOptions::Resolve(const SettingsLoader& load_settings,
                                                        std::string_view program,
                                                        std::ostream& err) const {
    // The settings first, then, over them, the options in their order.
    InputValues values = InitialInputValues();
    if (settings_option_->count() > 0) {
        const std::string& path = settings_option_->results().back();
        if (!load_settings(path, values)) {
            err << program << ": cannot read the settings file " << PrintableName(path) << "\n";
            return std::nullopt;
        }
    } else {
        // The window's placeholders stand in a settings file's stead only: without one there
        // are no folders until the options name them.
        values[kThumbnailFolderInput].text.clear();
        values[kPictureFolderInput].text.clear();
    }
    // Counts the values already taken from each option. For "--thumbs a --pictures p --thumbs b"
    // the parse order holds --thumbs twice and its results are {a, b}; the first visit takes index
    // 0, the last takes index 1, and b wins by being applied later.
    std::map<const CLI::Option*, std::size_t> used;
    for (const CLI::Option* option : app_.parse_order()) {
        if (const auto choice = choice_of_.find(option); choice != choice_of_.end()) {
            ApplyCommandLineChoice(*choice->second, option->results().at(used[option]++), values);
        } else if (const auto input = input_of_.find(option); input != input_of_.end()) {
            ApplyCommandLineValue(input->second, option->results().at(used[option]++), values);
        }
    }
    return values;
}

std::vector<OptionLine> SnippetInputOptions::HelpLines() {
    std::vector<OptionLine> lines = {
        {kSettingsOption, "FILE", "start from a settings file saved by the window"}};
    for (std::size_t i = 0; i < kWindowInputs.size(); ++i) {
        const WindowInput& row = kWindowInputs[i];
        if (!row.command_line.empty())
            lines.push_back({row.command_line, row.value_name, CommandLineHelp(i)});
    }
    for (const ChoiceOption* choice : ChoiceOptions())
        lines.push_back({choice->command_line, choice->value_name, std::string(choice->help)});
    return lines;
}

void AppendOptionLines(const std::vector<OptionLine>& lines, std::string& usage) {
    for (const OptionLine& option : lines) {
        std::string left = "  ";
        left.append(option.name);
        if (!option.value_name.empty()) left.append(" ").append(option.value_name);
        // Pads to column 32 but keeps at least two spaces: "  --check-pairs" has 15 characters and
        // grows to 32, while a left part of 31 grows to 33 and pushes its own help one column
        // right.
        left.resize(std::max<std::size_t>(left.size() + 2, kHelpColumn), ' ');
        usage.append(left).append(option.help).append("\n");
    }
}

}  // namespace vellumark
