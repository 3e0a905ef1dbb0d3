// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The commands of vellumark-sign: keygen, sign, verify.

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace vellumark::update {

// Runs the command in `arguments` (those after the program's name); returns the exit code
// documented in SignUsage().
int RunSignCommand(const std::vector<std::string_view>& arguments, std::ostream& out,
                   std::ostream& err);

// The --help text, exit codes included.
std::string SignUsage();

}  // namespace vellumark::update
