// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "snippet/byte_escaper.h"

namespace vellumark {

// Escapers for the places where a file name or a typed text lands in the snippet. Letters,
// digits, space, "-", "_" and "." pass through all of them unchanged.

// Body of a single-quoted JavaScript string: "\" "'" and "<" escaped (no "</script" can end
// the block), control bytes as "\n", "\r" or "\xHH".
const ByteEscaper& JsStringEscaper();

// Body of a double-quoted HTML attribute: "&" '"' "<" ">" and control bytes as character
// references.
const ByteEscaper& HtmlAttributeEscaper();

// A file name inside a URL path, byte by byte: "%" "#" "?" ":" "\" and control bytes
// percent-encoded; everything else, space and bytes from 128 up included, unchanged. A ":"
// would turn a name such as "javascript:x.jpg" into a scheme, and browsers read "\" as "/".
// Whether a byte from 128 up is part of valid UTF-8 is left to AppendUrlFileName.
const ByteEscaper& UrlFileNameEncoder();

// Appends `name` as it lands in a URL: valid UTF-8 through `encoder` (UrlFileNameEncoder(), or
// it followed by the escaping of the place where the URL lands), and every byte that is not
// part of valid UTF-8 as "%HH", which a browser would otherwise show as U+FFFD and the link
// would miss the file. "%HH" needs no further escaping in a JavaScript string, an HTML
// attribute or a PHP heredoc.
void AppendUrlFileName(std::string& out, std::string_view name, const ByteEscaper& encoder);

// How many bytes at the start of `text` are valid UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF).
std::size_t ValidUtf8Prefix(std::string_view text);

// Text inside a PHP heredoc: "\" and "$" escaped, so that PHP prints it as it stands.
const ByteEscaper& PhpHeredocEscaper();

inline std::string EscapeJsString(std::string_view text) {
    return JsStringEscaper().Escape(text);
}
inline std::string EscapeHtmlAttribute(std::string_view text) {
    return HtmlAttributeEscaper().Escape(text);
}
inline std::string EncodeUrlFileName(std::string_view name) {
    std::string out;
    AppendUrlFileName(out, name, UrlFileNameEncoder());
    return out;
}
inline std::string EscapePhpHeredoc(std::string_view text) {
    return PhpHeredocEscaper().Escape(text);
}

}  // namespace vellumark
