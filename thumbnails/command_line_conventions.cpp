// SPDX-License-Identifier: GPL-3.0-or-later
#include "thumbnails/command_line_conventions.h"

namespace vellumark {

// Runs the CLI11 parser and turns the exceptions it ends with into output and an exit code. The
// help and version exceptions derive from CLI::ParseError, so their handlers must stay ahead of
// that one, or asking for help would exit with 2.
std::optional<int> ParseCommandLine(CLI::App& app, int argc, const char* const* argv,
                                    std::ostream& out, std::ostream& err) {
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        out << app.help();
        return 0;
    } catch (const CLI::CallForAllHelp&) {
        out << app.help("", CLI::AppFormatMode::All);
        return 0;
    } catch (const CLI::CallForVersion& version) {
        out << version.what() << "\n";
        return 0;
    } catch (const CLI::ParseError& error) {
        err << app.get_name() << ": " << error.what() << "; see --help\n";
        return 2;
    }
    return std::nullopt;
}

}  // namespace vellumark
