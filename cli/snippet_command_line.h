// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "cli/snippet_input_options.h"
#include "settings/window_inputs.h"
#include "snippet/snippet_options.h"

namespace vellumark {

// What `vellumark-snippet` was asked to do.
struct SnippetCommand {
    std::string thumbnails_folder;
    std::string pictures_folder;
    SnippetOptions options;
    // Before printing, check that each thumbnail is named after the picture it links to.
    bool check_pairs = false;
};

struct ParsedSnippetCommandLine {
    std::optional<int> exit_code;  // set when the tool is done: help, version or a mistake
    SnippetCommand command;        // otherwise, what to run
};

// Reads the arguments (without the program name), answering --help, --version and mistakes on
// `out` and `err`. Every input of the window that has a command-line option is one here. With
// --settings FILE the command starts from that file (read through `load_settings`) and the other
// options override it, wherever they stand, in their order.
ParsedSnippetCommandLine ParseSnippetCommandLine(std::span<const std::string_view> arguments,
                                                 const SettingsLoader& load_settings,
                                                 std::ostream& out, std::ostream& err);

// The --help text.
std::string SnippetUsage();

// Makes the snippet from both folders and writes it to `out`; a problem goes to `err` in the
// window's words. Returns the process exit code: 0 done, 1 a folder is missing, the lists
// differ in length or the snippet could not be written, 3 (with check_pairs) pairs whose names
// do not correspond, listed on `err` and no snippet printed.
inline constexpr int kMismatchedPairsExitCode = 3;

int RunSnippetCommand(const SnippetCommand& command, std::ostream& out, std::ostream& err);

}  // namespace vellumark
