// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/window_command_line.h"

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

#include "core/build_settings.h"

namespace vellumark {

std::optional<int> AnswerWindowCommandLine(std::span<const std::string_view> arguments,
                                           std::ostream& out, std::ostream& errors) {
    CLI::App command_line(
        "Opens the window that writes slideshow snippets for photo galleries. The standard\n"
        "options of Qt, such as -platform, are passed on to it.",
        "vellumark-script-creator");
    command_line.set_version_flag("--version",
                                  "vellumark-script-creator " + std::string(build::kVersion),
                                  "Print the version and exit");
    // Whatever is not ours belongs to Qt, which ignores what it does not know either.
    command_line.allow_extras();
    // CLI11 takes the arguments last first.
    std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
    try {
        command_line.parse(reversed);
    } catch (const CLI::ParseError& error) {
        // --help and --version end the program here too, with status 0.
        return command_line.exit(error, out, errors);
    }
    return std::nullopt;
}

}  // namespace vellumark
