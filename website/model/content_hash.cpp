// SPDX-License-Identifier: GPL-3.0-or-later
#include "website/model/content_hash.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "core/file_descriptor.h"

namespace vellumark::website {
namespace {

// Computes BLAKE2b-256 hashes with libsodium, from a file read in blocks or from bytes in memory,
// and turns each digest into the hex text that ContentHash holds. HashFile ties the digest to a
// stamp taken from the open descriptor and gives no result if that stamp moved while it read.
// StampOf builds the same kind of stamp from a path alone, so a caller can compare the two without
// reading the file. Both hashing functions start the library through RequireSodium first.
constexpr std::size_t kHashBytes = ContentHash::kDigestBytes;
// Large enough that reading costs few system calls, small enough to live on the stack.
constexpr std::size_t kReadBlock = std::size_t{64} * 1024;

// sodium_init gives 0 the first time, 1 when already done and -1 on failure. The static runs it
// once even when several threads arrive together, and a failure is remembered, so later calls
// throw too.
void RequireSodium() {
    static const bool ready = sodium_init() >= 0;
    if (!ready) throw std::runtime_error("libsodium cannot be initialised");
}

FileStamp StampFrom(const struct stat& status) {
    return {
        static_cast<std::uint64_t>(status.st_size),
        static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec,
        static_cast<std::uint64_t>(status.st_ino)};
}

// Reads errno, so it has to come straight after the call that failed.
std::string Failure(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

}  // namespace

std::optional<HashedFile> HashFile(const std::string& path, std::string& problem) {
    RequireSodium();
    // O_NONBLOCK: a FIFO put in place of a picture must not hang the run before it is refused.
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!file.is_open()) {
        problem = Failure("cannot be opened");
        return std::nullopt;
    }
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) {
        problem = Failure("cannot be examined");
        return std::nullopt;
    }
    // A folder can be opened read-only too, so the kind is checked here, on the descriptor that
    // will be read.
    if (!S_ISREG(status.st_mode)) {
        problem = "is not a regular file";
        return std::nullopt;
    }
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, kHashBytes);
    std::array<unsigned char, kReadBlock> block{};
    std::uint64_t total = 0;
    for (;;) {
        const ssize_t got = ::read(file.get(), block.data(), block.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            problem = Failure("cannot be read");
            return std::nullopt;
        }
        if (got == 0) break;
        crypto_generichash_update(&state, block.data(), static_cast<unsigned long long>(got));
        total += static_cast<std::uint64_t>(got);
    }
    HashedFile hashed{.hash = {}, .stamp = StampFrom(status)};
    struct stat after {};
    // The stamp dates from before the first read. A file that grew from 100 to 150 bytes gives a
    // total of 150 against 100; a rewrite of the same length shows in the modification time.
    if (total != hashed.stamp.size || ::fstat(file.get(), &after) != 0 ||
        !(StampFrom(after) == hashed.stamp)) {
        problem = "changed while it was read";
        return std::nullopt;
    }
    std::array<unsigned char, kHashBytes> digest{};
    crypto_generichash_final(&state, digest.data(), digest.size());
    hashed.hash = ContentHash::FromDigest(digest);
    return hashed;
}

ContentHash HashBytes(std::string_view bytes) {
    RequireSodium();
    std::array<unsigned char, kHashBytes> digest{};
    crypto_generichash(digest.data(), digest.size(),
                       reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), nullptr,
                       0);
    return ContentHash::FromDigest(digest);
}

ContentHash ContentHash::FromDigest(std::span<const unsigned char, kDigestBytes> digest) {
    constexpr std::string_view kHexDigits = "0123456789abcdef";
    ContentHash hash;
    for (std::size_t i = 0; i < digest.size(); ++i) {
        // High half first: byte 0xA7 at index 1 puts 'a' at position 2 and '7' at position 3.
        hash.digits_[2 * i] = kHexDigits[digest[i] >> 4];
        hash.digits_[2 * i + 1] = kHexDigits[digest[i] & 0x0F];
    }
    return hash;
}

std::optional<ContentHash> ContentHash::FromHex(std::string_view hex) {
    // This also settles the length at 64, which the copy below relies on to stay inside digits_
    // and fill it.
    if (!IsContentHash(hex)) return std::nullopt;
    ContentHash hash;
    std::copy(hex.begin(), hex.end(), hash.digits_.begin());
    return hash;
}

bool IsContentHash(std::string_view text) {
    return text.size() == ContentHash::kDigits && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

std::optional<FileStamp> StampOf(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
    return StampFrom(status);
}

}  // namespace vellumark::website
