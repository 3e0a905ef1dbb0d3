// SPDX-License-Identifier: GPL-3.0-or-later
#include "gallery/find_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "core/path_parts.h"

namespace vellumark {
namespace {

// Folds to upper case, as the Windows file system does when it orders a folder: "_" and the
// other characters between "Z" and "a" then come after every letter.
char FoldAscii(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - ('a' - 'A')) : c;
}

bool HasJpegExtension(std::string_view name) {
    const auto ends_with_folded = [name](std::string_view suffix) {
        if (name.size() < suffix.size()) return false;
        const std::string_view tail = name.substr(name.size() - suffix.size());
        return std::equal(tail.begin(), tail.end(), suffix.begin(),
                          [](char a, char b) { return FoldAscii(a) == b; });
    };
    return ends_with_folded(".JPG") || ends_with_folded(".JPEG");
}

// Whether a directory entry is a regular file, asking the file system only when the entry
// itself does not say (symbolic links are followed to what they point at).
bool IsRegularFile(int folder_fd, const dirent& entry) {
    if (entry.d_type == DT_REG) return true;
    if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN) return false;
    struct stat status {};
    return fstatat(folder_fd, entry.d_name, &status, 0) == 0 && S_ISREG(status.st_mode);
}

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};

// Where a name sorts, told by its first 16 case-folded bytes (most names of a gallery differ
// there), as two numbers that compare as those bytes do; the whole names only when those
// are equal.
struct SortKey {
    std::uint64_t first = 0;
    std::uint64_t second = 0;
    std::size_t index = 0;  // of the name in the listing
};

std::uint64_t FoldedBytesAsNumber(std::string_view name, std::size_t from) {
    std::uint64_t number = 0;
    for (std::size_t i = from; i < from + 8; ++i) {
        // Names hold no NUL byte, so the padding sorts a name before those it starts.
        const auto byte = i < name.size() ? static_cast<unsigned char>(FoldAscii(name[i])) : 0U;
        number = (number << 8) | byte;
    }
    return number;
}

}  // namespace

bool ComesBeforeInFolder(std::string_view a, std::string_view b) {
    // Bytes compare unsigned, as std::string's do.
    const auto folded_less = [](char x, char y) {
        return static_cast<unsigned char>(FoldAscii(x)) < static_cast<unsigned char>(FoldAscii(y));
    };
    if (std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), folded_less))
        return true;
    if (std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(), folded_less))
        return false;
    return a < b;
}

bool IsExistingDirectory(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

std::optional<FileList> ReadFolderFiles(const std::string& folder) {
    return ReadFolderFiles(folder, {});
}

std::optional<FileList> ReadFolderFiles(const std::string& folder, const LeftOutName& on_left_out) {
    std::optional<std::vector<std::string>> names = ReadFolderNames(folder, on_left_out);
    if (!names) return std::nullopt;
    FileList files;
    files.reserve(names->size());
    for (const std::string& name : *names)
        files.push_back(JoinFolderAndName(folder, name));
    return files;
}

std::optional<std::vector<std::string>> ReadFolderNames(const std::string& folder,
                                                        const LeftOutName& on_left_out) {
    const std::unique_ptr<DIR, DirCloser> dir(opendir(folder.c_str()));
    if (!dir) return std::nullopt;
    const int folder_fd = dirfd(dir.get());

    std::vector<std::string> names;
    for (;;) {
        // readdir() ends both at the end and on a failure; only errno tells them apart.
        errno = 0;
        const dirent* entry = readdir(dir.get());
        if (entry == nullptr) {
            if (errno != 0) return std::nullopt;
            break;
        }
        const std::string_view name = entry->d_name;
        if (name.starts_with('.') || !HasJpegExtension(name) || !IsRegularFile(folder_fd, *entry)) {
            if (on_left_out) on_left_out(name);
            continue;
        }
        names.emplace_back(name);
    }
    std::vector<SortKey> keys(names.size());
    for (std::size_t i = 0; i < names.size(); ++i)
        keys[i] = {FoldedBytesAsNumber(names[i], 0), FoldedBytesAsNumber(names[i], 8), i};
    std::sort(keys.begin(), keys.end(), [&names](const SortKey& a, const SortKey& b) {
        if (a.first != b.first) return a.first < b.first;
        if (a.second != b.second) return a.second < b.second;
        return ComesBeforeInFolder(names[a.index], names[b.index]);
    });

    std::vector<std::string> sorted;
    sorted.reserve(names.size());
    for (const SortKey& key : keys)
        sorted.push_back(std::move(names[key.index]));
    return sorted;
}

}  // namespace vellumark
