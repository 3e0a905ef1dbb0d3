// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

#include "core/file_list.h"
#include "snippet/pair_facts.h"
#include "snippet/snippet_lines.h"
#include "snippet/snippet_options.h"

namespace vellumark {

// Builds the HTML and JavaScript that loads the slideshow script, registers every picture
// and shows every thumbnail as a link opening the slideshow at its picture. Entry i of
// `thumbnails` is the thumbnail of entry i of `pictures`; only their name parts are written,
// escaped for where they land. Throws std::invalid_argument when the lists differ in length.
SnippetLines GenerateSnippet(const FileList& thumbnails, const FileList& pictures,
                             const SnippetOptions& options);

// The same, with the thumbnails' sizes and the pictures' captions where the options use them
// (ThumbnailSizes, AltFromCaptions). A list of `facts` that is not empty must be as long as
// the file lists (std::invalid_argument otherwise).
SnippetLines GenerateSnippet(const FileList& thumbnails, const FileList& pictures,
                             const SnippetOptions& options, const PairFacts& facts);

// A picture's alt text made from its file name: the extension dropped, "_" and "-" read as
// spaces ("harbour_at-dawn.jpg" gives "harbour at dawn").
std::string AltTextFromName(std::string_view name);

// The snippet text: every line, the last one included, followed by CR LF. Taking the lines
// by value moves the text out without a copy.
inline std::string JoinSnippetLines(const SnippetLines& lines) {
    return lines.text();
}
inline std::string JoinSnippetLines(SnippetLines&& lines) {
    return std::move(lines).text();
}

}  // namespace vellumark
