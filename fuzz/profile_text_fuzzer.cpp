// The settings file's reader and writer fed arbitrary file contents, names and values. Besides
// not crashing, a write must read back as written and leave every other key as it was.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "settings/profile_text.h"

namespace {

// Names the program itself would write: no line breaks, no "=" or "]", no blanks at the ends,
// not starting like a comment or a section.
bool IsPlainName(std::string_view name) {
    if (name.empty() || name.front() == ';' || name.front() == '[') return false;
    if (name.front() == ' ' || name.front() == '\t' || name.back() == ' ' || name.back() == '\t') {
        return false;
    }
    return name.find_first_of("\r\n=]") == std::string_view::npos;
}

char Fold(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (Fold(a[i]) != Fold(b[i])) return false;
    }
    return true;
}

void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string section = input.ConsumeRandomLengthString(16);
    const std::string key = input.ConsumeRandomLengthString(16);
    const std::string other_key = input.ConsumeRandomLengthString(16);
    const std::string value = input.ConsumeRandomLengthString(64);
    const std::string text = input.ConsumeRemainingBytesAsString();

    using vellumark::profile::FindValue;
    using vellumark::profile::WithValue;
    const auto other_before = FindValue(text, section, other_key);
    const std::string written = WithValue(text, section, key, value);

    if (IsPlainName(section) && IsPlainName(key) &&
        value.find_first_of("\r\n") == std::string::npos) {
        Check(FindValue(written, section, key) == value);
        if (IsPlainName(other_key) && !SameName(key, other_key)) {
            Check(FindValue(written, section, other_key) == other_before);
        }
    }
    return 0;
}
