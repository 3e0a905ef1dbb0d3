#pragma once

#include <functional>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>

#include "snippet/snippet_options.h"

namespace vellumark {

// What `vellumark-snippet` was asked to do.
struct SnippetCommand {
    std::string thumbnails_folder;
    std::string pictures_folder;
    SnippetOptions options;
};

struct ParsedSnippetCommandLine {
    enum class Outcome { Run, ShowHelp, UsageError, SettingsUnreadable };
    Outcome outcome = Outcome::UsageError;
    SnippetCommand command;  // filled when Run
    std::string error;       // one sentence, when UsageError or SettingsUnreadable
};

// Fills a command from the settings file at `path`; false when the file cannot be read.
using SettingsLoader = std::function<bool(const std::string& path, SnippetCommand& command)>;

// Reads the arguments (without the program name). Options take their value as the next
// argument or after "=" ("--duration 3000", "--duration=3000"). With --settings FILE the
// command starts from that file (read through `load_settings`) and the other options
// override it, wherever they stand.
ParsedSnippetCommandLine ParseSnippetCommandLine(std::span<const std::string_view> arguments,
                                                 const SettingsLoader& load_settings);

// The --help text.
std::string SnippetUsage();

// Lists both folders, orders and pairs them as the options say and writes the snippet to
// `out`; messages go to `err`. Returns the process exit code: 0 done, 1 a folder is missing,
// the lists differ in length or the snippet could not be written.
int RunSnippetCommand(const SnippetCommand& command, std::ostream& out, std::ostream& err);

}  // namespace vellumark
