#include "settings/profile_settings.h"

#include <optional>

#include "core/integer_text.h"

namespace vellumark {
namespace {

// Hand-edited files often say "0x20" where the number rule expects "$20".
std::optional<std::int32_t> ParseStoredInteger(std::string text) {
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.replace(0, 2, "$");
    }
    return ParseIntegerText(text);
}

}  // namespace

std::string ProfileSettings::ReadString(std::string_view key, std::string_view fallback) const {
    if (path().empty()) return std::string(fallback);
    return file_.Read(section_, key).value_or(std::string(fallback));
}

std::int32_t ProfileSettings::ReadInteger(std::string_view key, std::int32_t fallback) const {
    if (path().empty()) return fallback;
    const auto text = file_.Read(section_, key);
    if (!text) return fallback;
    return ParseStoredInteger(*text).value_or(fallback);
}

bool ProfileSettings::ReadBool(std::string_view key, bool fallback) const {
    if (path().empty()) return fallback;
    const auto text = file_.Read(section_, key);
    if (!text) return fallback;
    const auto number = ParseStoredInteger(*text);
    return number ? *number != 0 : fallback;
}

ProfileWriteResult ProfileSettings::WriteString(std::string_view key, std::string_view text) const {
    if (path().empty()) return ProfileWriteResult::kWritten;
    return file_.Write(section_, key, text);
}

ProfileWriteResult ProfileSettings::WriteInteger(std::string_view key, std::int32_t value) const {
    return WriteString(key, std::to_string(value));
}

ProfileWriteResult ProfileSettings::WriteBool(std::string_view key, bool value) const {
    return WriteString(key, value ? "1" : "0");
}

}  // namespace vellumark
