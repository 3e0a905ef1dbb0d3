#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vellumark {

enum class ProfileWriteResult {
    kWritten,
    kReadOnlyFile,     // the file exists and has no write permission
    kCannotReadFile,   // the file exists but its content cannot be read, so it cannot be kept
    kCannotWriteFile,  // the new content could not be written (no access to the folder, disk full)
};

std::string_view ToText(ProfileWriteResult result);

// A profile (ini) file on disk, read and written one key at a time. Nothing is cached: every
// call reads the file anew. Writes replace the file in one step (a temporary file in the same
// folder renamed over it), so the file always holds either the old or the new content.
class ProfileFile {
public:
    explicit ProfileFile(std::string path) : path_(std::move(path)) {}

    const std::string& path() const { return path_; }

    // Whether the file exists as a regular file whose content can be read.
    bool CanRead() const;

    // The key's value; nothing when the file, the section or the key is missing, or when the
    // file cannot be read.
    std::optional<std::string> Read(std::string_view section, std::string_view key) const;

    // Sets the key's value, keeping everything else in the file as it was.
    ProfileWriteResult Write(std::string_view section, std::string_view key,
                             std::string_view value) const;

private:
    std::string path_;
};

}  // namespace vellumark
