// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "settings/profile_file_io.h"
#include "settings/profile_text.h"

namespace vellumark {

enum class ProfileWriteResult {
    kWritten,
    // A value holds a line break, which would end its line and start a line of its own (a key
    // of a section's choosing): that key is not written and keeps its stored value.
    kValueHasLineBreak,
    kReadOnlyFile,     // the file exists and has no write permission
    kCannotReadFile,   // the file exists but its content cannot be read, so it cannot be kept
    kCannotWriteFile,  // the new content could not be written (no access to the folder, disk full)
};

std::string_view ToText(ProfileWriteResult result);

// What a write of several keys did.
struct ProfileBatchResult {
    // kWritten; kValueHasLineBreak when every key was written but those in `unstored_keys`; any
    // other result when the file was left as it was.
    ProfileWriteResult result = ProfileWriteResult::kWritten;
    // The keys whose values hold a line break, in the order given.
    std::vector<std::string> unstored_keys;
};

// A profile (ini) file on disk. Nothing is cached: every call reads the file anew. Writes
// replace the file in one step (see ReplaceFileContent), so the file always holds either the
// old or the new content, and leave it untouched when nothing changes. A symbolic link is
// written through: its target is replaced, keeping its owner and permissions.
class ProfileFile {
public:
    explicit ProfileFile(std::string path,
                         TemporaryKind temporary = TemporaryKind::kUnnamedWherePossible)
        : path_(std::move(path)), temporary_(temporary) {}

    const std::string& path() const { return path_; }

    // Whether the file exists as a regular file whose content can be read.
    bool CanRead() const;

    // The key's value; nothing when the file, the section or the key is missing, or when the
    // file cannot be read.
    std::optional<std::string> Read(std::string_view section, std::string_view key) const;

    // Every key of the section from one reading of the file; empty when the file or the
    // section is missing or the file cannot be read.
    profile::SectionValues ReadSection(std::string_view section) const;

    // Sets the key's value, keeping everything else in the file as it was. A value with a line
    // break is refused (ValueHasLineBreak) and the file is left as it was.
    ProfileWriteResult Write(std::string_view section, std::string_view key,
                             std::string_view value) const;

    // Sets every key in one replacement of the file, each as Write would (a key given twice
    // gets its last value).
    ProfileBatchResult Write(std::string_view section,
                             std::span<const profile::Entry> entries) const;

    // Makes the section's keys exactly these, in one replacement of the file (see
    // profile::WithOnlyValues): for a section the program keeps whole.
    ProfileBatchResult WriteSection(std::string_view section,
                                    std::span<const profile::Entry> entries) const;

private:
    using Rewrite = std::string (*)(std::string_view text, std::string_view section,
                                    std::span<const profile::Entry> entries);
    ProfileBatchResult Rewritten(std::string_view section, std::span<const profile::Entry> entries,
                                 Rewrite rewrite) const;

    std::string path_;
    TemporaryKind temporary_;
};

}  // namespace vellumark
