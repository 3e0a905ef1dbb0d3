// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

namespace vellumark::testing_support {

struct ProcessResult {
    int exit_code = -1;  // -1 when the process did not exit normally
    std::string out;
    std::string err;
};

// Runs a program (argv[0] is its path) with no standard input and waits for it.
ProcessResult RunProcess(const std::vector<std::string>& argv);

}  // namespace vellumark::testing_support
