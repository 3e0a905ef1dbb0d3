// SPDX-License-Identifier: GPL-3.0-or-later
// Thumbnail making against the usual tools, side by side in one run, on the same files:
//   - 60 photos of 4000 x 3000 px (noise, so they compress like photos: about 5 MB each):
//     vellumark-thumbnails, vipsthumbnail two-way (xargs -P2) and in one process, djpeg -scale
//     1/8 on one core (the decode floor), ImageMagick's convert -thumbnail per file, one and
//     two at a time;
//   - the same against two-way vipsthumbnail on 1,000 such photos (60 made, hard-linked under
//     1,000 names);
//   - the second run of vellumark-thumbnails over the unchanged folder;
//   - peak resident memory of vellumark-thumbnails making 10,000 thumbnails of 800 x 600 px
//     pictures, and its runs there with nothing to do against find listing both folders: the
//     first, once the thumbnails have settled, reads every thumbnail's header and remembers
//     the sizes; the timed ones find them in that record (in a cache folder of the benchmark's
//     own, XDG_CACHE_HOME).
// Each figure is the median of several runs; vellumark-thumbnails and two-way vipsthumbnail
// run in turn. The photos are made once and kept in the cache
// folder between runs of this program.
//
// thumbnail_bench [--repetitions N] [--slow-repetitions N]

#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vips/vips.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench/support/cached_pictures.h"
#include "bench/support/timed_process.h"
#include "gallery/jpeg_facts_record.h"

namespace {

namespace fs = std::filesystem;

using vellumark::bench::Measured;
using vellumark::bench::Median;
using vellumark::bench::Shell;

// Where the commands' standard error goes, to be shown when one fails.
std::string error_log = "/dev/null";

Measured Run(const std::vector<std::string>& arguments) {
    return vellumark::bench::RunTimed(arguments, error_log);
}

std::string Quoted(const std::string& text) {
    return vellumark::bench::ShellQuoted(text);
}

using vellumark::bench::CachedPictures;

struct Row {
    std::string name;
    std::vector<double> seconds;
    long peak_kib = 0;
};

void Print(const Row& row) {
    const auto [low, high] = std::minmax_element(row.seconds.begin(), row.seconds.end());
    std::printf("%-46s median %8.3f s  (min %.3f, max %.3f, %zu runs)", row.name.c_str(),
                Median(row.seconds), *low, *high, row.seconds.size());
    if (row.peak_kib > 0) std::printf("  peak RSS %.1f MiB", row.peak_kib / 1024.0);
    std::printf("\n");
    std::fflush(stdout);
}

// Runs `make` `repetitions` times, each on a fresh output folder.
Row Time(const std::string& name, int repetitions, const std::string& output,
         const std::vector<std::string>& make) {
    Row row{name, {}, 0};
    for (int i = 0; i < repetitions; ++i) {
        fs::remove_all(output);
        fs::create_directories(output);
        const Measured measured = Run(make);
        if (measured.exit_code != 0) throw std::runtime_error(name + " failed");
        row.seconds.push_back(measured.seconds);
        row.peak_kib = std::max(row.peak_kib, measured.peak_kib);
    }
    Print(row);
    return row;
}

// Runs each of `makes` once per repetition, in turn (which goes first alternates), each on a
// fresh output folder: whatever drifts during a run of the benchmark, a neighbour's load or
// the clock of the processor, then weighs on all of them alike.
std::vector<Row> TimeInTurn(
    const std::vector<std::pair<std::string, std::vector<std::string>>>& makes, int repetitions,
    const std::string& output) {
    std::vector<Row> rows;
    rows.reserve(makes.size());
    for (const auto& [name, command] : makes)
        rows.push_back({name, {}, 0});
    for (int i = 0; i < repetitions; ++i) {
        for (std::size_t turn = 0; turn < makes.size(); ++turn) {
            const std::size_t which = (turn + static_cast<std::size_t>(i)) % makes.size();
            fs::remove_all(output);
            fs::create_directories(output);
            const Measured measured = Run(makes[which].second);
            if (measured.exit_code != 0) throw std::runtime_error(makes[which].first + " failed");
            rows[which].seconds.push_back(measured.seconds);
            rows[which].peak_kib = std::max(rows[which].peak_kib, measured.peak_kib);
        }
    }
    for (const Row& row : rows)
        Print(row);
    return rows;
}

}  // namespace

