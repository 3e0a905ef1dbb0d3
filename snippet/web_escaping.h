#pragma once

#include <string>
#include <string_view>

#include "snippet/byte_escaper.h"

namespace vellumark {

// Escapers for the places where a file name or a typed text lands in the snippet. Letters,
// digits, space, "-", "_", ".", "/" and ":" pass through all of them unchanged.

// Body of a single-quoted JavaScript string: "\" "'" and "<" escaped (no "</script" can end
// the block), control bytes as "\n", "\r" or "\xHH".
const ByteEscaper& JsStringEscaper();

// Body of a double-quoted HTML attribute: "&" '"' "<" ">" and control bytes as character
// references.
const ByteEscaper& HtmlAttributeEscaper();

// A file name inside a URL path: "%" "#" "?" and control bytes percent-encoded; everything
// else, space and non-ASCII bytes included, unchanged.
const ByteEscaper& UrlFileNameEncoder();

// Text inside a PHP heredoc: "\" and "$" escaped, so that PHP prints it as it stands.
const ByteEscaper& PhpHeredocEscaper();

inline std::string EscapeJsString(std::string_view text) {
    return JsStringEscaper().Escape(text);
}
inline std::string EscapeHtmlAttribute(std::string_view text) {
    return HtmlAttributeEscaper().Escape(text);
}
inline std::string EncodeUrlFileName(std::string_view name) {
    return UrlFileNameEncoder().Escape(name);
}
inline std::string EscapePhpHeredoc(std::string_view text) {
    return PhpHeredocEscaper().Escape(text);
}

}  // namespace vellumark
