// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

namespace vellumark::bench {

// Starts the program `arguments[0]` (looked up in PATH) with standard output sent to
// /dev/null, waits for it and returns its exit status; -1 when it could not be started or
// did not exit normally.
int RunDiscardingOutput(const std::vector<std::string>& arguments);

}  // namespace vellumark::bench
