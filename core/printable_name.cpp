// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/printable_name.h"

namespace vellumark {
namespace {

bool IsControlByte(unsigned char byte) {
    return byte < 0x20 || byte == 0x7F;
}

// UTF-8 writes U+0080-U+009F as 0xC2 followed by 0x80-0x9F; terminals take some of them (CSI,
// U+009B) as the start of an escape sequence.
bool IsC1Control(std::string_view text, std::size_t at) {
    return static_cast<unsigned char>(text[at]) == 0xC2 && at + 1 < text.size() &&
           static_cast<unsigned char>(text[at + 1]) >= 0x80 &&
           static_cast<unsigned char>(text[at + 1]) <= 0x9F;
}

void AppendEscaped(std::string& out, unsigned char byte) {
    constexpr std::string_view kHexDigits = "0123456789ABCDEF";
    out.append("\\x");
    out.push_back(kHexDigits[byte >> 4]);
    out.push_back(kHexDigits[byte & 0x0F]);
}

}  // namespace

std::string PrintableName(std::string_view name) {
    std::string shown;
    shown.reserve(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto byte = static_cast<unsigned char>(name[i]);
        if (byte == '\\') {
            shown.append("\\\\");
        } else if (IsControlByte(byte)) {
            AppendEscaped(shown, byte);
        } else if (IsC1Control(name, i)) {
            AppendEscaped(shown, byte);
            AppendEscaped(shown, static_cast<unsigned char>(name[++i]));
        } else {
            shown.push_back(name[i]);
        }
    }
    return shown;
}

}  // namespace vellumark
