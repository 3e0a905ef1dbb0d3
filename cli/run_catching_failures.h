// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What every tool's main wraps its work in. Apart from the command-line parser, so that the
// mains compile without it.

#include <functional>
#include <ostream>
#include <string_view>

namespace vellumark {

// Runs a tool's whole work and returns its exit code. Whatever escapes it (memory exhausted, an
// unexpected failure of a library) is said in one line on `err`, exit 1, instead of an abort
// and a core dump.
int RunCatchingFailures(std::string_view program, std::ostream& err,
                        const std::function<int()>& work);

}  // namespace vellumark
