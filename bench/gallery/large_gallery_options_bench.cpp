// SPDX-License-Identifier: GPL-3.0-or-later
// "Generate List" from two folders of 100,000 files each, with the options for large galleries
// that read the files set against the same run without them: --image-sizes reads every
// thumbnail's frame header, --sort date-asc every picture's EXIF date. The folders are made
// once before the runs (thumbnails and pictures of a few KiB, the pictures with EXIF dates,
// some sharing a date and some without one) and removed after them; the first run of each
// benchmark warms the cache. Each option runs twice: reading every file, as a first run does,
// and with the records of an earlier run (the folders are left to settle before it, as
// files a user made seconds ago are read again). Then the command as a user runs it:
// vellumark-snippet with and without each option, in turn, a process each time with its
// output thrown away, over the same folders and with its records from the run before, so that
// the figures hold its start and its writing of the snippet as well.

#include <benchmark/benchmark.h>
#include <stdlib.h>  // NOLINT(modernize-deprecated-headers): POSIX setenv, not in <cstdlib>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench/support/timed_process.h"
#include "gallery/jpeg_facts_record.h"
#include "gallery/make_snippet.h"
#include "tests/support/jpeg_marker_files.h"
#include "tests/support/temp_folder.h"

namespace vellumark::bench {
namespace {

using testing_support::ExifSegment;
using testing_support::JpegWithSegments;
using testing_support::Segment;

constexpr std::size_t kPairs = 100'000;
constexpr int kCommandRepetitions = 15;

void WriteFile(const std::string& path, const std::string& contents) {
    std::ofstream file(path, std::ios::binary);
    file.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    if (!file) throw std::runtime_error("cannot write " + path);
}

// A date for picture `i`: every seventh shares its neighbour's, every hundredth has none.
std::optional<std::string> DateOf(std::size_t i) {
    if (i % 100 == 0) return std::nullopt;
    const std::size_t seconds = (i * 7919) % 31'000'000 / (i % 7 == 0 ? 2 : 1);
    char text[32];
    std::snprintf(text, sizeof text, "2023:%02zu:%02zu %02zu:%02zu:%02zu",
                  1 + seconds / 2'600'000 % 12, 1 + seconds / 86'400 % 28, seconds / 3600 % 24,
                  seconds / 60 % 60, seconds % 60);
    return std::string(text);
}

struct Gallery {
    testing_support::TempFolder root;
    std::string thumbnails;
    std::string pictures;
    std::string records;

    Gallery()
        : thumbnails(root.MakeFolder("thumbs")),
          pictures(root.MakeFolder("full")),
          records(root.MakeFolder("records")) {
        // What a camera and an image program put before the frame: JFIF, tables.
        const std::string jfif = Segment(0xE0, std::string("JFIF\0\1\1\0\0\1\0\1\0\0", 14));
        const std::string tables = Segment(0xDB, std::string(65, '\1'));
        for (std::size_t i = 0; i < kPairs; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "/img_%06zu.jpg", i);
            WriteFile(thumbnails + name,
                      JpegWithSegments(160, 100 + static_cast<int>(i % 20), {jfif, tables}, 3000));
            WriteFile(
                pictures + name,
                JpegWithSegments(4000, 3000, {ExifSegment(DateOf(i), "A picture"), tables}, 4000));
        }
    }
};

void BM_Generate(benchmark::State& state, const Gallery* gallery, const SnippetOptions& options,
                 const std::string& records, const std::string* expected) {
    std::size_t bytes = 0;
    for (auto _ : state) {
        const MadeSnippet made =
            MakeSnippetFromFolders(gallery->thumbnails, gallery->pictures, options, records);
        if (made.problem || !made.unsized_thumbnails.empty() ||
            (expected != nullptr && made.text != *expected)) {
            state.SkipWithError("the snippet was not made as expected");
            break;
        }
        bytes = made.text.size();
        benchmark::DoNotOptimize(made.text.data());
    }
    state.counters["snippet_bytes"] = static_cast<double>(bytes);
}

void Settings(benchmark::internal::Benchmark* benchmark) {
    benchmark->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(1);
    benchmark->Repetitions(7)->ReportAggregatesOnly(true);
}

// The console's table, keeping each benchmark's median to set the options against the run
// without them at the end.
class MedianKeeper : public benchmark::ConsoleReporter {
public:
    // In colour on a terminal only, as the library's own table.
    MedianKeeper() : ConsoleReporter(isatty(STDOUT_FILENO) != 0 ? OO_Color : OO_None) {}

