// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vellumark::website {

// What says that a file is still the one that was hashed: a change of any of these (a copy
// over it, an edit, a new file under the old name) means hashing it again.
struct FileStamp {
    std::uint64_t size = 0;
    std::int64_t mtime_ns = 0;
    std::uint64_t inode = 0;

    bool operator==(const FileStamp&) const = default;
};

// A BLAKE2b-256 content hash as its 64 lower-case hex digits, held in place: a run holds
// several for each file of the gallery (its listing, the site's record, the record it writes),
// and a string's own block would add 80 bytes to each of them.
class ContentHash {
public:
    static constexpr std::size_t kDigits = 64;

    ContentHash() { digits_.fill('0'); }
    static constexpr std::size_t kDigestBytes = kDigits / 2;

    // The hash those digits write; nothing when they are not 64 lower-case hex digits.
    static std::optional<ContentHash> FromHex(std::string_view hex);
    // The hash of a BLAKE2b-256 digest.
    static ContentHash FromDigest(std::span<const unsigned char, kDigestBytes> digest);

    std::string_view hex() const { return {digits_.data(), digits_.size()}; }
    bool operator==(const ContentHash&) const = default;
    // Whether `hex` writes this hash.
    bool operator==(std::string_view hex) const { return this->hex() == hex; }

private:
    std::array<char, kDigits> digits_{};
};

struct HashedFile {
    ContentHash hash;
    FileStamp stamp;  // of the file as it was read
};

// The BLAKE2b-256 of a regular file (a link is followed), read in blocks of bounded size, with
// the stamp the open file had; nothing, with `problem` naming the cause, when it cannot be
// opened or read, is no regular file, or changed size while it was read.
std::optional<HashedFile> HashFile(const std::string& path, std::string& problem);

// The BLAKE2b-256 of bytes in memory (the page).
ContentHash HashBytes(std::string_view bytes);

// Whether `text` looks like a hash of ours: 64 lower-case hex digits.
bool IsContentHash(std::string_view text);

// The stamp of the file at `path` as it is now (a link is followed); nothing when there is none.
std::optional<FileStamp> StampOf(const std::string& path);

}  // namespace vellumark::website