int main(int argc, char** argv) {
    int repetitions = 5;
    int slow_repetitions = 3;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--repetitions") repetitions = std::stoi(argv[i + 1]);
        if (option == "--slow-repetitions") slow_repetitions = std::stoi(argv[i + 1]);
    }
    if (vips_init(argv[0]) != 0) return 1;
    try {
        const std::string tool = VELLUMARK_THUMBNAILS_TOOL;
        const std::string cache = VELLUMARK_BENCH_CACHE;
        error_log = cache + "/last-standard-error.txt";
        const std::string large = CachedPictures(cache, "photos-4000x3000", 60, 60, 4000, 3000);
        const std::string many =
            CachedPictures(cache, "pictures-10000-800x600", 10000, 50, 800, 600);
        const std::string thousand =
            CachedPictures(cache, "photos-1000-4000x3000", 1000, 60, 4000, 3000);
        const std::string out = cache + "/thumbnails-out";
        // The records of the sizes read: the benchmark's own, empty at its start.
        const std::string xdg_cache = cache + "/xdg-cache";
        fs::remove_all(xdg_cache);
        setenv("XDG_CACHE_HOME", xdg_cache.c_str(), 1);
        const std::string q_large = Quoted(large);
        const std::string q_out = Quoted(out);
        cpu_set_t usable;
        CPU_ZERO(&usable);
        const int cores =
            sched_getaffinity(0, sizeof usable, &usable) == 0 ? CPU_COUNT(&usable) : 0;
        std::printf("60 photos of 4000 x 3000 px, %.1f MB each; box 160 px, quality 85; %d cores\n",
                    fs::file_size(large + "/p00000.jpg") / 1e6, cores);
        std::printf(
            "this benchmark's own private memory: %.1f MiB (no peak RSS below counts less)\n",
            static_cast<double>(vellumark::bench::OwnAnonymousKib()) / 1024.0);

        const std::vector<std::string> ours = {tool, "--pictures", large, "--thumbs",
                                               out,  "--jobs",     "2"};
        const std::string vips_output = " -s 160 -o " + q_out + "/%s.jpg[Q=85,strip]";
        const std::vector<Row> sixty =
            TimeInTurn({{"vellumark-thumbnails --jobs 2", ours},
                        {"vipsthumbnail, two-way (xargs -P2 -n30)",
                         Shell("cd " + q_large + " && ls *.jpg | xargs -P2 -n30 vipsthumbnail" +
                               vips_output)}},
                       repetitions, out);
        const Row& first = sixty[0];
        const Row& vips_two = sixty[1];
        // The second run, over the thumbnails the first made.
        Row second{"vellumark-thumbnails again, unchanged", {}, 0};
        fs::remove_all(out);
        if (Run(ours).exit_code != 0) throw std::runtime_error("vellumark-thumbnails failed");
        for (int i = 0; i < repetitions; ++i) {
            const Measured kept = Run(ours);
            if (kept.exit_code != 0) throw std::runtime_error("vellumark-thumbnails failed");
            second.seconds.push_back(kept.seconds);
        }
        Print(second);

        Time("vipsthumbnail, one process", repetitions, out,
             Shell("cd " + q_large + " && ls *.jpg | xargs -n60 vipsthumbnail" + vips_output));
        // At scale: the same kind of photos, a thousand of them.
        const std::vector<Row> thousands =
            TimeInTurn({{"1,000: vellumark-thumbnails --jobs 2",
                         {tool, "--pictures", thousand, "--thumbs", out, "--jobs", "2"}},
                        {"1,000: vipsthumbnail, two-way (xargs -P2 -n30)",
                         Shell("cd " + Quoted(thousand) +
                               " && ls *.jpg | xargs -P2 -n30 vipsthumbnail" + vips_output)}},
                       slow_repetitions, out);
        const Row& ours_thousand = thousands[0];
        const Row& vips_thousand = thousands[1];
        Time("djpeg -scale 1/8, one core (decode floor)", slow_repetitions, out,
             Shell("cd " + q_large +
                   " && for f in *.jpg; do djpeg -scale 1/8 \"$f\" >/dev/null; done"));
        // ImageMagick without a size hint, as people run it: once per file, one at a time, and
        // two at a time as the others here.
        const std::string convert = " convert {} -thumbnail 160x160 -quality 85 " + q_out + "/{}";
        const Row magick_one =
            Time("convert -thumbnail 160x160 per file, one-way", slow_repetitions, out,
                 Shell("cd " + q_large + " && ls *.jpg | xargs -I{}" + convert));
        const Row magick_two =
            Time("convert -thumbnail 160x160 per file, two-way", slow_repetitions, out,
                 Shell("cd " + q_large + " && ls *.jpg | xargs -P2 -I{}" + convert));

        std::printf("\nvellumark / vipsthumbnail two-way: %.2fx (target at most 1.0x)\n",
                    Median(first.seconds) / Median(vips_two.seconds));
        std::printf(
            "1,000 photos: vellumark / vipsthumbnail two-way: %.2fx (target at most 1.0x)\n",
            Median(ours_thousand.seconds) / Median(vips_thousand.seconds));
        std::printf(
            "ImageMagick per file / vellumark: %.1fx one-way, %.1fx two-way "
            "(target at least 5x)\n",
            Median(magick_one.seconds) / Median(first.seconds),
            Median(magick_two.seconds) / Median(first.seconds));
        std::printf("second run / first run: %.1f%% (target under 5%%)\n\n",
                    100 * Median(second.seconds) / Median(first.seconds));

        const std::string many_out = cache + "/thumbnails-10000";
        fs::remove_all(many_out);
        const Measured made = Run({tool, "--pictures", many, "--thumbs", many_out});
        // Thumbnails made in the last seconds are not remembered.
        std::this_thread::sleep_for(std::chrono::seconds(vellumark::kSettledSeconds + 1));
        const Measured kept = Run({tool, "--pictures", many, "--thumbs", many_out});
        if (made.exit_code != 0 || kept.exit_code != 0)
            throw std::runtime_error("vellumark-thumbnails failed on 10,000 pictures");
        std::printf(
            "10,000 pictures of 800 x 600 px: made in %.1f s, peak RSS %.1f MiB "
            "(target under 200 MiB); second run, reading every header, %.3f s, peak RSS %.1f MiB "
            "(one run each)\n",
            made.seconds, made.peak_kib / 1024.0, kept.seconds, kept.peak_kib / 1024.0);
        // Nothing to do: every thumbnail is current. What it is measured against lists the
        // same two folders and reads nothing else.
        Row nothing{"10,000: vellumark-thumbnails, nothing to do", {}, 0};
        Row listing{"10,000: find listing both folders", {}, 0};
        for (int i = 0; i < repetitions * 3; ++i) {
            const Measured again = Run({tool, "--pictures", many, "--thumbs", many_out});
            const Measured found =
                Run({"find", many, many_out, "-maxdepth", "1", "-iname", "*.jpg"});
            if (again.exit_code != 0 || found.exit_code != 0)
                throw std::runtime_error("a run with nothing to do failed");
            nothing.seconds.push_back(again.seconds);
            listing.seconds.push_back(found.seconds);
        }
        Print(nothing);
        Print(listing);
        std::printf("nothing to do / find: %.2fx (target at most 1.5x)\n",
                    Median(nothing.seconds) / Median(listing.seconds));
        fs::remove_all(out);
        fs::remove_all(many_out);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "thumbnail_bench: %s\n", error.what());
        return 1;
    }
    return 0;
}
