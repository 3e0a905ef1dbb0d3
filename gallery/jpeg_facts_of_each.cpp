// SPDX-License-Identifier: GPL-3.0-or-later
#include "gallery/jpeg_facts_of_each.h"

#include <memory>
#include <span>

#include "gallery/file_start_reader.h"
#include "gallery/parallel_reads.h"

namespace vellumark {

std::vector<JpegFacts> ReadJpegFactsOfEach(const FileList& paths, JpegFactsWanted wanted) {
    static_assert(BlockQueue::kBlock <= FileStartReader::kBatch);
    std::vector<JpegFacts> facts(paths.size());
    ReadBlocksInParallel(paths.size(), [&](BlockQueue& queue) {
        const std::unique_ptr<FileStartReader> reader = FileStartReader::Make();
        while (const auto block = queue.Next()) {
            const std::span<const std::string> batch(paths.data() + block->begin,
                                                     block->end - block->begin);
            if (!reader) {
                for (std::size_t i = block->begin; i < block->end; ++i)
                    facts[i] = ReadJpegFacts(paths[i], wanted);
                continue;
            }
            const auto starts = reader->Read(batch);
            for (std::size_t i = 0; i < starts.size(); ++i) {
                std::optional<JpegFacts> found;
                if (starts[i]) found = ParseJpegFactsFromStart(*starts[i], wanted);
                // A file the batch could not read, or whose facts lie further on: its own way.
                facts[block->begin + i] =
                    found ? std::move(*found) : ReadJpegFacts(batch[i], wanted);
            }
        }
    });
    return facts;
}

}  // namespace vellumark
