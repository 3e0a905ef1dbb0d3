// SPDX-License-Identifier: GPL-3.0-or-later
#include "website/model/hash_cache.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "core/atomic_file.h"
#include "core/read_file.h"
#include "website/model/percent_bytes.h"

namespace vellumark::website {
namespace {

// Keeps content hashes between runs in a text file, so that a file whose stamp is unchanged is not
// read again. Load and Parse both feed TakeLines, which fills the entries and gives up on the
// first bad line; Text and Save share WriteText, which produces the same format. HashAllWithCache
// asks Find first, hashes the rest on several threads, and stores the results once these have
// ended. Find and Store mark entries as used, so DropUnused belongs after the hashing of a run and
// before Save.
constexpr std::string_view kFirstLine = "vellumark hash cache 1\n";
constexpr std::size_t kLoadBlockBytes = std::size_t{64} * 1024;

// The next field of a line, up to the next space (or the end for the last one).
std::string_view NextField(std::string_view& line, bool last) {
    // A missing space gives an empty field and leaves the line as it was. ReadNumber refuses an
    // empty field, so a line cut short fails in TakeLines.
    const std::size_t end = last ? line.size() : line.find(' ');
    if (end == std::string_view::npos) return {};
    const std::string_view field = line.substr(0, end);
    line.remove_prefix(last ? end : end + 1);
    return field;
}

// The whole field must be the number: "12x" stops before its end and is refused, as is a value too
// large for the type.
template <class Number>
bool ReadNumber(std::string_view field, Number& number) {
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), number);
    return !field.empty() && error == std::errc() && end == field.data() + field.size();
}

}  // namespace

HashCache HashCache::Load(const std::string& path) {
    // A block at a time: the whole text (15 MB for 100,000 files) would be held beside the
    // entries made from it.
    HashCache cache;
    bool header_read = false;
    bool damaged = false;
    std::string pending;  // the start of a line that ends in a later block
    const ReadProblem problem =
        ReadRegularFileInBlocks(path, kMaxFileBytes, kLoadBlockBytes, [&](std::string_view block) {
            pending.append(block);
            std::string_view rest = pending;
            damaged = !cache.TakeLines(rest, header_read);
            // `rest` is a view of the tail of `pending`, so the difference in size is what was
            // consumed: with 10 bytes pending and 3 left over, the first 7 go. The view is not to
            // be used after this.
            pending.erase(0, pending.size() - rest.size());
            return !damaged;
        });
    // Text left in `pending` is a last line without its newline, as in a file cut short. One fault
    // discards the entries already taken too, which costs no more than hashing again.
    if (problem != ReadProblem::kNone || damaged || !header_read || !pending.empty()) return {};
    return cache;
}

HashCache HashCache::Parse(std::string_view text) {
    HashCache cache;
    bool header_read = false;
    if (!cache.TakeLines(text, header_read) || !header_read || !text.empty()) return {};
    return cache;
}

bool HashCache::TakeLines(std::string_view& text, bool& header_read) {
    for (std::size_t end = text.find('\n'); end != std::string_view::npos; end = text.find('\n')) {
        // The newline stays on for the comparison with kFirstLine, which ends in one; entries drop
        // it below.
        std::string_view line = text.substr(0, end + 1);
        text.remove_prefix(end + 1);
        if (!header_read) {
            if (line != kFirstLine) return false;
            header_read = true;
            continue;
        }
        line.remove_suffix(1);
        Entry entry;
        const std::string_view hash = NextField(line, false);
        const bool numbers = ReadNumber(NextField(line, false), entry.stamp.size) &&
                             ReadNumber(NextField(line, false), entry.stamp.mtime_ns) &&
                             ReadNumber(NextField(line, false), entry.stamp.inode);
        const std::optional<ContentHash> read_hash = ContentHash::FromHex(hash);
        // The path is the last field and takes the rest of the line. A space in a name is written
        // as "%20", so a raw one here makes the decoding fail.
        std::optional<std::string> path = DecodePathBytes(NextField(line, true));
        if (!numbers || !read_hash || !path || !path->starts_with('/')) return false;
        entry.hash = *read_hash;
        // A path listed twice counts as damage, since nothing tells which hash is right.
        if (!entries_.emplace(std::move(*path), entry).second) return false;
    }
    return true;
}

std::optional<ContentHash> HashCache::Find(const std::string& absolute_path,
                                           const FileStamp& stamp) {
    const auto found = entries_.find(absolute_path);
    // The whole stamp must match. An outdated entry stays unmarked until Store replaces it, so
    // DropUnused removes it if the file could not be hashed.
    if (found == entries_.end() || !(found->second.stamp == stamp)) return std::nullopt;
    found->second.used = true;
    return found->second.hash;
}

void HashCache::Store(const std::string& absolute_path, const FileStamp& stamp,
                      const ContentHash& hash) {
    entries_.insert_or_assign(absolute_path, Entry{stamp, hash, true});
}

void HashCache::DropUnused() {
    std::erase_if(entries_, [](const auto& entry) { return !entry.second.used; });
}

