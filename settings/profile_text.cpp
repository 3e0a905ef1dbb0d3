#include "settings/profile_text.h"

#include <algorithm>
#include <vector>

namespace vellumark::profile {
namespace {

constexpr std::string_view kDefaultLineEnd = "\r\n";

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

char FoldAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}

bool NamesMatch(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return FoldAscii(x) == FoldAscii(y);
           });
}

std::string_view Unquote(std::string_view value) {
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

struct Line {
    std::size_t begin = 0;      // offset of the line's first byte
    std::string_view content;   // without the line end
    std::string_view line_end;  // "\r\n", "\n", "\r" or empty for an unfinished last line

    std::size_t end() const { return begin + content.size() + line_end.size(); }
};

std::vector<Line> SplitLines(std::string_view text) {
    std::vector<Line> lines;
    std::size_t begin = 0;
    while (begin < text.size()) {
        const std::size_t stop = text.find_first_of("\r\n", begin);
        Line line;
        line.begin = begin;
        if (stop == std::string_view::npos) {
            line.content = text.substr(begin);
        } else {
            line.content = text.substr(begin, stop - begin);
            const bool crlf =
                text[stop] == '\r' && stop + 1 < text.size() && text[stop + 1] == '\n';
            line.line_end = text.substr(stop, crlf ? 2 : 1);
        }
        lines.push_back(line);
        begin = line.end();
    }
    return lines;
}

enum class LineKind { Blank, Comment, Section, Key, Other };

struct ParsedLine {
    LineKind kind = LineKind::Other;
    std::string_view name;   // section or key name
    std::string_view value;  // a key's value, blanks and quotes removed
};

ParsedLine Parse(std::string_view content) {
    const std::string_view trimmed = Trim(content);
    if (trimmed.empty()) return {LineKind::Blank, {}, {}};
    if (trimmed.front() == ';') return {LineKind::Comment, {}, {}};
    if (trimmed.front() == '[') {
        const std::string_view inside = trimmed.substr(1);
        return {LineKind::Section, Trim(inside.substr(0, inside.find(']'))), {}};
    }
    const std::size_t equals = trimmed.find('=');
    if (equals == std::string_view::npos) return {LineKind::Other, {}, {}};
    return {LineKind::Key, Trim(trimmed.substr(0, equals)),
            Unquote(Trim(trimmed.substr(equals + 1)))};
}

// Where a section stands among the lines: [header, end) with end one past its last line.
struct SectionSpan {
    std::size_t header = 0;
    std::size_t end = 0;
};

std::optional<SectionSpan> FindSection(const std::vector<Line>& lines, std::string_view section) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const ParsedLine parsed = Parse(lines[i].content);
        if (parsed.kind != LineKind::Section || !NamesMatch(parsed.name, section)) continue;
        std::size_t end = i + 1;
        while (end < lines.size() && Parse(lines[end].content).kind != LineKind::Section)
            ++end;
        return SectionSpan{i, end};
    }
    return std::nullopt;
}

std::optional<std::size_t> FindKey(const std::vector<Line>& lines, SectionSpan span,
                                   std::string_view key) {
    for (std::size_t i = span.header + 1; i < span.end; ++i) {
        const ParsedLine parsed = Parse(lines[i].content);
        if (parsed.kind == LineKind::Key && NamesMatch(parsed.name, key)) return i;
    }
    return std::nullopt;
}

std::string_view LineEndOf(const std::vector<Line>& lines) {
    for (const Line& line : lines) {
        if (!line.line_end.empty()) return line.line_end;
    }
    return kDefaultLineEnd;
}

std::string KeyLine(std::string_view key, std::string_view value) {
    const bool needs_quotes =
        !value.empty() && (IsBlank(value.front()) || IsBlank(value.back()) ||
                           (value.size() >= 2 && value.front() == '"' && value.back() == '"'));
    std::string line(key);
    line.push_back('=');
    if (needs_quotes) line.push_back('"');
    line.append(value);
    if (needs_quotes) line.push_back('"');
    return line;
}

}  // namespace

std::optional<std::string> FindValue(std::string_view text, std::string_view section,
                                     std::string_view key) {
    const std::vector<Line> lines = SplitLines(text);
    const auto span = FindSection(lines, section);
    if (!span) return std::nullopt;
    const auto index = FindKey(lines, *span, key);
    if (!index) return std::nullopt;
    return std::string(Parse(lines[*index].content).value);
}

std::string WithValue(std::string_view text, std::string_view section, std::string_view key,
                      std::string_view value) {
    const std::vector<Line> lines = SplitLines(text);
    const std::string_view line_end = LineEndOf(lines);
    std::string result;
    result.reserve(text.size() + section.size() + key.size() + value.size() + 8);

    const auto span = FindSection(lines, section);
    if (!span) {
        result.append(text);
        if (!result.empty() && lines.back().line_end.empty()) result.append(line_end);
        result.append("[").append(section).append("]").append(line_end);
        return result.append(KeyLine(key, value)).append(line_end);
    }

    if (const auto index = FindKey(lines, *span, key)) {
        // Replace the line in place, keeping the file's spelling of the key and its line end.
        const Line& line = lines[*index];
        result.append(text.substr(0, line.begin));
        result.append(KeyLine(Parse(line.content).name, value));
        result.append(text.substr(line.begin + line.content.size()));
        return result;
    }

    // A new key follows the section's last line that is not blank.
    std::size_t last = span->end - 1;
    while (last > span->header && Parse(lines[last].content).kind == LineKind::Blank)
        --last;
    const Line& after = lines[last];
    result.append(text.substr(0, after.end()));
    if (after.line_end.empty()) result.append(line_end);
    result.append(KeyLine(key, value));
    result.append(after.line_end.empty() ? line_end : after.line_end);
    result.append(text.substr(after.end()));
    return result;
}

}  // namespace vellumark::profile
