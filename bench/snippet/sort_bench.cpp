// SPDX-License-Identifier: GPL-3.0-or-later
// How long SortFileLists takes on large galleries, and how it compares with the plain
// quadratic exchange pass. Only the sort is timed: the shuffled copies it works on are made
// outside the clock, and each iteration gets a different shuffle.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <numeric>
#include <random>
#include <vector>

#include "bench/support/exchange_pass_sort.h"
#include "bench/support/photo_names.h"
#include "snippet/sort_file_lists.h"

namespace vellumark::bench {
namespace {

using SortFunction = void (*)(FileList&, FileList&, bool);

const GalleryLists& Gallery(std::size_t pairs) {
    static std::map<std::size_t, GalleryLists> galleries;
    auto found = galleries.find(pairs);
    if (found == galleries.end()) found = galleries.emplace(pairs, MakeGalleryLists(pairs)).first;
    return found->second;
}

// The gallery in an order picked by `seed`, pairs kept together as an unsorted gallery
// would have them.
void ShuffledCopies(const GalleryLists& gallery, std::uint32_t seed, GalleryLists& out) {
    std::vector<std::size_t> order(gallery.pictures.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::mt19937 random(seed);
    std::shuffle(order.begin(), order.end(), random);
    out.thumbnails.clear();
    out.pictures.clear();
    for (const std::size_t i : order) {
        out.thumbnails.push_back(gallery.thumbnails[i]);
        out.pictures.push_back(gallery.pictures[i]);
    }
}

// The exchange pass is only a fair yardstick if it orders exactly as SortFileLists does.
// Checked once, on the size compared side by side, in both directions.
void CheckBaselineAgrees() {
    static const bool checked = [] {
        for (const bool ascending : {true, false}) {
            GalleryLists by_program;
            ShuffledCopies(Gallery(10'000), 1, by_program);
            GalleryLists by_baseline = by_program;
            SortFileLists(by_program.thumbnails, by_program.pictures, ascending);
            ExchangePassSortFileLists(by_baseline.thumbnails, by_baseline.pictures, ascending);
            if (by_program.thumbnails != by_baseline.thumbnails ||
                by_program.pictures != by_baseline.pictures) {
                std::fprintf(stderr,
                             "sort_bench: the exchange pass and SortFileLists order the lists "
                             "differently (%s); the comparison would be meaningless\n",
                             ascending ? "ascending" : "descending");
                std::abort();
            }
        }
        return true;
    }();
    benchmark::DoNotOptimize(checked);
}

// Arguments: number of pairs, 1 for ascending or 0 for descending.
void MeasureSort(benchmark::State& state, SortFunction sort) {
    const GalleryLists& gallery = Gallery(static_cast<std::size_t>(state.range(0)));
    const bool ascending = state.range(1) != 0;
    GalleryLists lists;
    std::uint32_t seed = 0;
    for (auto _ : state) {
        ShuffledCopies(gallery, ++seed, lists);
        const auto start = std::chrono::steady_clock::now();
        sort(lists.thumbnails, lists.pictures, ascending);
        const auto stop = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(lists.pictures.data());
        benchmark::DoNotOptimize(lists.thumbnails.data());
        benchmark::ClobberMemory();
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 2 * state.range(0));
}

void BM_SortFileLists(benchmark::State& state) {
    MeasureSort(state, SortFileLists);
}

void BM_ExchangePassSort(benchmark::State& state) {
    CheckBaselineAgrees();
    MeasureSort(state, ExchangePassSortFileLists);
}

void Settings(benchmark::internal::Benchmark* benchmark) {
    benchmark->ArgNames({"pairs", "ascending"});
    benchmark->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark->Repetitions(5)->ReportAggregatesOnly(true);
}

BENCHMARK(BM_SortFileLists)
    ->Apply(Settings)
    ->Args({10'000, 1})
    ->Args({10'000, 0})
    ->Args({100'000, 1})
    ->Args({100'000, 0});
BENCHMARK(BM_ExchangePassSort)->Apply(Settings)->Args({10'000, 1})->Args({10'000, 0});

}  // namespace
}  // namespace vellumark::bench
