// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/thumbnail_command_line.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/progress_bar.h"
#include "cli/tool_command_line.h"
#include "core/printable_name.h"
#include "gallery/jpeg_facts_record.h"
#include "thumbnails/make_thumbnails.h"
#include "thumbnails/thumbnail_maker_loader.h"
#include "thumbnails/thumbnail_run_texts.h"
#include "thumbnails/thumbnail_shape.h"

namespace vellumark {
namespace {

// Parses the command line straight into a ThumbnailRequest, makes the thumbnails and prints the
// outcome. CLI11 writes through references to the request's fields, so the request has to live
// through parsing. A problem with the run as a whole ends it before the report; pictures that
// failed singly are listed and still lead to the summary line.
constexpr const char* kProgram = "vellumark-thumbnails";

std::string RangeWords(int least, int most) {
    return std::to_string(least) + " to " + std::to_string(most);
}

// Starts with a space so that it can follow a value name directly: 200 after "PX" reads "PX
// (default 200)".
std::string DefaultWords(int value) {
    return " (default " + std::to_string(value) + ")";
}

void PrintReport(const ThumbnailReport& report, const ThumbnailRequest& request, std::ostream& out,
                 std::ostream& err) {
    // Names, and the decoder's details that may quote them, are escaped: a picture's name must
    // not be able to drive the terminal.
    for (const FailedPicture& failed : report.failed) {
        err << kProgram << ": " << PrintableName(failed.name) << ": " << ToText(failed.failure);
        if (!failed.detail.empty()) err << " (" << PrintableName(failed.detail) << ")";
        err << "\n";
    }
    // Thumbnails without a picture are listed only when they were kept; they do not change the
    // exit code.
    if (!request.prune) {
        for (const std::string& name : report.stale)
            err << kProgram << ": " << PrintableName(name)
                << ": no picture of that name (kept; --prune deletes it)\n";
    }
    out << RunSummaryText(report, request.prune) << "\n";
}

}  // namespace

int RunThumbnailsProgram(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
                         bool err_is_terminal) {
    ThumbnailRequest request;
    request.facts_records_folder = StandardJpegFactsRecordsFolder();
    // With an empty usage, --help is worded by CLI11, so the descriptions and option texts below
    // are what the user reads.
    ToolCommandLine line(kProgram, "");
    CLI::App& app = line.app();
    app.description("Makes the thumbnails of a folder of JPEG pictures, under the same names.");
    app.add_option("--pictures", request.pictures_folder,
                   "Folder of the full-size pictures (required)")
        ->option_text("DIR")
        ->required();
    app.add_option("--thumbs", request.thumbnails_folder,
                   "Folder of the thumbnails, made when missing (required)")
        ->option_text("DIR")
        ->required();
    // The default is read from the request while the option is declared, before parsing can
    // overwrite it, so the help shows the real one. A size outside the range is answered as a
    // wrong command line and no thumbnail is made.
    app.add_option("--size", request.shape.size,
                   "Longer side of the bounding box, in pixels, " +
                       RangeWords(kMinThumbnailSize, kMaxThumbnailSize))
        ->option_text("PX" + DefaultWords(request.shape.size))
        ->check(CLI::Range(kMinThumbnailSize, kMaxThumbnailSize));
    app.add_option("--quality", request.shape.quality,
                   "JPEG quality, " + RangeWords(kMinThumbnailQuality, kMaxThumbnailQuality))
        ->option_text("Q" + DefaultWords(request.shape.quality))
        ->check(CLI::Range(kMinThumbnailQuality, kMaxThumbnailQuality));
    app.add_option("--jobs", request.jobs, "Pictures made side by side (default: one per core)")
        ->option_text("N")
        ->check(CLI::Range(1, 1024));
    app.add_flag("--force", request.force, "Make every thumbnail again");
    app.add_flag("--prune", request.prune, "Delete thumbnails whose picture is gone");
    // Skips the program's name; argc must be at least 1, or the range would end before it starts.
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    if (const std::optional<int> exit_code = line.Parse(arguments, out, err)) return *exit_code;

    // Made after parsing, so the bar's clock leaves parsing out, and only for a terminal, since
    // redraws would clutter a log.
    std::optional<TextProgressBar> bar;
    if (err_is_terminal) bar.emplace(err);
    // No calls at all without a bar: each is taken in turn by the workers.
    ThumbnailProgress progress;
    // Holds the bar by reference, so the bar has to outlive the MakeThumbnails call.
    if (bar) progress = [&bar](std::size_t done, std::size_t total) { bar->Update(done, total); };
    const ThumbnailReport report = MakeThumbnails(request, ProgramThumbnailWriter, progress);
    // Clears the bar before anything else is printed, on the failing path too; otherwise the first
    // message would run on from the drawn line.
    if (bar) bar->Finish();
    if (report.problem != ThumbnailRunProblem::kNone) {
        err << kProgram << ": " << ToText(report.problem) << "\n";
        if (!report.problem_detail.empty()) err << report.problem_detail << "\n";
        return 1;
    }
    PrintReport(report, request, out, err);
    out.flush();
    // The stream is tested after the flush, so a summary that could not be written gives 1 even
    // when no picture failed.
    return report.failed.empty() && out ? 0 : 1;
}

}  // namespace vellumark
