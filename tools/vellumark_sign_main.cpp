// SPDX-License-Identifier: GPL-3.0-or-later
// vellumark-sign: makes publisher keys and signs installers for the program's update check.

#include <iostream>
#include <string_view>
#include <vector>

#include "cli/run_catching_failures.h"
#include "cli/sign_commands.h"

int main(int argc, char** argv) {
    return vellumark::RunCatchingFailures("vellumark-sign", std::cerr, [&] {
        const std::vector<std::string_view> arguments(argv + 1, argv + argc);
        const int code = vellumark::update::RunSignCommand(arguments, std::cout, std::cerr);
        return std::cout.flush() ? code : 1;
    });
}
