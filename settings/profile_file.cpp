// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/profile_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace vellumark {
namespace {

// Reads keys from an ini file and replaces the file when an edit changes its text. Reads load the
// whole file and hand its text to the profile functions. Writes come together in Rewritten, which
// takes the text edit as a function pointer: it follows symbolic links, clears left-over
// temporaries, loads the old text, applies the edit and calls ReplaceFileContent if the result
// differs. Its checks come before the replacement, so an early return leaves the file as it was.
mode_t NewFileMode() {
    // umask can be read only by setting it, so the old mask is put back at once. With a mask of
    // 022 the result is 0644.
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// A file without any write permission counts as read-only even for root, who could write it.
bool IsReadOnly(const std::string& path, const struct stat& status) {
    // With mode 0444 the bits alone decide; with 0644 and another user's file, access does.
    return (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || access(path.c_str(), W_OK) != 0;
}

// The file that a write replaces: `path` itself, or where its chain of symbolic links ends
// (which need not exist yet). Nothing for a loop of links.
std::optional<std::string> WriteTarget(std::string path) {
    // Each pass resolves one link, so a chain of up to 39 links is followed; a longer one counts
    // as a loop.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat status {};
        if (lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return path;
        // The spare bytes allow for a link that changed since lstat. readlink cuts a long target
        // without an error, so a completely filled buffer is treated as a failure.
        std::string target(static_cast<std::size_t>(status.st_size) + 256, '\0');
        const ssize_t length = readlink(path.c_str(), target.data(), target.size());
        if (length < 0 || static_cast<std::size_t>(length) == target.size()) return std::nullopt;
        target.resize(static_cast<std::size_t>(length));
        if (target.empty() || target.front() != '/') {
            // Relative to the folder that holds the link.
            const std::size_t slash = path.rfind('/');
            // A link /a/b/x.ini to c.ini gives /a/b/c.ini. A path without a slash leaves the
            // target relative to the working folder.
            if (slash != std::string::npos) target.insert(0, path.substr(0, slash + 1));
        }
        path = std::move(target);
    }
    return std::nullopt;
}

}  // namespace

std::string_view ToText(ProfileWriteResult result) {
    switch (result) {
        case ProfileWriteResult::kWritten:
            return "written";
        case ProfileWriteResult::kValueHasLineBreak:
            return "a value holds a line break";
        case ProfileWriteResult::kReadOnlyFile:
            return "the file is read-only";
        case ProfileWriteResult::kCannotReadFile:
            return "the file cannot be read";
        case ProfileWriteResult::kCannotWriteFile:
            return "the file cannot be written";
    }
    return "unknown";
}

bool ProfileFile::CanRead() const {
    return ReadSettingsFile(path_).has_value();
}

std::optional<std::string> ProfileFile::Read(std::string_view section, std::string_view key) const {
    const auto content = ReadSettingsFile(path_);
    if (!content) return std::nullopt;
    return profile::FindValue(*content, section, key);
}

profile::SectionValues ProfileFile::ReadSection(std::string_view section) const {
    const auto content = ReadSettingsFile(path_);
    // An unreadable file is read as empty text, which has no sections.
    return profile::ReadSection(content ? std::string_view(*content) : std::string_view(), section);
}

ProfileWriteResult ProfileFile::Write(std::string_view section, std::string_view key,
                                      std::string_view value) const {
    const profile::Entry entry{key, value};
    const ProfileBatchResult batch = Write(section, std::span<const profile::Entry>(&entry, 1));
    return batch.result;
}

ProfileBatchResult ProfileFile::Write(std::string_view section,
                                      std::span<const profile::Entry> entries) const {
    return Rewritten(section, entries, &profile::WithValues);
}

ProfileBatchResult ProfileFile::WriteSection(std::string_view section,
                                             std::span<const profile::Entry> entries) const {
    return Rewritten(section, entries, &profile::WithOnlyValues);
}

ProfileBatchResult ProfileFile::Rewritten(std::string_view section,
                                          std::span<const profile::Entry> entries,
                                          Rewrite rewrite) const {
    ProfileBatchResult batch;
    // The keys are collected before any check, so they are reported even when the file turns out
    // not to be writable.
    for (const profile::Entry& entry : entries) {
        if (!profile::IsStorableValue(entry.value)) batch.unstored_keys.emplace_back(entry.key);
    }
    const auto finish = [&batch](ProfileWriteResult result) {
        batch.result = result;
        return batch;
    };

    // Renaming over a link would replace the link itself, so the work below is done on its target.
    const auto target = WriteTarget(path_);
    if (!target) return finish(ProfileWriteResult::kCannotWriteFile);
    // Whatever a save killed half-way left, also when this one has nothing to change.
    RemoveOrphanedTemporaries(*target);
    std::string old_content;
    FileKeeping keeping{.mode = NewFileMode(), .owner = std::nullopt, .group = std::nullopt};
    struct stat status {};
    if (stat(target->c_str(), &status) == 0) {
        if (!S_ISREG(status.st_mode)) return finish(ProfileWriteResult::kCannotWriteFile);
        // A rename needs write access to the folder, not to the file, so without this check a
        // read-only file would be replaced.
        if (IsReadOnly(*target, status)) return finish(ProfileWriteResult::kReadOnlyFile);
        auto content = ReadSettingsFile(*target);
        // Going on with empty text here would wipe the file's other sections.
        if (!content) return finish(ProfileWriteResult::kCannotReadFile);
        old_content = std::move(*content);
        // The mask drops the file type: 0100644 becomes 0644.
        keeping = {.mode = status.st_mode & 07777, .owner = status.st_uid, .group = status.st_gid};
    } else if (errno != ENOENT) {
        // ENOENT is no error: the file is created from empty text with the defaults above.
        return finish(ProfileWriteResult::kCannotWriteFile);
    }

    // The edit itself skips values with a line break, so the storable ones are still written.
    const std::string new_content = rewrite(old_content, section, entries);
    const ProfileWriteResult written = batch.unstored_keys.empty()
                                           ? ProfileWriteResult::kWritten
                                           : ProfileWriteResult::kValueHasLineBreak;
    // Nothing to change: spare the disk (a run that changed nothing writes nothing).
    if (new_content == old_content) return finish(written);
    if (!ReplaceFileContent(*target, new_content, keeping, temporary_)) {
        return finish(ProfileWriteResult::kCannotWriteFile);
    }
    return finish(written);
}

}  // namespace vellumark
