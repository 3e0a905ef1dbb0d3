// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/profile_file_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>  // NOLINT(modernize-deprecated-headers): POSIX kill, not in <csignal>
#include <stdlib.h>  // NOLINT(modernize-deprecated-headers): GNU mkostemp, not in <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <random>

#include "core/file_descriptor.h"
#include "core/path_parts.h"
#include "core/read_file.h"
#include "core/write_all.h"

namespace vellumark {
namespace {

constexpr std::string_view kTemporaryMark = ".replacing.";

struct FolderAndName {
    std::string folder;
    std::string name;
};

FolderAndName SplitPath(const std::string& path) {
    const std::string_view folder = FolderPart(path);
    return {folder.empty() ? "." : std::string(folder), std::string(NamePart(path))};
}

// ".NAME.replacing.PID." followed by a random part.
std::string TemporaryPrefix(std::string_view file_name) {
    return std::string(".")
        .append(file_name)
        .append(kTemporaryMark)
        .append(std::to_string(getpid()) + ".");
}

// The process id in a temporary file's name, when it is one of ours for `file_name`.
std::optional<pid_t> OwnerOfTemporary(std::string_view name, std::string_view file_name) {
    const std::string prefix = std::string(".").append(file_name).append(kTemporaryMark);
    if (!name.starts_with(prefix)) return std::nullopt;
    name.remove_prefix(prefix.size());
    pid_t pid = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
    if (error != std::errc() || pid <= 0 || end == name.data() + name.size() || *end != '.') {
        return std::nullopt;
    }
    return pid;
}

void RemoveOrphanedTemporariesIn(const std::string& folder, std::string_view file_name) {
    DIR* const listing = opendir(folder.c_str());
    if (listing == nullptr) return;
    const int listed_folder = dirfd(listing);
    while (listed_folder >= 0) {
        const dirent* entry = readdir(listing);
        if (entry == nullptr) break;
        const auto owner = OwnerOfTemporary(entry->d_name, file_name);
        if (owner && kill(*owner, 0) != 0 && errno == ESRCH)
            unlinkat(listed_folder, entry->d_name, 0);
    }
    closedir(listing);
}

}  // namespace

std::optional<std::string> ReadSettingsFile(const std::string& path) {
    return ReadRegularFileBytes(path, kMaxSettingsFileBytes);
}

namespace {

// Content, owner and permissions of the new file, then onto the disk.
bool FillTemporary(int fd, std::string_view content, const FileKeeping& keeping) {
    if (!WriteAll(fd, content)) return false;
    if (keeping.owner || keeping.group) {
        // Only root may give a file away; anyone else keeps at least the group where allowed.
        const uid_t owner = keeping.owner.value_or(static_cast<uid_t>(-1));
        const gid_t group = keeping.group.value_or(static_cast<gid_t>(-1));
        const bool given =
            fchown(fd, owner, group) == 0 || fchown(fd, static_cast<uid_t>(-1), group) == 0;
        // Neither: the file stays its writer's, as any new file is; not a reason to fail.
        static_cast<void>(given);
    }
    // After the owner: a change of owner clears the set-id bits.
    return fchmod(fd, keeping.mode) == 0 && fdatasync(fd) == 0;
}

void SyncFolder(const std::string& folder) {
    const FileDescriptor directory(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.get() >= 0) fsync(directory.get());
}

std::string RandomPart() {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    return std::to_string(random());
}

// The unnamed way: the file gets a name only once it is complete, for the moment between
// linking and renaming. Nothing when the folder's file system cannot do it.
std::optional<bool> ReplaceThroughUnnamed(const std::string& path, const FolderAndName& parts,
                                          std::string_view content, const FileKeeping& keeping) {
    FileDescriptor file(
        open(parts.folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, keeping.mode & 0777));
    if (file.get() < 0) return std::nullopt;
    if (!FillTemporary(file.get(), content, keeping)) return false;

    const std::string self = "/proc/self/fd/" + std::to_string(file.get());
    for (int attempt = 0; attempt < 16; ++attempt) {
        const std::string temporary =
            JoinFolderAndName(parts.folder, TemporaryPrefix(parts.name) + RandomPart());
        if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temporary.c_str(), AT_SYMLINK_FOLLOW) != 0) {
            if (errno == EEXIST) continue;
            // No /proc to link through: the named way instead.
            return std::nullopt;
        }
        if (rename(temporary.c_str(), path.c_str()) != 0) {
            unlink(temporary.c_str());
            return false;
        }
        return true;
    }
    return false;
}

bool ReplaceThroughNamed(const std::string& path, const FolderAndName& parts,
                         std::string_view content, const FileKeeping& keeping) {
    std::string temporary = JoinFolderAndName(parts.folder, TemporaryPrefix(parts.name) + "XXXXXX");
    FileDescriptor file(mkostemp(temporary.data(), O_CLOEXEC));
    if (file.get() < 0) return false;
    const bool filled = FillTemporary(file.get(), content, keeping);
    if (!file.Close() || !filled || rename(temporary.c_str(), path.c_str()) != 0) {
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace

std::string_view ToText(TemporaryKind kind) {
    switch (kind) {
        case TemporaryKind::kUnnamedWherePossible:
            return "unnamed where possible";
        case TemporaryKind::kNamed:
            return "named";
    }
    return "unknown";
}

void RemoveOrphanedTemporaries(const std::string& path) {
    const FolderAndName parts = SplitPath(path);
    RemoveOrphanedTemporariesIn(parts.folder, parts.name);
}

bool IsReplacementTemporary(std::string_view name, std::string_view file_name) {
    return OwnerOfTemporary(name, file_name).has_value();
}

bool ReplaceFileContent(const std::string& path, std::string_view content,
                        const FileKeeping& keeping, TemporaryKind kind) {
    const FolderAndName parts = SplitPath(path);
    std::optional<bool> replaced;
    if (kind == TemporaryKind::kUnnamedWherePossible) {
        replaced = ReplaceThroughUnnamed(path, parts, content, keeping);
    }
    if (!replaced) replaced = ReplaceThroughNamed(path, parts, content, keeping);
    if (*replaced) SyncFolder(parts.folder);
    return *replaced;
}

}  // namespace vellumark
