// SPDX-License-Identifier: GPL-3.0-or-later
// vellumark-snippet: the snippet generator without a window, for scripted site builds.

#include <iostream>
#include <string_view>
#include <vector>

#include "cli/run_catching_failures.h"
#include "cli/snippet_command_line.h"
#include "cli/snippet_settings.h"

// Hands the arguments and a settings loader to the parser, then runs the resulting command unless
// parsing already settled the exit code, all inside RunCatchingFailures, whose result the process
// returns.
int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    return vellumark::RunCatchingFailures("vellumark-snippet", std::cerr, [&] {
        const std::vector<std::string_view> arguments(argv + 1, argv + argc);
        const vellumark::ParsedSnippetCommandLine parsed = vellumark::ParseSnippetCommandLine(
            arguments, vellumark::LoadSnippetSettings, std::cout, std::cerr);
        // Output may still sit in the buffer here: if flushing it fails, on a full disk say, even
        // a parsed code of 0 becomes 1.
        if (parsed.exit_code) return std::cout.flush() ? *parsed.exit_code : 1;
        return vellumark::RunSnippetCommand(parsed.command, std::cout, std::cerr);
    });
}
