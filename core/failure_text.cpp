// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/failure_text.h"

namespace vellumark {

// An empty message stays empty; the cast lets a message ending in a non-ASCII UTF-8 letter get its
// "." even where char is signed.
std::string FailureText(std::string_view message) {
    std::string text(message);
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text.push_back('.');
    return text;
}

}  // namespace vellumark