template <class Out>
void HashCache::WriteText(std::size_t block_bytes, Out&& out) const {
    // Pointers are sorted, so no path or hash is copied. The fixed order makes equal entries give
    // equal text, whatever the order of the map.
    std::vector<const decltype(entries_)::value_type*> sorted;
    sorted.reserve(entries_.size());
    for (const auto& entry : entries_)
        sorted.push_back(&entry);
    std::sort(sorted.begin(), sorted.end(),
              [](const auto* a, const auto* b) { return a->first < b->first; });
    std::string block(kFirstLine);
    for (const auto* entry : sorted) {
        const FileStamp& stamp = entry->second.stamp;
        block.append(entry->second.hash.hex())
            .append(" ")
            .append(std::to_string(stamp.size))
            .append(" ")
            .append(std::to_string(stamp.mtime_ns))
            .append(" ")
            .append(std::to_string(stamp.inode))
            .append(" ")
            .append(EncodePathBytes(entry->first))
            .append("\n");
        // Tested after a whole line, so a block ends at a line's end and can exceed `block_bytes`
        // by part of one line.
        if (block.size() >= block_bytes) {
            out(std::string_view(block));
            block.clear();
        }
    }
    // Hands over the remainder; for a cache without entries this is the first line alone, which
    // loads again as an empty cache. The block may be empty when the last entry has just filled
    // one.
    out(std::string_view(block));
}

std::string HashCache::Text() const {
    std::string text;
    WriteText(std::size_t{64} * 1024, [&text](std::string_view block) { text.append(block); });
    return text;
}

bool HashCache::Save(const std::string& path, std::string& problem) const {
    AtomicFileWriter writer;
    if (!writer.Open(path, problem)) return false;
    WriteText(std::size_t{64} * 1024, [&writer](std::string_view block) { writer.Write(block); });
    return writer.Commit(problem);
}

namespace {

// `path` made absolute (a copy when it is already); empty, with `problem`, when it cannot be.
std::string AbsolutePath(std::string_view path, std::string& problem) {
    if (path.starts_with('/')) return std::string(path);
    std::error_code error;
    std::string absolute = std::filesystem::absolute(path, error).string();
    if (error) {
        problem = "has no absolute path: " + error.message();
        return {};
    }
    return absolute;
}

}  // namespace

std::vector<std::optional<HashedFile>> HashAllWithCache(HashCache& cache,
                                                        const std::vector<std::string_view>& paths,
                                                        int threads,
                                                        const std::atomic<bool>& cancel,
                                                        std::vector<std::string>& problems) {
    std::vector<std::optional<HashedFile>> hashed(paths.size());
    problems.assign(paths.size(), {});
    // The absolute paths are made again where needed rather than kept: for 100,000 files
    // they would be megabytes held through the whole run.
    std::vector<std::size_t> to_read;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const std::string absolute = AbsolutePath(paths[i], problems[i]);
        // The problem is already in its slot, and the file is not queued for reading.
        if (absolute.empty()) continue;
        if (const std::optional<FileStamp> stamp = StampOf(absolute)) {
            if (const std::optional<ContentHash> hash = cache.Find(absolute, *stamp)) {
                hashed[i] = HashedFile{*hash, *stamp};
                continue;
            }
        }
        // A file without a stamp is queued as well, so that HashFile supplies the problem to
        // report.
        to_read.push_back(i);
    }

    // Each thread takes the next file to read; every result has a slot of its own.
    std::atomic<std::size_t> next{0};
    const auto read_files = [&] {
        // The increment is atomic, so no two threads take the same index. `cancel` is looked at
        // before each file: one being read is finished, and those not begun keep an empty result
        // and no problem.
        for (std::size_t taken = next++; taken < to_read.size() && !cancel; taken = next++) {
            const std::size_t i = to_read[taken];
            hashed[i] = HashFile(AbsolutePath(paths[i], problems[i]), problems[i]);
        }
    };
    // No more workers than files: 3 files with 8 threads give 3 workers, two of them started here.
    // A `threads` of zero or less counts as 1.
    const std::size_t workers =
        std::min(to_read.size(), static_cast<std::size_t>(std::max(threads, 1)));
    std::vector<std::thread> pool;
    for (std::size_t t = 1; t < workers; ++t)
        pool.emplace_back(read_files);
    read_files();  // this thread is one of the workers
    for (std::thread& thread : pool)
        thread.join();

    // The cache has no lock, so it is changed only after the join. The stamp stored is the one
    // HashFile took with the content, not the earlier one from StampOf, which a change in between
    // would make wrong for this hash.
    for (const std::size_t i : to_read) {
        std::string unused;
        if (hashed[i])
            cache.Store(AbsolutePath(paths[i], unused), hashed[i]->stamp, hashed[i]->hash);
    }
    return hashed;
}

std::optional<HashedFile> HashWithCache(HashCache& cache, const std::string& path,
                                        std::string& problem) {
    // A single path needs no further thread and is never cancelled, so front() is its one result.
    const std::atomic<bool> never{false};
    std::vector<std::string> problems;
    std::optional<HashedFile> hashed =
        HashAllWithCache(cache, {std::string_view(path)}, 1, never, problems).front();
    problem = std::move(problems.front());
    return hashed;
}

}  // namespace vellumark::website
