// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The window program's own options, read before the window system starts so that they work
// without a display. Every other argument is left for Qt (-platform, -style, ...).

#include <optional>
#include <ostream>
#include <span>
#include <string_view>

namespace vellumark {

// Answers --help and --version on `out` (a bad use of either on `errors`) and returns the exit
// status; returns nothing when the window should start. `arguments` excludes the program name.
std::optional<int> AnswerWindowCommandLine(std::span<const std::string_view> arguments,
                                           std::ostream& out, std::ostream& errors);

}  // namespace vellumark
