// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/snippet_command_line.h"

#include <algorithm>
#include <map>
#include <ostream>
#include <utility>
#include <vector>

#include "cli/snippet_input_options.h"
#include "cli/tool_command_line.h"
#include "core/printable_name.h"
#include "gallery/find_files.h"
#include "gallery/jpeg_facts_record.h"
#include "gallery/make_snippet.h"
#include "gallery/pair_names.h"
#include "snippet/sort_file_lists.h"

namespace vellumark {
namespace {

// Turns the arguments into folders and snippet options, then makes the snippet from them. Parsing
// ends with an exit code once help, version or a mistake has been answered or the settings cannot
// be read; only a command parsed without one is ready to run. The run compares the name pairs
// first when asked, so a mismatch leaves standard output empty, and it writes the snippet only
// after making it whole. Its messages go to err, which keeps them out of a redirected snippet.
constexpr std::string_view kProgram = "vellumark-snippet";

constexpr std::string_view kCheckPairsOption = "--check-pairs";
constexpr std::size_t kMismatchesListed = 20;

// The options in the order --help lists them: the window's inputs, then the ones no single
// input has.
std::vector<OptionLine> OptionLines() {
    // These lines come from the tables that also declare the options, so a new window input needs
    // no change here.
    std::vector<OptionLine> lines = SnippetInputOptions::HelpLines();
    lines.push_back(
        {kCheckPairsOption, "", "stop (exit 3) when thumbnail and picture names do not pair up"});
    lines.push_back({"--version", "", "show the program's version"});
    lines.push_back({"--help", "", "show this text"});
    return lines;
}

}  // namespace

ParsedSnippetCommandLine ParseSnippetCommandLine(std::span<const std::string_view> arguments,
                                                 const SettingsLoader& load_settings,
                                                 std::ostream& out, std::ostream& err) {
    // A usage text that is not empty replaces CLI11's own listing, so an option added below shows
    // in --help only if OptionLines has a line for it.
    ToolCommandLine line(std::string(kProgram), SnippetUsage());
    CLI::App& app = line.app();
    // Must stand before Parse, because the constructor declares the options, and Resolve later
    // reads the parsed values from the same app.
    const SnippetInputOptions inputs(app);
    bool check_pairs = false;
    app.add_flag(std::string(kCheckPairsOption), check_pairs)->disable_flag_override();

    ParsedSnippetCommandLine parsed;
    parsed.exit_code = line.Parse(arguments, out, err);
    if (parsed.exit_code) return parsed;
    const std::optional<InputValues> resolved = inputs.Resolve(load_settings, kProgram, err);
    if (!resolved) {
        // Resolve has already named the file on err. This counts as a failed run (1), not as a
        // wrong command line (2).
        parsed.exit_code = 1;
        return parsed;
    }
    const InputValues& values = *resolved;

    SnippetCommand& command = parsed.command;
    command.check_pairs = check_pairs;
    command.thumbnails_folder = values[kThumbnailFolderInput].text;
    command.pictures_folder = values[kPictureFolderInput].text;
    command.options = ToSnippetOptions(values);
    // Tested on the resolved values instead of with CLI11's required(), since a settings file may
    // name the folders.
    if (command.thumbnails_folder.empty() || command.pictures_folder.empty()) {
        parsed.exit_code = line.UsageError(
            "both --thumbs and --pictures are required, unless --settings names them", err);
    }
    return parsed;
}

std::string SnippetUsage() {
    std::string usage =
        "Usage: vellumark-snippet --thumbs DIR --pictures DIR [options]\n"
        "       vellumark-snippet --settings FILE [options]\n"
        "\n"
        "Lists the JPEG files of both folders, pairs them by position and prints the\n"
        "slideshow snippet (HTML and JavaScript, CR LF line ends) on standard output.\n"
        "\n"
        "Options:\n";
    AppendOptionLines(OptionLines(), usage);
    return usage;
}

namespace {

// The mismatched pairs as the snippet would link them, listed on `err`; a missing or unreadable
// folder or lists of different lengths are left for the snippet's own checks to report.
bool PairsCorrespond(const SnippetCommand& command, std::ostream& err) {
    std::optional<FileList> thumbnails = ReadFolderFiles(command.thumbnails_folder);
    std::optional<FileList> pictures = ReadFolderFiles(command.pictures_folder);
    if (!thumbnails || !pictures || thumbnails->size() != pictures->size()) return true;
    // Pairs are formed by position, so sorting has to come before the check; otherwise it could
    // compare other names than the snippet links.
    ApplySortOptions(*thumbnails, *pictures, command.options);
    const PairCheck check = CheckPairs(*thumbnails, *pictures, kMismatchesListed);
    if (check.mismatch_count == 0) return true;
    err << kProgram << ": thumbnail and picture names do not pair up in " << check.mismatch_count
        << (check.mismatch_count == 1 ? " pair:\n" : " pairs:\n") << DescribeMismatches(check);
    return false;
}

}  // namespace

int RunSnippetCommand(const SnippetCommand& command, std::ostream& out, std::ostream& err) {
    // The short circuit keeps the folders from being read for a comparison nobody asked for.
    if (command.check_pairs && !PairsCorrespond(command, err)) return kMismatchedPairsExitCode;
    const MadeSnippet made =
        MakeSnippetFromFolders(command.thumbnails_folder, command.pictures_folder, command.options,
                               StandardJpegFactsRecordsFolder());
    if (made.problem) {
        err << UserSentence(*made.problem) << "\n";
        return 1;
    }
    // Only a warning: the snippet is still printed and the exit code stays 0.
    if (!made.unsized_thumbnails.empty()) {
        std::vector<std::string> shown;
        shown.reserve(made.unsized_thumbnails.size());
        for (const std::string& path : made.unsized_thumbnails)
            shown.push_back(PrintableName(path));
        err << kProgram << ": " << UnsizedThumbnailsSentence(shown) << "\n";
    }
    out.write(made.text.data(), static_cast<std::streamsize>(made.text.size()));
    // Flushed before the test, because a full disk or closed pipe may show only when the buffered
    // text is really written.
    out.flush();
    if (!out) {
        err << kProgram << ": could not write the snippet to standard output.\n";
        return 1;
    }
    return 0;
}

}  // namespace vellumark
