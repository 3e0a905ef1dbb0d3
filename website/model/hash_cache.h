// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A local file that remembers the content hash of every file published, by absolute path and
// the file's stamp (size, modification time in ns, inode), so that a run over an unchanged
// gallery reads no picture again. A file whose stamp changed is hashed anew.

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "website/model/content_hash.h"

namespace vellumark::website {

class HashCache {
public:
    // A cache file larger than this is not read: 100,000 entries of long paths take about a
    // fifth of it.
    static constexpr std::uint64_t kMaxFileBytes = 64ULL * 1024 * 1024;

    // The cache kept at `path`; an empty one when the file is missing, larger than
    // kMaxFileBytes, not a cache of this program or damaged anywhere.
    static HashCache Load(const std::string& path);
    // The same from the file's content.
    static HashCache Parse(std::string_view text);

    // The hash stored for `absolute_path` when its stamp is still `stamp`.
    std::optional<ContentHash> Find(const std::string& absolute_path, const FileStamp& stamp);
    void Store(const std::string& absolute_path, const FileStamp& stamp, const ContentHash& hash);
    // Forgets the entries neither found nor stored since loading: files no longer published.
    void DropUnused();
    std::size_t size() const { return entries_.size(); }

    // The file's content: one line per entry, sorted by path.
    std::string Text() const;
    // Writes the cache to `path` atomically, making its folder when missing. The content goes
    // out a block at a time: the cache of a large gallery is tens of megabytes of text.
    bool Save(const std::string& path, std::string& problem) const;

private:
    struct Entry {
        FileStamp stamp;
        ContentHash hash;
        bool used = false;
    };
    // Takes the complete lines at the start of `text` out of it: the first line of the file
    // while `header_read` is false, then entries. False on the first line that is wrong.
    bool TakeLines(std::string_view& text, bool& header_read);
    // Calls `out` with the content in blocks of about `block_bytes`.
    template <class Out>
    void WriteText(std::size_t block_bytes, Out&& out) const;
    std::unordered_map<std::string, Entry> entries_;
};

// The hash of the file at `path` (made absolute), from the cache while its stamp is unchanged,
// else read from the file and stored; nothing, with `problem`, when it cannot be read.
std::optional<HashedFile> HashWithCache(HashCache& cache, const std::string& path,
                                        std::string& problem);

// HashWithCache for each of `paths`, in order, reading the files the cache cannot answer for
// on up to `threads` threads at once (hashing a first publish is bound by the processor, not
// the disk). The paths are views: a gallery's listing already holds them. Nothing for a file that
// cannot be read, with its problem at the same index of `problems`. Once `cancel` is set no more
// files are read: those left are nothing, with no problem.
std::vector<std::optional<HashedFile>> HashAllWithCache(HashCache& cache,
                                                        const std::vector<std::string_view>& paths,
                                                        int threads,
                                                        const std::atomic<bool>& cancel,
                                                        std::vector<std::string>& problems);

}  // namespace vellumark::website
