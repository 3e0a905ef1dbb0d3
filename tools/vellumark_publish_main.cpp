// SPDX-License-Identifier: GPL-3.0-or-later
// vellumark-publish: publishes the gallery to the user's own web server.

#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <iostream>
#include <string_view>
#include <vector>

#include "cli/publish_command_line.h"
#include "cli/run_catching_failures.h"
#include "cli/snippet_settings.h"

namespace {

std::atomic<bool> g_cancel{false};

// A run over a large gallery holds several blocks of megabytes one after another (the snippet,
// the listing, the hash cache, the record's text). glibc raises its mmap threshold each time
// such a block is freed, so the next ones come from the heap and stay resident once freed: for
// 100,000 files that added about 16 MiB to the peak. A fixed threshold keeps them mapped
// alone and given back whole.
constexpr int kOwnMappingBytes = 256 * 1024;

extern "C" void Cancel(int /*signal*/) {
    g_cancel = true;
}

}  // namespace

int main(int argc, char** argv) {
    mallopt(M_MMAP_THRESHOLD, kOwnMappingBytes);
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
