// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "settings/window_inputs.h"

// Declared only: the tools' headers that include this one then compile without CLI11 itself.
namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace vellumark {

// Fills the window's inputs from the settings file at `path`; false when it cannot be read.
using SettingsLoader = std::function<bool(const std::string& path, InputValues& values)>;

// One line of a tool's --help.
struct OptionLine {
    std::string_view name;
    std::string_view value_name;  // empty for a switch
    std::string help;
};

// The options that give a tool the window's inputs: --settings FILE, then every input of the
// window that has a command-line option, and the choices among exclusive boxes. Shared by the
// tools that make a snippet, so each takes the folders, aliases and options alike.
class SnippetInputOptions {
public:
    // Declares the options on `app`.
    explicit SnippetInputOptions(CLI::App& app);

    // After parsing: the inputs of the settings file (or the defaults without one), with the
    // options over them in their order. Nothing, after a line on `err`, when the settings file
    // cannot be read.
    std::optional<InputValues> Resolve(const SettingsLoader& load_settings,
                                       std::string_view program, std::ostream& err) const;

    // Their --help lines, in the order of the input table.
    static std::vector<OptionLine> HelpLines();

private:
    CLI::App& app_;
    CLI::Option* settings_option_;
    std::map<const CLI::Option*, std::size_t> input_of_;
    std::map<const CLI::Option*, const ChoiceOption*> choice_of_;
};

// Writes "  --name VALUE    help" lines, the help starting at one column for all.
void AppendOptionLines(const std::vector<OptionLine>& lines, std::string& usage);

}  // namespace vellumark
