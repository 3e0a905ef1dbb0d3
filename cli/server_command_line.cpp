// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/server_command_line.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "cli/tool_command_line.h"

namespace vellumark::update {
namespace {

// Reads the update server's command line into a ServerCommandLine, with help text that quotes the
// real defaults. Options write either straight into the settings or into plain integers that are
// converted once parsing is over. Parse reports help, version and mistakes through exit_code, so a
// caller has to look at that before using the settings. Nothing is opened or served here.
constexpr std::string_view kProgram = "vellumark-update-server";

constexpr const char* kDescription =
    "Serves the release in FOLDER to Vellumark Script Creator's \"Update\" dialog over the\n"
    "update protocol (TCP, IPv4 and IPv6). The folder is read once at start-up: restart the\n"
    "server after changing it.";

// A raw string, so its line breaks and column alignment reach the help text as typed.
constexpr const char* kFooter = R"(The release folder:
  build.txt                          the newest build number in decimal (required); clients
                                     with a lower build offer the update
  message.txt                        a message shown to every user who checks (optional); its
                                     blank lines are sent as a single space, since an empty
                                     line ends the message
  VellumarkSctiptCreatorInstall.exe  the installer, signed with vellumark-sign for the build in
                                     build.txt (optional: without it, downloads are refused)

Prints "listening on ADDRESS:PORT" (each address, on one line) on standard output once ready,
then one line per conversation on standard error: time (UTC), client, command, argument and
outcome.

Exit codes: 0 help or version shown; 1 the folder cannot be served or an address cannot be
had; 2 wrong usage.)";

// A range check that names the range in its error but leaves the help to say it in words.
CLI::Range Within(std::int64_t least, std::int64_t most) {
    CLI::Range range(least, most);
    range.description("");
    return range;
}

// "127.0.0.1" or "127.0.0.1, ::1".
std::string JoinedWords(const std::vector<std::string>& words) {
    // An empty list gives an empty string; the separator goes in only once something has been
    // joined.
    std::string joined;
    for (const std::string& word : words)
        joined += (joined.empty() ? "" : ", ") + word;
    return joined;
}

}  // namespace

ParsedServerCommandLine ParseServerCommandLine(std::span<const std::string_view> arguments,
                                               std::ostream& out, std::ostream& err) {
    // Left untouched so that the help can quote built-in defaults, while the settings inside the
    // result are the ones the options write to.
    const ServerSettings defaults;
    ParsedServerCommandLine parsed;
    ServerCommandLine& line = parsed.line;
    ServerSettings& settings = line.settings;
    ConversationLimits& limits = settings.limits;
    // Ports and durations are parsed as plain integers, each starting from its default, so an
    // option that is not given writes the same value back at the end.
    int port = settings.port;
    std::int64_t idle_ms = limits.idle_timeout.count();
    std::int64_t request_ms = limits.request_timeout.count();
    // Starts at 0, not at a default. The option accepts 1 or more, so a 0 after parsing can only
    // mean that no limit was given.
    std::uint64_t max_connections = 0;
    std::uint64_t max_downloads = settings.max_downloads;

    // The usage text is empty here: the help is put together from the description, the option
    // texts and the footer set below.
    ToolCommandLine command_line(std::string(kProgram), "");
    CLI::App& app = command_line.app();
    app.description(kDescription);
    // The line breaks inside the option texts are placed by hand, so changing this width means
    // checking how they wrap.
    app.get_formatter()->column_width(26);
    app.add_option("FOLDER", line.folder, "the release folder")->required();
    app.add_option("--port", port,
                   "TCP port to listen on (default " + std::to_string(defaults.port) +
                       "; 0 picks a free one)")
        ->type_name("N")
        ->check(Within(0, 65535));
    app.add_option("--bind", settings.bind_addresses,
                   "IPv4 or IPv6 address to listen on, once or more\n"
                   "(default " +
                       JoinedWords(defaults.bind_addresses) +
                       "; 0.0.0.0 for all IPv4, :: for all\n"
                       "IPv4 and IPv6)")
        ->type_name("ADDRESS")
        ->allow_extra_args(false);
    app.add_option("--pubkey", line.public_key_file,
                   "also verify the installer's signature with this\nminisign public key")
        ->type_name("FILE");
    app.add_flag("--allow-unsigned", line.allow_unsigned,
                 "serve an installer without a signature (the\nprogram will refuse to start it)");
    // The upper bound of 3600000 ms is one hour, the same as for the idle timeout.
    app.add_option("--request-timeout-ms", request_ms,
                   "drop a client whose request is not in within N ms\n(default " +
                       std::to_string(defaults.limits.request_timeout.count()) + ")")
        ->type_name("N")
        ->check(Within(1, 3'600'000));
    app.add_option("--idle-timeout-ms", idle_ms,
                   "drop a client that pauses its request for N ms;\n"
                   "while it takes its reply, the stretch over which\n"
                   "its rate is measured (default " +
                       std::to_string(defaults.limits.idle_timeout.count()) + ")")
        ->type_name("N")
        ->check(Within(1, 3'600'000));
    // The upper bound, 1 << 30, is 1073741824 bytes a second and still fits an int.
    app.add_option("--min-rate", limits.min_reply_rate,
                   "drop a client that takes its reply at fewer than\n"
                   "BYTES per second (default " +
                       std::to_string(defaults.limits.min_reply_rate) + ")")
        ->type_name("BYTES")
        ->check(Within(0, 1 << 30));
    app.add_option("--max-connections", max_connections,
                   "most connections open at once (default: as many\n"
                   "as the descriptor limit allows); when full, the one\n"
                   "that has waited longest for its request is dropped")
        ->type_name("N")
        ->check(Within(1, 10'000'000));
    // The wait has no option of its own and is only quoted, in whole seconds: a wait of 1500 ms
    // would read as 1 s.
    app.add_option("--max-downloads", max_downloads,
                   "most installers sent at once (default " +
                       std::to_string(defaults.max_downloads) +
                       "); a later\n"
                       "download waits up to " +
                       std::to_string(defaults.download_wait.count() / 1000) +
                       " s for its turn, then is told\n"
                       "there is no file for now")
        ->type_name("N")
        ->check(Within(1, 1'000'000));
    app.footer(kFooter);

    // The copies below run whatever Parse returns, including after help or a mistake.
    parsed.exit_code = command_line.Parse(arguments, out, err);
    // The range check on --port keeps a parsed value within 0 to 65535, so this narrowing loses
    // nothing.
    settings.port = static_cast<std::uint16_t>(port);
    limits.idle_timeout = std::chrono::milliseconds(idle_ms);
    limits.request_timeout = std::chrono::milliseconds(request_ms);
    settings.max_connections = static_cast<std::size_t>(max_connections);
    settings.max_downloads = static_cast<std::size_t>(max_downloads);
    return parsed;
}

}  // namespace vellumark::update
