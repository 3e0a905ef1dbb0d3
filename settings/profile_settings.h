#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "settings/profile_file.h"

namespace vellumark {

// One section of a profile file, read and written a key at a time with the program's own
// encodings: integers in decimal, booleans as "1" and "0", texts as they stand. While no path
// is set, reads give their defaults and writes do nothing.
class ProfileSettings {
public:
    explicit ProfileSettings(std::string section) : section_(std::move(section)) {}

    void SetPath(std::string path) { file_ = ProfileFile(std::move(path)); }
    const std::string& path() const { return file_.path(); }
    const std::string& section() const { return section_; }

    // The stored text, or `fallback` when the key is missing (an empty value is a value).
    std::string ReadString(std::string_view key, std::string_view fallback) const;
    // The stored number ("0x" read as "$"), or `fallback` when missing or not a number.
    std::int32_t ReadInteger(std::string_view key, std::int32_t fallback) const;
    // True for any stored number but 0; `fallback` when missing or not a number.
    bool ReadBool(std::string_view key, bool fallback) const;

    ProfileWriteResult WriteString(std::string_view key, std::string_view text) const;
    ProfileWriteResult WriteInteger(std::string_view key, std::int32_t value) const;
    ProfileWriteResult WriteBool(std::string_view key, bool value) const;

private:
    std::string section_;
    ProfileFile file_{""};
};

}  // namespace vellumark
