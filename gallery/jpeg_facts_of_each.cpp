// SPDX-License-Identifier: GPL-3.0-or-later
#include "gallery/jpeg_facts_of_each.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <array>
#include <memory>
#include <mutex>
#include <span>
#include <string_view>

#include "core/file_descriptor.h"
#include "core/path_parts.h"
#include "gallery/file_start_reader.h"
#include "gallery/jpeg_facts_record.h"
#include "gallery/parallel_reads.h"

namespace vellumark {
namespace {

// The statuses of files named by whole paths, each name looked up from its folder: the paths of
// a listing share one folder, whose own path is then walked once.
class FolderStatuses {
public:
    // False when the file has no status.
    bool Of(const std::string& path, struct stat& status) {
        const std::string_view folder = FolderPart(path);
        if (!folder_fd_.is_open() || folder != folder_) {
            folder_ = folder;
            folder_fd_ = FileDescriptor(
                open(folder_.empty() ? "." : folder_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        }
        if (!folder_fd_.is_open()) return stat(path.c_str(), &status) == 0;
        const std::string_view name = NamePart(path);
        return fstatat(folder_fd_.get(), path.c_str() + (path.size() - name.size()), &status, 0) ==
               0;
    }

private:
    std::string folder_;
    FileDescriptor folder_fd_;
};

// What a run takes from the record and gives back to it.
struct Remembering {
    JpegFactsRecord record;
    std::int64_t run_start_ns = WallClockNs();
    std::mutex mutex;
    std::vector<RememberedFacts> learned;
};

// The facts of the files `begin`..`end` of `paths` to `sink`: those the record holds from
// there, the others read (through `reader` when there is one) and, once settled, remembered.
void ReadBlock(const FileList& paths, std::size_t begin, std::size_t end, JpegFactsWanted wanted,
               FileStartReader* reader, Remembering* remembering, FolderStatuses& statuses,
               std::size_t& near, std::vector<RememberedFacts>& learned,
               const JpegFactsSink& sink) {
    std::array<std::size_t, FileStartReader::kBatch> to_read{};
    std::array<std::optional<FileSignature>, FileStartReader::kBatch> signatures{};
    std::size_t count = 0;
    for (std::size_t i = begin; i < end; ++i) {
        std::optional<FileSignature>& signature = signatures[count];
        signature.reset();
        // The status is taken before the file is read: a file changed after it gets another,
        // so that what was read is never trusted under the status of a later change.
        if (struct stat status{};
            remembering != nullptr && statuses.Of(paths[i], status) && S_ISREG(status.st_mode)) {
            signature = SignatureOf(status);
            if (std::optional<JpegFacts> held =
                    remembering->record.Find(*signature, wanted, near)) {
                sink(i, std::move(*held));
                continue;
            }
        }
        to_read[count++] = i;
    }
    std::array<const char*, FileStartReader::kBatch> texts{};
    for (std::size_t k = 0; k < count; ++k)
        texts[k] = paths[to_read[k]].c_str();
    const auto starts = reader
                            ? reader->ReadPaths(std::span<const char* const>(texts.data(), count))
                            : std::span<const std::optional<std::string_view>>();
    for (std::size_t k = 0; k < count; ++k) {
        const std::size_t i = to_read[k];
        std::optional<JpegFacts> read;
        if (k < starts.size() && starts[k]) read = ParseJpegFactsFromStart(*starts[k], wanted);
        // A file the batch could not read, or whose facts lie further on: its own way.
        if (!read) read = TryReadJpegFacts(paths[i], wanted);
        // A file that could not be read has no facts now, but is not remembered as having none.
        if (!read) {
            sink(i, {});
            continue;
        }
        if (signatures[k] && IsSettled(*signatures[k], remembering->run_start_ns))
            learned.push_back(Remember(*signatures[k], wanted, *read));
        sink(i, std::move(*read));
    }
}

}  // namespace

std::vector<JpegFacts> ReadJpegFactsOfEach(const FileList& paths, JpegFactsWanted wanted,
                                           const std::string& record_path) {
    std::vector<JpegFacts> facts(paths.size());
    ReadJpegFactsOfEach(paths, wanted, record_path, [&facts](std::size_t index, JpegFacts&& read) {
        facts[index] = std::move(read);
    });
    return facts;
}

void ReadJpegFactsOfEach(const FileList& paths, JpegFactsWanted wanted,
                         const std::string& record_path, const JpegFactsSink& sink) {
    static_assert(BlockQueue::kBlock <= FileStartReader::kBatch);
    std::unique_ptr<Remembering> remembering;
    if (!record_path.empty()) {
        remembering = std::make_unique<Remembering>();
        remembering->record = JpegFactsRecord::Load(record_path);
    }
    ReadBlocksInParallel(paths.size(), [&](BlockQueue& queue) {
        const std::unique_ptr<FileStartReader> reader = FileStartReader::Make();
        FolderStatuses statuses;
        std::size_t near = 0;
        std::vector<RememberedFacts> learned;
        while (const auto block = queue.Next()) {
            ReadBlock(paths, block->begin, block->end, wanted, reader.get(), remembering.get(),
                      statuses, near, learned, sink);
        }
        if (remembering && !learned.empty()) {
            const std::lock_guard lock(remembering->mutex);
            remembering->learned.insert(remembering->learned.end(), learned.begin(), learned.end());
        }
    });
    if (remembering) {
        UpdateJpegFactsRecord(remembering->record, record_path, std::move(remembering->learned));
    }
}

}  // namespace vellumark
