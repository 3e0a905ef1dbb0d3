// SPDX-License-Identifier: GPL-3.0-or-later
// The trusted publisher keys of this build, from its build settings.

#include <algorithm>
#include <string_view>

#include "core/build_settings.h"
#include "update/signature/installer_signature.h"

namespace vellumark::update {

// Supplies the publisher keys from the build settings as separate texts. Splitting only cuts the
// list; it does not check that a piece is a key.
std::vector<std::string> BuiltInTrustedKeys() {
    return SplitTrustedKeys(build::kTrustedPublisherKeys);
}

std::vector<std::string> SplitTrustedKeys(std::string_view list) {
    constexpr std::string_view kSeparators = " \t\r\n,;";
    std::vector<std::string> keys;
    while (true) {
        const std::size_t start = list.find_first_not_of(kSeparators);
        if (start == std::string_view::npos) break;
        list.remove_prefix(start);
        // The last key may have no separator after it; npos is then cut down to the remaining
        // length, so remove_prefix stays within the list.
        const std::size_t end = std::min(list.find_first_of(kSeparators), list.size());
        keys.emplace_back(list.substr(0, end));
        list.remove_prefix(end);
    }
    return keys;
}

}  // namespace vellumark::update
