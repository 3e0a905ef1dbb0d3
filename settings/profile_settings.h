// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/profile_file.h"

namespace vellumark {

// The program's encodings of stored texts, shared by the readers below.
// The stored number ("0x" read as "$"), or `fallback` when missing or not a number.
std::int32_t StoredInteger(const std::optional<std::string>& stored, std::int32_t fallback);
// True for any stored number but 0; `fallback` when missing or not a number.
bool StoredBool(const std::optional<std::string>& stored, bool fallback);

// One section as it stood when it was read: the reads of ProfileSettings answered from a
// single reading of the file.
class ProfileSnapshot {
public:
    explicit ProfileSnapshot(profile::SectionValues values) : values_(std::move(values)) {}

    std::string ReadString(std::string_view key, std::string_view fallback) const;
    std::int32_t ReadInteger(std::string_view key, std::int32_t fallback) const;
    bool ReadBool(std::string_view key, bool fallback) const;
    // The stored number, or nothing when the key is missing or does not hold a number.
    std::optional<std::int32_t> FindInteger(std::string_view key) const;

private:
    profile::SectionValues values_;
};

// Keys to be written together, in the program's encodings, in the order they are set.
class ProfileChanges {
public:
    void SetString(std::string_view key, std::string_view text);
    void SetInteger(std::string_view key, std::int32_t value);
    void SetBool(std::string_view key, bool value);

    // Views into this object: valid while it lives and is not changed.
    std::vector<profile::Entry> Entries() const;

private:
    std::vector<std::pair<std::string, std::string>> values_;
};

// One section of a profile file, read and written with the program's own encodings: integers
// in decimal, booleans as "1" and "0", texts as they stand. While no path is set, reads give
// their defaults and writes do nothing.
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

    // Every key from one reading of the file, for reading many keys at once (each call above
    // reads the whole file).
    ProfileSnapshot ReadAll() const;

    ProfileWriteResult WriteString(std::string_view key, std::string_view text) const;
    ProfileWriteResult WriteInteger(std::string_view key, std::int32_t value) const;
    ProfileWriteResult WriteBool(std::string_view key, bool value) const;

    // Every change in one replacement of the file: a save that is killed half-way leaves the
    // old settings whole. Values with a line break are not written (see ProfileBatchResult).
    ProfileBatchResult Write(const ProfileChanges& changes) const;

private:
    std::string section_;
    ProfileFile file_{""};
};

}  // namespace vellumark
