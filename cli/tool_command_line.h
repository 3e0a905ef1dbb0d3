// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The conventions every command-line tool of the program keeps:
//   --help (or -h) prints the tool's usage on standard output, exit 0;
//   --version prints "<program> <version>", exit 0;
//   options take their value as the next argument or after "=" ("--opt value", "--opt=value");
//   a wrong argument is answered with one line on standard error naming it and pointing at
//   --help, exit 2.
// A tool declares its options on app() (CLI11) and calls Parse.

#include <CLI/CLI.hpp>

#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

namespace vellumark {

// The exit code of a wrong command line, the same for every tool.
inline constexpr int kUsageExitCode = 2;

// "vellumark-snippet 1.0.0.1".
std::string VersionLine(std::string_view program);

class ToolCommandLine {
public:
    // `usage` is printed for --help; when empty, CLI11 words it from the declared options.
    ToolCommandLine(std::string program, std::string usage);

    CLI::App& app() { return app_; }
    const std::string& program() const { return program_; }

    // Reads the arguments (without the program name). Nothing when the tool is to go on;
    // otherwise --help, --version or the mistake has been answered and this is the exit code.
    std::optional<int> Parse(std::span<const std::string_view> arguments, std::ostream& out,
                             std::ostream& err);

    // Answers a mistake the tool finds itself after parsing; returns kUsageExitCode.
    int UsageError(std::string_view what, std::ostream& err) const;

private:
    std::string Usage() const;

    // The option `name` of the tool or of one of its commands, if there is one.
    const CLI::Option* FindOption(std::string_view name);

    std::string program_;
    std::string usage_;
    CLI::App app_;
};

}  // namespace vellumark
