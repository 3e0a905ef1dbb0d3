/*
 * Turns the arguments after the program's name into either settings to run with or an early
 * outcome, in one pass from left to right. Options take effect as they are met, so a repeated one
 * keeps its last value, and the first bad one ends the pass with a one-line message. Arguments
 * that are not options are gathered and counted only after the pass. Nothing here opens a file or
 * a socket: numbers are checked for range, while names and addresses are passed on as given.
 */
#include "publisher/update_server_command_line.h"

#include <charconv>
#include <cstdint>
#include <optional>

namespace vellumark::update {
namespace {

// Reads the whole of `text` as a decimal number from 0 to `most`. std::from_chars skips no spaces
// and takes no sign for an unsigned type, so " 80", "+80" and "-1" are all refused.
std::optional<std::uint64_t> ParseNumber(std::string_view text, std::uint64_t most) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // With "80x" parsing stops at the x, so `end` falls short of the text's end; a number too
    // large for 64 bits comes back as an error; 65536 against a `most` of 65535 fails the last
    // test.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value > most) {
        return std::nullopt;
    }
    return value;
}

// Starts from a fresh result, so settings stored before the mistake do not travel with the error.
ServerCommandLine UsageError(std::string error) {
    ServerCommandLine line;
    line.outcome = ServerCommandLine::Outcome::kUsageError;
    line.error = std::move(error);
    return line;
}

}  // namespace

ServerCommandLine ParseServerCommandLine(const std::vector<std::string_view>& arguments) {
    ServerCommandLine line;
    // Gathered rather than judged on the spot, so an unknown option after a second folder is the
    // mistake that gets reported.
    std::vector<std::string_view> folders;
    for (std::size_t at = 0; at < arguments.size(); ++at) {
        const std::string_view argument = arguments[at];
        // Takes the next argument as the current option's value and moves `at` onto it, so the
        // loop's own step then passes it by. It does not look at what it takes: in "--port --help"
        // the text "--help" becomes the port and is refused as a number. At the end of the list it
        // leaves `at` alone and gives nothing.
        const auto value = [&]() -> std::optional<std::string_view> {
            if (at + 1 >= arguments.size()) return std::nullopt;
            return arguments[++at];
        };
        if (argument == "--help" || argument == "-h") {
            // Returns at once, so help needs no folder and hides mistakes after it; a mistake
            // before it has already been returned.
            line.outcome = ServerCommandLine::Outcome::kShowHelp;
            return line;
        } else if (argument == "--allow-unsigned") {
            line.allow_unsigned = true;
        } else if (argument == "--port") {
            const std::optional<std::string_view> text = value();
            // A missing value and an unreadable one both end up empty here, so one message serves
            // for both.
            const std::optional<std::uint64_t> port =
                text ? ParseNumber(*text, 65535) : std::nullopt;
            if (!port) return UsageError("--port takes a number from 0 to 65535");
            // The limit of 65535 above is what keeps this cast from cutting off high bits.
            line.settings.port = static_cast<std::uint16_t>(*port);
        } else if (argument == "--bind") {
            const std::optional<std::string_view> text = value();
            if (!text) return UsageError("--bind takes an IPv4 address");
            line.settings.bind_address = *text;
        } else if (argument == "--pubkey") {
            const std::optional<std::string_view> text = value();
            if (!text) return UsageError("--pubkey takes a public key file");
            line.public_key_file = *text;
        } else if (argument == "--idle-timeout-ms") {
            const std::optional<std::string_view> text = value();
            const std::optional<std::uint64_t> ms =
                text ? ParseNumber(*text, 3'600'000) : std::nullopt;
            // ParseNumber has only an upper limit, so zero is ruled out here; testing for an empty
            // result first keeps `*ms` from being read when there is none.
            if (!ms || *ms == 0) return UsageError("--idle-timeout-ms takes 1 to 3600000");
            line.settings.limits.idle_timeout = std::chrono::milliseconds(*ms);
        } else if (argument == "--max-connections") {
            const std::optional<std::string_view> text = value();
            const std::optional<std::uint64_t> count =
                text ? ParseNumber(*text, 10'000) : std::nullopt;
            if (!count || *count == 0) return UsageError("--max-connections takes 1 to 10000");
            line.settings.max_connections = *count;
        } else if (argument.starts_with("-")) {
            // A lone "-" lands here too, and there is no "--" to end the options: a folder named
            // "-x" has to be given as "./-x".
            return UsageError("unknown option " + std::string(argument));
        } else {
            folders.push_back(argument);
        }
    }
    // This check also guarantees that front() below has an element. The outcome is still its
    // default, kRun, since every other one has returned by now.
    if (folders.size() != 1) return UsageError("give exactly one release folder");
    line.folder = folders.front();
    return line;
}

std::string_view ServerUsage() {
    return R"(Usage: vellumark-update-server [options] FOLDER

Serves the release in FOLDER to Vellumark Script Creator's "Update" dialog over the update
protocol (TCP, IPv4). The folder is read once at start-up: restart the server after changing it.

The release folder:
  build.txt                          the newest build number in decimal (required); clients
                                     with a lower build offer the update
  message.txt                        a message shown to every user who checks (optional); its
                                     blank lines are sent as a single space, since an empty
                                     line ends the message
  VellumarkSctiptCreatorInstall.exe  the installer, signed with vellumark-sign for the build in
                                     build.txt (optional: without it, downloads are refused)

Options:
  --port N              TCP port to listen on (default 4995; 0 picks a free one)
  --bind ADDRESS        IPv4 address to listen on (default 127.0.0.1; 0.0.0.0 for all)
  --pubkey FILE         also verify the installer's signature with this minisign public key
  --allow-unsigned      serve an installer without a signature (the program will refuse to
                        start it)
  --idle-timeout-ms N   drop a client that sends or takes nothing for N ms (default 10000)
  --max-connections N   conversations served at once (default 64); more wait their turn
  --help                show this text

Prints "listening on ADDRESS:PORT" on standard output once ready, then one line per
conversation on standard error: time (UTC), client, command, argument and outcome.

Exit codes: 0 help shown; 1 the folder cannot be served or the port cannot be had;
2 wrong usage.
)";
}

}  // namespace vellumark::update
