#pragma once

#include <string>

#include "core/file_list.h"
#include "snippet/snippet_lines.h"
#include "snippet/snippet_options.h"

namespace vellumark {

// Builds the HTML and JavaScript that loads the slideshow script, registers every picture
// and shows every thumbnail as a link opening the slideshow at its picture. Entry i of
// `thumbnails` is the thumbnail of entry i of `pictures`; only their name parts are written,
// escaped for where they land. Throws std::invalid_argument when the lists differ in length.
SnippetLines GenerateSnippet(const FileList& thumbnails, const FileList& pictures,
                             const SnippetOptions& options);

// The snippet text: every line, the last one included, followed by CR LF. Taking the lines
// by value moves the text out without a copy.
inline std::string JoinSnippetLines(const SnippetLines& lines) {
    return lines.text();
}
inline std::string JoinSnippetLines(SnippetLines&& lines) {
    return std::move(lines).text();
}

}  // namespace vellumark
