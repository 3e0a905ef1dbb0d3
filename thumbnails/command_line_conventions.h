// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <CLI/CLI.hpp>
#include <optional>
#include <ostream>
#include <string>

namespace vellumark {

// The conventions our command-line programs share: `--help` and `--version` print to standard
// output and exit 0; `--opt value` and `--opt=value` both work; a wrong argument is answered with
// one line naming it, then "see --help", and exit 2.
// Parses `argv` into `app` (set up with its options, `--version` already set); gives the exit
// code when the program should stop now, nothing when it should go on.
std::optional<int> ParseCommandLine(CLI::App& app, int argc, const char* const* argv,
                                    std::ostream& out, std::ostream& err);

}  // namespace vellumark
