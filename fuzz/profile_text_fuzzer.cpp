// SPDX-License-Identifier: GPL-3.0-or-later
// The settings file's reader and writer fed arbitrary file contents, names and values. Besides
// not crashing, a write must read back as written and leave every other key as it was, a
// batch write must equal its writes one after the other, no value may add a line, and reading
// the whole section must answer as reading one key.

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
    const std::string other_value = input.ConsumeRandomLengthString(64);
    const std::string text = input.ConsumeRemainingBytesAsString();

    using vellumark::profile::Entry;
    using vellumark::profile::FindValue;
    using vellumark::profile::ReadSection;
    using vellumark::profile::WithValue;
    using vellumark::profile::WithValues;
    const auto other_before = FindValue(text, section, other_key);
    const std::string written = WithValue(text, section, key, value);
    Check(ReadSection(text, section).Find(other_key) == other_before);

    const bool storable = value.find_first_of("\r\n") == std::string::npos;
    if (!storable) Check(written == text);
    if (IsPlainName(section) && IsPlainName(key) && storable) {
        Check(FindValue(written, section, key) == value);
        if (IsPlainName(other_key) && !SameName(key, other_key)) {
            Check(FindValue(written, section, other_key) == other_before);
        }
    }

    // Names the program would never write can make a key unfindable, and its second write
    // then adds a line where the batch writes one.
    if (IsPlainName(section) && IsPlainName(key) && IsPlainName(other_key)) {
        const Entry batch[] = {{key, value}, {other_key, other_value}};
        Check(WithValues(text, section, batch) ==
              WithValue(written, section, other_key, other_value));
    }
    return 0;
}
