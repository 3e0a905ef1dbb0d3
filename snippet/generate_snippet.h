#pragma once

#include <string>
#include <vector>

#include "core/file_list.h"
#include "snippet/snippet_options.h"

namespace vellumark {

// The snippet's lines, top to bottom, none holding a line break of its own.
using SnippetLines = std::vector<std::string>;

// Builds the HTML and JavaScript that loads the slideshow script, registers every picture
// and shows every thumbnail as a link opening the slideshow at its picture. Entry i of
// `thumbnails` is the thumbnail of entry i of `pictures`; only their name parts are written.
// Throws std::invalid_argument when the two lists differ in length.
SnippetLines GenerateSnippet(const FileList& thumbnails, const FileList& pictures,
                             const SnippetOptions& options);

// The snippet text: every line, the last one included, followed by CR LF.
std::string JoinSnippetLines(const SnippetLines& lines);

}  // namespace vellumark
