#include "snippet/web_escaping.h"

namespace vellumark {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

bool IsControlByte(unsigned char c) {
    return c < 0x20 || c == 0x7F;
}

std::string HexByte(std::string_view prefix, unsigned char c, std::string_view suffix = "") {
    std::string text(prefix);
    text.push_back(kHexDigits[c >> 4]);
    text.push_back(kHexDigits[c & 0x0F]);
    text.append(suffix);
    return text;
}

std::string Unchanged(unsigned char c) {
    return std::string(1, static_cast<char>(c));
}

std::string JsStringRule(unsigned char c) {
    switch (c) {
        case '\\':
            return "\\\\";
        case '\'':
            return "\\'";
        case '<':
            return "\\x3C";
        case '\n':
            return "\\n";
        case '\r':
            return "\\r";
        default:
            return IsControlByte(c) ? HexByte("\\x", c) : Unchanged(c);
    }
}

std::string HtmlAttributeRule(unsigned char c) {
    switch (c) {
        case '&':
            return "&amp;";
        case '"':
            return "&quot;";
        case '<':
            return "&lt;";
        case '>':
            return "&gt;";
        // Keeps every snippet line a single line, whatever an alias holds.
        default:
            return IsControlByte(c) ? HexByte("&#x", c, ";") : Unchanged(c);
    }
}

std::string UrlFileNameRule(unsigned char c) {
    const bool encoded = c == '%' || c == '#' || c == '?' || IsControlByte(c);
    return encoded ? HexByte("%", c) : Unchanged(c);
}

std::string PhpHeredocRule(unsigned char c) {
    return (c == '\\' || c == '$') ? std::string{'\\', static_cast<char>(c)} : Unchanged(c);
}

}  // namespace

const ByteEscaper& JsStringEscaper() {
    static const ByteEscaper escaper(JsStringRule);
    return escaper;
}

const ByteEscaper& HtmlAttributeEscaper() {
    static const ByteEscaper escaper(HtmlAttributeRule);
    return escaper;
}

const ByteEscaper& UrlFileNameEncoder() {
    static const ByteEscaper escaper(UrlFileNameRule);
    return escaper;
}

const ByteEscaper& PhpHeredocEscaper() {
    static const ByteEscaper escaper(PhpHeredocRule);
    return escaper;
}

}  // namespace vellumark
