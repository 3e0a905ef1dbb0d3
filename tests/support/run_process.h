// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace vellumark::testing_support {

struct ProcessResult {
    int exit_code = -1;  // -1 when the process did not exit normally
    std::string out;
    std::string err;
    bool timed_out = false;  // killed at its deadline
};

// Runs a program (argv[0] is its path) with no standard input and waits for it, or kills it
// (SIGKILL) once `deadline` has passed, so that a program that hangs fails its test instead of
// holding it up.
ProcessResult RunProcess(const std::vector<std::string>& argv,
                         std::chrono::milliseconds deadline = std::chrono::minutes(5));

}  // namespace vellumark::testing_support
