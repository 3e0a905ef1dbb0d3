// SPDX-License-Identifier: GPL-3.0-or-later
// How long the snippet for a large gallery takes to build, set against merely copying a text
// of the same size: the copy is the floor any generator has to pay for its output.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "bench/support/photo_names.h"
#include "snippet/generate_snippet.h"

namespace vellumark::bench {
namespace {

SnippetOptions GalleryOptions() {
    SnippetOptions options;
    options.ThumbnailAlias = "/gallery/lisbon/thumbs/";
    options.PictureAlias = "/gallery/lisbon/full/";
    return options;
}

std::string MakeSnippetText(const GalleryLists& lists) {
    return JoinSnippetLines(GenerateSnippet(lists.thumbnails, lists.pictures, GalleryOptions()));
}

// Google Benchmark calls each benchmark function several times while it settles on an
// iteration count; the inputs are made once per size.
struct PreparedGallery {
    GalleryLists lists;
    std::string snippet;  // what one generation gives, for its size and as the copy source
};

const PreparedGallery& Prepared(std::size_t pairs) {
    static std::map<std::size_t, PreparedGallery> prepared;
    auto found = prepared.find(pairs);
    if (found == prepared.end()) {
        GalleryLists lists = MakeGalleryLists(pairs);
        std::string snippet = MakeSnippetText(lists);
        found =
            prepared.emplace(pairs, PreparedGallery{std::move(lists), std::move(snippet)}).first;
    }
    return found->second;
}

void BM_GenerateAndJoinSnippet(benchmark::State& state) {
    const PreparedGallery& gallery = Prepared(static_cast<std::size_t>(state.range(0)));
    const SnippetOptions options = GalleryOptions();
    for (auto _ : state) {
        const std::string text = JoinSnippetLines(
            GenerateSnippet(gallery.lists.thumbnails, gallery.lists.pictures, options));
        benchmark::DoNotOptimize(text.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(gallery.snippet.size()));
    state.counters["snippet_bytes"] = static_cast<double>(gallery.snippet.size());
}

// A fresh string of the snippet's size filled from a ready buffer: one allocation and one copy
// of every output byte.
void BM_CopySameSizeBaseline(benchmark::State& state) {
    const PreparedGallery& gallery = Prepared(static_cast<std::size_t>(state.range(0)));
    const std::string& source = gallery.snippet;
    for (auto _ : state) {
        const std::string copy(source.data(), source.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(source.size()));
    state.counters["snippet_bytes"] = static_cast<double>(source.size());
}

void GallerySizes(benchmark::internal::Benchmark* benchmark) {
    benchmark->ArgName("pairs")->Arg(1'000)->Arg(10'000)->Arg(100'000);
    benchmark->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
}

BENCHMARK(BM_GenerateAndJoinSnippet)->Apply(GallerySizes);
BENCHMARK(BM_CopySameSizeBaseline)->Apply(GallerySizes);

}  // namespace
}  // namespace vellumark::bench
