// SPDX-License-Identifier: GPL-3.0-or-later
#include "snippet/snippet_lines.h"

namespace vellumark {

namespace {
// Must equal the length of what EndLine() appends, because operator[] takes it off again.
constexpr std::size_t kLineEndSize = 2;  // CR LF
}  // namespace

std::string_view SnippetLines::operator[](std::size_t index) const {
    const std::size_t start = starts_[index];
    const std::size_t next = index + 1 < starts_.size() ? starts_[index + 1] : text_.size();
    return std::string_view(text_).substr(start, next - start - kLineEndSize);
}

std::vector<std::string_view> SnippetLines::Views() const {
    std::vector<std::string_view> views;
    views.reserve(size());
    for (std::size_t i = 0; i < size(); ++i)
        views.push_back((*this)[i]);
    return views;
}

void SnippetLines::Reserve(std::size_t bytes, std::size_t lines) {
    text_.reserve(bytes);
    starts_.reserve(lines);
}

void SnippetLines::AddLine(std::string_view line) {
    BeginLine().append(line);
    EndLine();
}

}  // namespace vellumark
