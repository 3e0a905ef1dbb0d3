#pragma once

#include <string>
#include <string_view>

namespace vellumark {

// Escapers for the places where a file name or a typed text lands in the snippet. Letters,
// digits, space, "-", "_", ".", "/" and ":" pass through all of them unchanged.
// The Append forms add to `out`, so that the generator builds each line without temporaries.

// Body of a single-quoted JavaScript string: "\" "'" and "<" escaped (no "</script" can end
// the block), control bytes as "\n", "\r" or "\xHH".
void AppendJsStringEscaped(std::string& out, std::string_view text);

// Body of a double-quoted HTML attribute: "&" '"' "<" ">" and control bytes as character
// references.
void AppendHtmlAttributeEscaped(std::string& out, std::string_view text);

// A file name inside a URL path: "%" "#" "?" and control bytes percent-encoded; everything
// else, space and non-ASCII bytes included, unchanged.
void AppendUrlFileNameEncoded(std::string& out, std::string_view name);

// Text inside a PHP heredoc: "\" and "$" escaped, so that PHP prints it as it stands.
void AppendPhpHeredocEscaped(std::string& out, std::string_view text);

std::string EscapeJsString(std::string_view text);
std::string EscapeHtmlAttribute(std::string_view text);
std::string EncodeUrlFileName(std::string_view name);
std::string EscapePhpHeredoc(std::string_view text);

}  // namespace vellumark
