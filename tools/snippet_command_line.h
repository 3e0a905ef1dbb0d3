#pragma once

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
    enum class Outcome { Run, ShowHelp, UsageError };
    Outcome outcome = Outcome::UsageError;
    SnippetCommand command;  // filled when Run
    std::string error;       // one sentence, when UsageError
};

// Reads the arguments (without the program name). Options take their value as the next
// argument or after "=" ("--duration 3000", "--duration=3000").
ParsedSnippetCommandLine ParseSnippetCommandLine(std::span<const std::string_view> arguments);

// The --help text.
std::string SnippetUsage();

// Lists both folders, orders and pairs them as the options say and writes the snippet to
// `out`; messages go to `err`. Returns the process exit code: 0 done, 1 a folder is missing,
// the lists differ in length or the snippet could not be written.
int RunSnippetCommand(const SnippetCommand& command, std::ostream& out, std::ostream& err);

}  // namespace vellumark
