// SPDX-License-Identifier: GPL-3.0-or-later
// vellumark-update-server: serves a release folder to the program's "Update" dialog.

#include <csignal>
#include <cstdint>
#include <iostream>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "cli/run_catching_failures.h"
#include "cli/server_command_line.h"
#include "core/printable_name.h"
#include "core/read_file.h"
#include "publisher/update_release.h"
#include "publisher/update_server.h"
#include "publisher/update_server_limits.h"
#include "update/signature/minisign_keys.h"

namespace {

int ServeRelease(int argc, char** argv) {
    using namespace vellumark::update;
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    ParsedServerCommandLine parsed = ParseServerCommandLine(arguments, std::cout, std::cerr);
    if (parsed.exit_code) return std::cout.flush() ? *parsed.exit_code : 1;
    ServerCommandLine& line = parsed.line;

    ReleaseRules rules;
    rules.allow_unsigned = line.allow_unsigned;
    if (!line.public_key_file.empty()) {
        // A public key file is two short lines; a device or FIFO named here is no key.
        const std::optional<std::string> text =
            vellumark::ReadRegularFileBytes(line.public_key_file, std::uint64_t{64} * 1024);
        const std::optional<MinisignPublicKey> key =
            text ? ParsePublicKeyFile(*text) : std::nullopt;
        if (!key) {
            std::cerr << "vellumark-update-server: "
                      << vellumark::PrintableName(line.public_key_file)
                      << " is not a minisign public key\n";
            return 1;
        }
        rules.public_key = PublicKeyBase64(*key);
    }
    LoadedRelease loaded = LoadRelease(line.folder, rules);
    if (!loaded.release) {
        std::cerr << "vellumark-update-server: " << vellumark::PrintableName(line.folder) << ": "
                  << loaded.error << "\n";
        return 1;
    }
    // Every connection takes a descriptor: have as many as the system grants.
    RaiseOpenFileLimit();
    // A client that goes away mid-reply must not end the server.
    std::signal(SIGPIPE, SIG_IGN);
    try {
        UpdateServer server(*loaded.release, line.settings, std::cerr);
        // Flushed at once: whoever started the server may wait on this line for its address.
        std::cout << "listening on " << server.ListeningText() << '\n' << std::flush;
        server.Run();
    } catch (const std::runtime_error& error) {
        std::cerr << "vellumark-update-server: " << error.what() << "\n";
        return 1;
    }
    std::cerr << "vellumark-update-server: waiting for connections failed\n";
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    return vellumark::RunCatchingFailures("vellumark-update-server", std::cerr,
                                          [&] { return ServeRelease(argc, argv); });
}
