// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/profile_text.h"

#include <algorithm>
#include <cstring>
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

std::string Folded(std::string_view name) {
    std::string folded(name);
    for (char& c : folded)
        c = FoldAscii(c);
    return folded;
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

// The lines of a text one by one. Large files are common enough (other programs' sections, a
// pasted log): each line end is found with memchr, and where the next CR and the next LF lie
// is remembered, so that a file with only one kind of line end is not searched again for the
// other kind at every line.
class LineScanner {
public:
    explicit LineScanner(std::string_view text) : text_(text) {}

    bool Next(Line& line) {
        if (next_ >= text_.size()) return false;
        const std::size_t stop = std::min(NextOf('\r', next_cr_), NextOf('\n', next_lf_));
        line.begin = next_;
        if (stop == std::string_view::npos) {
            line.content = text_.substr(next_);
            line.line_end = {};
        } else {
            line.content = text_.substr(next_, stop - next_);
            const bool crlf =
                text_[stop] == '\r' && stop + 1 < text_.size() && text_[stop + 1] == '\n';
            line.line_end = text_.substr(stop, crlf ? 2 : 1);
        }
        next_ = line.end();
        return true;
    }

private:
    // Where a line end byte was found last, or npos once none is left.
    struct Found {
        std::size_t at = 0;
        bool searched = false;
    };

    // Where the next `c` from the current line on is, or npos.
    std::size_t NextOf(char c, Found& found) {
        if (!found.searched || (found.at != std::string_view::npos && found.at < next_)) {
            const void* hit = std::memchr(text_.data() + next_, c, text_.size() - next_);
            found.at = hit == nullptr
                           ? std::string_view::npos
                           : static_cast<std::size_t>(static_cast<const char*>(hit) - text_.data());
            found.searched = true;
        }
        return found.at;
    }

    std::string_view text_;
    std::size_t next_ = 0;
    Found next_cr_;
    Found next_lf_;
};

// Some editors start a UTF-8 file with a byte order mark. It belongs to no line's text: the
// section or key of the first line is read without it, and the file keeps it when written.
constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

std::string_view TextOf(const Line& line) {
    std::string_view content = line.content;
    if (line.begin == 0 && content.starts_with(kUtf8ByteOrderMark))
        content.remove_prefix(kUtf8ByteOrderMark.size());
    return content;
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

// Goes through the lines of the first section named `section`, calling `on_key` with each
// key line's parsed form until it returns true. Returns whether the section exists.
template <typename OnKey>
bool ForEachKeyOfSection(std::string_view text, std::string_view section, OnKey on_key) {
    LineScanner scanner(text);
    Line line;
    bool inside = false;
    while (scanner.Next(line)) {
        const ParsedLine parsed = Parse(TextOf(line));
        if (parsed.kind == LineKind::Section) {
            if (inside) return true;
            inside = NamesMatch(parsed.name, section);
        } else if (inside && parsed.kind == LineKind::Key && on_key(parsed)) {
            return true;
        }
    }
    return inside;
}

// The first line end of the text, which new lines take over; CR LF in a text that has none.
std::string_view LineEndOf(std::string_view text) {
    LineScanner scanner(text);
    Line line;
    while (scanner.Next(line)) {
        if (!line.line_end.empty()) return line.line_end;
    }
    return kDefaultLineEnd;
}

void AppendKeyLine(std::string& out, std::string_view key, std::string_view value) {
    const bool needs_quotes =
        !value.empty() && (IsBlank(value.front()) || IsBlank(value.back()) ||
                           (value.size() >= 2 && value.front() == '"' && value.back() == '"'));
    out.append(key).push_back('=');
    if (needs_quotes) out.push_back('"');
    out.append(value);
    if (needs_quotes) out.push_back('"');
}

// The entries to write, each key once with its last value, in the order of first mention.
struct PendingKey {
    std::string_view key;
    std::string_view value;
    bool written = false;
};

class PendingKeys {
public:
    explicit PendingKeys(std::span<const Entry> entries) {
        for (const Entry& entry : entries) {
            if (!IsStorableValue(entry.value)) continue;
            const auto [at, added] = index_.try_emplace(Folded(entry.key), keys_.size());
            if (added) {
                keys_.push_back({entry.key, entry.value});
            } else {
                keys_[at->second].value = entry.value;
            }
        }
    }

    bool empty() const { return keys_.empty(); }
    bool AllWritten() const {
        return std::all_of(keys_.begin(), keys_.end(),
                           [](const PendingKey& key) { return key.written; });
    }
    std::size_t ValueBytes() const {
        std::size_t bytes = 0;
        for (const PendingKey& key : keys_)
            bytes += key.key.size() + key.value.size() + 8;
        return bytes;
    }

    // The key to write on the file's line for `name`, unless it was written already (only the
    // first line of a name counts).
    PendingKey* Take(std::string_view name) {
        if (index_.empty()) return nullptr;
        const auto at = index_.find(Folded(name));
        if (at == index_.end() || keys_[at->second].written) return nullptr;
        keys_[at->second].written = true;
        return &keys_[at->second];
    }

    // Appends the keys that had no line of their own, each followed by `line_end`.
    void AppendUnwritten(std::string& out, std::string_view line_end) const {
        for (const PendingKey& key : keys_) {
            if (key.written) continue;
            AppendKeyLine(out, key.key, key.value);
            out.append(line_end);
        }
    }

private:
    std::vector<PendingKey> keys_;
    std::unordered_map<std::string, std::size_t> index_;
};

}  // namespace

bool IsStorableValue(std::string_view value) {
    return value.find_first_of("\r\n") == std::string_view::npos;
}

std::optional<std::string> FindValue(std::string_view text, std::string_view section,
                                     std::string_view key) {
    std::optional<std::string> value;
    ForEachKeyOfSection(text, section, [&](const ParsedLine& parsed) {
        if (!NamesMatch(parsed.name, key)) return false;
        value = std::string(parsed.value);
        return true;
    });
    return value;
}

std::optional<std::string> SectionValues::Find(std::string_view key) const {
    const auto at = values_.find(Folded(key));
    if (at == values_.end()) return std::nullopt;
    return at->second;
}

SectionValues ReadSection(std::string_view text, std::string_view section) {
    SectionValues values;
    ForEachKeyOfSection(text, section, [&](const ParsedLine& parsed) {
        values.values_.try_emplace(Folded(parsed.name), parsed.value);
        return false;
    });
    return values;
}

std::string WithValue(std::string_view text, std::string_view section, std::string_view key,
                      std::string_view value) {
    const Entry entry{key, value};
    return WithValues(text, section, std::span<const Entry>(&entry, 1));
}

namespace {

// What becomes of the section's keys that are not among the entries.
enum class OtherKeys { kKept, kDropped };

std::string Rewritten(std::string_view text, std::string_view section,
                      std::span<const Entry> entries, OtherKeys others) {
    PendingKeys pending(entries);
    if (pending.empty() && others == OtherKeys::kKept) return std::string(text);
    const std::string_view line_end = LineEndOf(text);
    std::string result;
    result.reserve(text.size() + section.size() + pending.ValueBytes() + 8);

    LineScanner scanner(text);
    Line line;
    bool inside = false;
    bool found = false;
    // Where new keys go: after the section's last line that is not blank, and which line end
    // they take (that line's own, or the file's when it was the unfinished last line).
    std::size_t insert_at = 0;
    std::string_view insert_line_end;
    const auto insert_new_keys = [&] {
        if (pending.AllWritten()) return;
        std::string added;
        if (insert_line_end.empty()) added.append(line_end);
        pending.AppendUnwritten(added, insert_line_end.empty() ? line_end : insert_line_end);
        result.insert(insert_at, added);
    };

    while (scanner.Next(line)) {
        const ParsedLine parsed = Parse(TextOf(line));
        if (parsed.kind == LineKind::Section && !found && NamesMatch(parsed.name, section)) {
            inside = found = true;
        } else if (parsed.kind == LineKind::Section && inside) {
            insert_new_keys();
            // The rest of the text is beyond the section: copied as it stands.
            result.append(text.substr(line.begin));
            return result;
        } else if (inside && parsed.kind == LineKind::Key) {
            if (const PendingKey* key = pending.Take(parsed.name)) {
                // Replaced in place, keeping the file's spelling of the key and its line end.
                AppendKeyLine(result, parsed.name, key->value);
                result.append(line.line_end);
                insert_at = result.size();
                insert_line_end = line.line_end;
                continue;
            }
            if (others == OtherKeys::kDropped) continue;
        }
        result.append(text.substr(line.begin, line.end() - line.begin));
        if (inside && parsed.kind != LineKind::Blank) {
            insert_at = result.size();
            insert_line_end = line.line_end;
        }
    }

    if (inside) {
        insert_new_keys();
        return result;
    }
    // No such section: a new one at the end, unless it would hold nothing.
    if (pending.empty()) return result;
    if (!result.empty() && line.line_end.empty()) result.append(line_end);
    result.append("[").append(section).append("]").append(line_end);
    pending.AppendUnwritten(result, line_end);
    return result;
}

}  // namespace

std::string WithValues(std::string_view text, std::string_view section,
                       std::span<const Entry> entries) {
    return Rewritten(text, section, entries, OtherKeys::kKept);
}

std::string WithOnlyValues(std::string_view text, std::string_view section,
                           std::span<const Entry> entries) {
    return Rewritten(text, section, entries, OtherKeys::kDropped);
}

}  // namespace vellumark::profile
