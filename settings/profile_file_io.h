// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Reading and replacing whole files, for the settings file.

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vellumark {

// The most a settings file may hold. Ours holds a few kilobytes, and other programs' sections
// may share it; beyond this it is not a settings file we could have written, and reading it
// would only cost memory and time.
inline constexpr std::uint64_t kMaxSettingsFileBytes = std::uint64_t{64} * 1024 * 1024;

// The whole content of the settings file at `path`; nothing when it is missing, not a regular
// file (a FIFO or a device could block or never end), larger than kMaxSettingsFileBytes or
// cannot be read.
std::optional<std::string> ReadSettingsFile(const std::string& path);

// Who owns a file and its permission bits, to be kept when its content is replaced.
struct FileKeeping {
    mode_t mode = 0;
    // The owner and group to keep; nothing for a new file (it gets the writer's).
    std::optional<uid_t> owner;
    std::optional<gid_t> group;
};

enum class TemporaryKind {
    // A file without a name until its content is complete (O_TMPFILE), so that a process
    // killed while writing leaves nothing behind; a named one where the file system has none.
    kUnnamedWherePossible,
    // Always a named temporary file (what file systems without O_TMPFILE get).
    kNamed,
};

std::string_view ToText(TemporaryKind kind);

// Replaces the content of the file at `path` in one step: the new content is written and
// synced to a temporary file in the same folder, which is then renamed over `path`. Readers
// see the old content whole or the new content whole, also when the process is killed at any
// moment. Returns false, leaving `path` as it was, on any failure.
bool ReplaceFileContent(const std::string& path, std::string_view content,
                        const FileKeeping& keeping,
                        TemporaryKind kind = TemporaryKind::kUnnamedWherePossible);

// Removes the temporary files for `path` left by writers that no longer run. A named
// temporary file carries the writing process's id in its name: a process killed between
// naming it and renaming it (a moment with an unnamed file, the whole write without one)
// leaves it behind.
void RemoveOrphanedTemporaries(const std::string& path);

// Whether `name` (without folder) is a temporary file made while replacing `file_name`.
bool IsReplacementTemporary(std::string_view name, std::string_view file_name);

}  // namespace vellumark