    void ReportRuns(const std::vector<Run>& reports) override {
        for (const Run& run : reports) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                medians_[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(reports);
    }

    // The median of the named benchmark in this run's unit, 0 when it did not run.
    double Median(const std::string& name) const {
        const auto found = medians_.find(name);
        return found == medians_.end() ? 0 : found->second;
    }

private:
    std::map<std::string, double> medians_;
};

// vellumark-snippet over the gallery, with and without each option, `repetitions` times in turn
// (which goes first alternates, so that a drift of the machine weighs on all alike); prints
// each median and the options' ratios.
void TimeTheCommand(const Gallery& gallery, int repetitions) {
    const std::vector<std::string> command = {
        VELLUMARK_SNIPPET_TOOL, "--thumbs",        gallery.thumbnails,
        "--pictures",           gallery.pictures,  "--thumb-alias",
        "/gallery/thumbs/",     "--picture-alias", "/gallery/full/"};
    struct Row {
        const char* name;
        std::vector<std::string> options;
        std::vector<double> seconds;
    };
    std::vector<Row> rows = {{"vellumark-snippet, both off", {}, {}},
                             {"vellumark-snippet --image-sizes", {"--image-sizes"}, {}},
                             {"vellumark-snippet --sort date-asc", {"--sort", "date-asc"}, {}}};
    // Its records are kept where the user's cache would be: here, beside the folders.
    setenv("XDG_CACHE_HOME", gallery.root.Child("cache").c_str(), 1);
    const std::string log = gallery.root.Child("snippet.log");
    const auto run = [&](const Row& row) {
        std::vector<std::string> arguments = command;
        arguments.insert(arguments.end(), row.options.begin(), row.options.end());
        const Measured measured = RunTimed(arguments, log);
        if (measured.exit_code != 0) throw std::runtime_error(std::string(row.name) + " failed");
        return measured.seconds;
    };
    for (const Row& row : rows)
        run(row);  // fills the records
    for (int i = 0; i < repetitions; ++i) {
        for (std::size_t turn = 0; turn < rows.size(); ++turn) {
            Row& row = rows[(turn + static_cast<std::size_t>(i)) % rows.size()];
            row.seconds.push_back(run(row));
        }
    }
    std::printf("The command as run, remembered, %d runs each in turn:\n", repetitions);
    for (const Row& row : rows)
        std::printf("  %-36s median %6.1f ms\n", row.name, Median(row.seconds) * 1000);
    const double off = Median(rows[0].seconds);
    for (std::size_t i = 1; i < rows.size(); ++i) {
        std::printf("%s / both off: %.2fx (target at most 2x)\n", rows[i].name,
                    Median(rows[i].seconds) / off);
    }
}

SnippetOptions Options(bool sizes, bool date_order) {
    SnippetOptions options;
    options.ThumbnailAlias = "/gallery/thumbs/";
    options.PictureAlias = "/gallery/full/";
    options.ThumbnailSizes = sizes;
    options.SortByDateAscending = date_order;
    return options;
}

}  // namespace
}  // namespace vellumark::bench

int main(int argc, char** argv) {
    using namespace vellumark::bench;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    try {
        const Gallery gallery;
        // Files changed in the last seconds are not remembered.
        std::this_thread::sleep_for(std::chrono::seconds(vellumark::kSettledSeconds + 1));
        // Warm the cache: list and read every file once, and fill the records.
        MakeSnippetFromFolders(gallery.thumbnails, gallery.pictures, Options(true, true),
                               gallery.records);
        // The remembered runs must make the very snippet of the runs that read every file.
        const std::string sized =
            MakeSnippetFromFolders(gallery.thumbnails, gallery.pictures, Options(true, false)).text;
        const std::string dated =
            MakeSnippetFromFolders(gallery.thumbnails, gallery.pictures, Options(false, true)).text;
        const std::string none;
        benchmark::RegisterBenchmark("BM_Generate/options_off", BM_Generate, &gallery,
                                     Options(false, false), none, nullptr)
            ->Apply(Settings);
        benchmark::RegisterBenchmark("BM_Generate/image_sizes", BM_Generate, &gallery,
                                     Options(true, false), none, nullptr)
            ->Apply(Settings);
        benchmark::RegisterBenchmark("BM_Generate/sort_date_asc", BM_Generate, &gallery,
                                     Options(false, true), none, nullptr)
            ->Apply(Settings);
        benchmark::RegisterBenchmark("BM_Generate/image_sizes_remembered", BM_Generate, &gallery,
                                     Options(true, false), gallery.records, &sized)
            ->Apply(Settings);
        benchmark::RegisterBenchmark("BM_Generate/sort_date_asc_remembered", BM_Generate, &gallery,
                                     Options(false, true), gallery.records, &dated)
            ->Apply(Settings);
        MedianKeeper reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        benchmark::Shutdown();
        TimeTheCommand(gallery, kCommandRepetitions);
        const double off = reporter.Median("BM_Generate/options_off");
        for (const auto& [name, option] :
             {std::pair{"BM_Generate/image_sizes", "--image-sizes, every file read"},
              std::pair{"BM_Generate/sort_date_asc", "--sort date-asc, every file read"},
              std::pair{"BM_Generate/image_sizes_remembered", "--image-sizes, remembered"},
              std::pair{"BM_Generate/sort_date_asc_remembered", "--sort date-asc, remembered"}}) {
            const double with = reporter.Median(name);
            if (off > 0 && with > 0)
                std::printf("%s / both off: %.2fx (target at most 2x)\n", option, with / off);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "large_gallery_options_bench: %s\n", error.what());
        return 1;
    }
    return 0;
}
