// SPDX-License-Identifier: GPL-3.0-or-later
// How long ReadFolderFiles takes on a folder of 100,000 files, set against the same folder listed
// by `find DIR -maxdepth 1 -iname '*.jpg'` run as a child process (start, listing and exit). The
// folder is made once before the runs and removed after them.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "bench/support/run_discarding_output.h"
#include "bench/support/temporary_photo_folder.h"
#include "gallery/find_files.h"

namespace vellumark::bench {
namespace {

constexpr std::size_t kFolderFiles = 100'000;

void BM_FindFiles(benchmark::State& state, const TemporaryPhotoFolder* folder) {
    // A listing that misses files would be fast for the wrong reason.
    const std::size_t listed = ReadFolderFiles(folder->Path()).value_or(FileList{}).size();
    if (listed != folder->VisibleJpegCount()) {
        state.SkipWithError("ReadFolderFiles listed an unexpected number of files");
        return;
    }
    for (auto _ : state) {
        const std::optional<FileList> files = ReadFolderFiles(folder->Path());
        if (!files) {
            state.SkipWithError("ReadFolderFiles could not list the folder");
            return;
        }
        benchmark::DoNotOptimize(files->data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kFolderFiles));
    state.counters["listed"] = static_cast<double>(listed);
}

void BM_FindCommand(benchmark::State& state, const TemporaryPhotoFolder* folder) {
    const std::vector<std::string> command = {"find", folder->Path(), "-maxdepth",
                                              "1",    "-iname",       "*.jpg"};
    for (auto _ : state) {
        if (RunDiscardingOutput(command) != 0) {
            state.SkipWithError("find failed");
            break;
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kFolderFiles));
}

void Settings(benchmark::internal::Benchmark* benchmark) {
    benchmark->UseRealTime()->Unit(benchmark::kMillisecond);
    benchmark->Repetitions(5)->ReportAggregatesOnly(true);
}

}  // namespace
}  // namespace vellumark::bench

int main(int argc, char** argv) {
    using namespace vellumark::bench;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    try {
        const TemporaryPhotoFolder folder(kFolderFiles);
        benchmark::RegisterBenchmark("BM_FindFiles", BM_FindFiles, &folder)->Apply(Settings);
        benchmark::RegisterBenchmark("BM_FindCommand", BM_FindCommand, &folder)->Apply(Settings);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "find_files_bench: %s\n", error.what());
        return 1;
    }
    return 0;
}
