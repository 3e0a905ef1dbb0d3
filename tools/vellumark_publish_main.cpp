// SPDX-License-Identifier: GPL-3.0-or-later
// vellumark-publish: publishes the gallery to the user's own web server.

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <iostream>
#include <string_view>
#include <vector>

#include "cli/publish_command_line.h"
#include "cli/snippet_settings.h"
#include "cli/tool_command_line.h"

namespace {

std::atomic<bool> g_cancel{false};

extern "C" void Cancel(int /*signal*/) {
    g_cancel = true;
}

}  // namespace

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    return vellumark::RunCatchingFailures("vellumark-publish", std::cerr, [&] {
        const std::vector<std::string_view> arguments(argv + 1, argv + argc);
        vellumark::ParsedPublishCommandLine parsed = vellumark::ParsePublishCommandLine(
            arguments, vellumark::LoadSnippetSettings, std::cout, std::cerr);
        if (parsed.exit_code) return std::cout.flush() ? *parsed.exit_code : 1;
        // Ctrl+C and a polite kill stop the run between files and let it record what it sent.
        struct sigaction action {};
        action.sa_handler = Cancel;
        sigaction(SIGINT, &action, nullptr);
        sigaction(SIGTERM, &action, nullptr);
        sigaction(SIGHUP, &action, nullptr);
        return vellumark::RunPublishCommand(
            std::move(parsed.command), vellumark::DesktopPasswordSources(),
            isatty(STDERR_FILENO) == 1, g_cancel, std::cout, std::cerr);
    });
}
