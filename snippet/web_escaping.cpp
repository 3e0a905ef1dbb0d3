#include "snippet/web_escaping.h"

namespace vellumark {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

bool IsControlByte(unsigned char c) {
    return c < 0x20 || c == 0x7F;
}

void AppendHexByte(std::string& out, std::string_view prefix, unsigned char c) {
    out.append(prefix);
    out.push_back(kHexDigits[c >> 4]);
    out.push_back(kHexDigits[c & 0x0F]);
}

template <typename EscapeByte>
std::string EscapeWith(std::string_view text, EscapeByte append_escaped) {
    std::string out;
    out.reserve(text.size());
    append_escaped(out, text);
    return out;
}

}  // namespace

void AppendJsStringEscaped(std::string& out, std::string_view text) {
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '\\':
                out.append("\\\\");
                break;
            case '\'':
                out.append("\\'");
                break;
            case '<':
                out.append("\\x3C");
                break;
            case '\n':
                out.append("\\n");
                break;
            case '\r':
                out.append("\\r");
                break;
            default:
                if (IsControlByte(c)) {
                    AppendHexByte(out, "\\x", c);
                } else {
                    out.push_back(ch);
                }
        }
    }
}

void AppendHtmlAttributeEscaped(std::string& out, std::string_view text) {
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        switch (ch) {
            case '&':
                out.append("&amp;");
                break;
            case '"':
                out.append("&quot;");
                break;
            case '<':
                out.append("&lt;");
                break;
            case '>':
                out.append("&gt;");
                break;
            default:
                if (IsControlByte(c)) {
                    // Keeps every snippet line a single line, whatever an alias holds.
                    AppendHexByte(out, "&#x", c);
                    out.push_back(';');
                } else {
                    out.push_back(ch);
                }
        }
    }
}

void AppendUrlFileNameEncoded(std::string& out, std::string_view name) {
    for (const char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if (ch == '%' || ch == '#' || ch == '?' || IsControlByte(c)) {
            AppendHexByte(out, "%", c);
        } else {
            out.push_back(ch);
        }
    }
}

void AppendPhpHeredocEscaped(std::string& out, std::string_view text) {
    for (const char ch : text) {
        if (ch == '\\' || ch == '$') out.push_back('\\');
        out.push_back(ch);
    }
}

std::string EscapeJsString(std::string_view text) {
    return EscapeWith(text, AppendJsStringEscaped);
}

std::string EscapeHtmlAttribute(std::string_view text) {
    return EscapeWith(text, AppendHtmlAttributeEscaped);
}

std::string EncodeUrlFileName(std::string_view name) {
    return EscapeWith(name, AppendUrlFileNameEncoded);
}

std::string EscapePhpHeredoc(std::string_view text) {
    return EscapeWith(text, AppendPhpHeredocEscaped);
}

}  // namespace vellumark
