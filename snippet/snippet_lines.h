// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vellumark {

// The snippet's lines, kept as the snippet text itself (every line followed by CR LF) plus
// where each line starts: a gallery of 100,000 pictures costs one buffer, not 300,000 strings.
class SnippetLines {
public:
    std::size_t size() const { return starts_.size(); }
    bool empty() const { return starts_.empty(); }

    // Line `index`, without its line end.
    std::string_view operator[](std::size_t index) const;
    // Every line in order, without line ends.
    std::vector<std::string_view> Views() const;

    // The snippet text: every line, the last one included, followed by CR LF.
    const std::string& text() const& { return text_; }
    std::string text() && { return std::move(text_); }

    // For the generator: room for `bytes` of text in `lines` lines, then lines one by one.
    void Reserve(std::size_t bytes, std::size_t lines);
    // Starts a new line and gives the text to append it to; EndLine() finishes it.
    std::string& BeginLine() {
        starts_.push_back(text_.size());
        return text_;
    }
    void EndLine() { text_.append("\r\n"); }
    void AddLine(std::string_view line);

    friend bool operator==(const SnippetLines&, const SnippetLines&) = default;

private:
    std::string text_;
    std::vector<std::size_t> starts_;
};

}  // namespace vellumark
