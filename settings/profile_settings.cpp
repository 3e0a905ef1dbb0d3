// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/profile_settings.h"

#include <optional>

#include "core/integer_text.h"

namespace vellumark {
namespace {

// Hand-edited files often say "0x20" where the number rule expects "$20".
std::optional<std::int32_t> ParseStoredInteger(std::string text) {
    // "0x20" becomes "$20". A bare "0x", or a prefix after a sign or blank, is passed on
    // unchanged.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.replace(0, 2, "$");
    }
    return ParseIntegerText(text);
}

std::string IntegerText(std::int32_t value) {
    return std::to_string(value);
}

// StoredBool reads these back as numbers, so the two must stay in step.
std::string BoolText(bool value) {
    return value ? "1" : "0";
}

}  // namespace

std::int32_t StoredInteger(const std::optional<std::string>& stored, std::int32_t fallback) {
    if (!stored) return fallback;
    // A missing key and a text that is no number end in the same fallback; the caller cannot tell
    // them apart.
    return ParseStoredInteger(*stored).value_or(fallback);
}

bool StoredBool(const std::optional<std::string>& stored, bool fallback) {
    if (!stored) return fallback;
    const auto number = ParseStoredInteger(*stored);
    return number ? *number != 0 : fallback;
}

std::string ProfileSnapshot::ReadString(std::string_view key, std::string_view fallback) const {
    // Find ignores the case of ASCII letters, and of several lines with the same key the snapshot
    // holds the first.
    return values_.Find(key).value_or(std::string(fallback));
}

std::int32_t ProfileSnapshot::ReadInteger(std::string_view key, std::int32_t fallback) const {
    return StoredInteger(values_.Find(key), fallback);
}

bool ProfileSnapshot::ReadBool(std::string_view key, bool fallback) const {
    return StoredBool(values_.Find(key), fallback);
}

std::optional<std::int32_t> ProfileSnapshot::FindInteger(std::string_view key) const {
    const std::optional<std::string> stored = values_.Find(key);
    if (!stored) return std::nullopt;
    return ParseStoredInteger(*stored);
}

void ProfileChanges::SetString(std::string_view key, std::string_view text) {
    // Setting a key twice adds a second pair; the last value wins when the file is written. The
    // texts are copied, so the caller's may go away.
    values_.emplace_back(key, text);
}

void ProfileChanges::SetInteger(std::string_view key, std::int32_t value) {
    values_.emplace_back(key, IntegerText(value));
}

void ProfileChanges::SetBool(std::string_view key, bool value) {
    values_.emplace_back(key, BoolText(value));
}

std::vector<profile::Entry> ProfileChanges::Entries() const {
    std::vector<profile::Entry> entries;
    entries.reserve(values_.size());
    // The loop must bind by reference: the entries are views, and with a copy they would point
    // into a pair that ends with its pass.
    for (const auto& [key, value] : values_)
        entries.push_back({key, value});
    return entries;
}

std::string ProfileSettings::ReadString(std::string_view key, std::string_view fallback) const {
    // An empty path is the state before SetPath, so the file is not touched.
    if (path().empty()) return std::string(fallback);
    return file_.Read(section_, key).value_or(std::string(fallback));
}

std::int32_t ProfileSettings::ReadInteger(std::string_view key, std::int32_t fallback) const {
    if (path().empty()) return fallback;
    return StoredInteger(file_.Read(section_, key), fallback);
}

bool ProfileSettings::ReadBool(std::string_view key, bool fallback) const {
    if (path().empty()) return fallback;
    return StoredBool(file_.Read(section_, key), fallback);
}

ProfileSnapshot ProfileSettings::ReadAll() const {
    // With no values in it, the snapshot answers its reads with their fallbacks.
    if (path().empty()) return ProfileSnapshot(profile::SectionValues{});
    return ProfileSnapshot(file_.ReadSection(section_));
}

ProfileWriteResult ProfileSettings::WriteString(std::string_view key, std::string_view text) const {
    // Having no path counts as success, so callers see no error although nothing is stored.
    if (path().empty()) return ProfileWriteResult::kWritten;
    return file_.Write(section_, key, text);
}

ProfileWriteResult ProfileSettings::WriteInteger(std::string_view key, std::int32_t value) const {
    // WriteString holds the check for an empty path, so none is needed here.
    return WriteString(key, IntegerText(value));
}

ProfileWriteResult ProfileSettings::WriteBool(std::string_view key, bool value) const {
    return WriteString(key, BoolText(value));
}

ProfileBatchResult ProfileSettings::Write(const ProfileChanges& changes) const {
    // The default result is kWritten with no unstored keys.
    if (path().empty()) return {};
    // The temporary vector lives until the call returns, which keeps the span over it valid.
    return file_.Write(section_, changes.Entries());
}

}  // namespace vellumark
