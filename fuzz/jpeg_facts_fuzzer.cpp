// SPDX-License-Identifier: GPL-3.0-or-later
// The JPEG marker reader fed arbitrary files, and what it reads written into a snippet. Besides
// not reading out of bounds: a size is positive, a date is a real one, a caption is trimmed,
// and whatever the caption holds, the thumbnail's line keeps its shape (one line, the caption
// inside the alt attribute with no quote or angle bracket of its own).

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "gallery/jpeg_facts.h"
#include "snippet/generate_snippet.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vellumark;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const JpegFacts facts =
        ParseJpegFacts(bytes, {.size = true, .date_taken = true, .caption = true});
    if (facts.size && (facts.size->width <= 0 || facts.size->height <= 0)) std::abort();
    if (facts.date_taken && (*facts.date_taken < 10101000000 || *facts.date_taken > 99991231235960))
        std::abort();
    const std::string& caption = facts.caption;
    constexpr std::string_view kBlank(" \t\r\n\v\f\0", 7);
    if (!caption.empty() && (kBlank.find(caption.front()) != std::string_view::npos ||
                             kBlank.find(caption.back()) != std::string_view::npos)) {
        std::abort();
    }

    SnippetOptions options;
    options.AltFromCaptions = true;
    options.PhpWrap = size % 2 == 1;
    const SnippetLines lines =
        GenerateSnippet({"/t/t.jpg"}, {"/p/p.jpg"}, options, {{facts.size}, {caption}});
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        if (line.find_first_of("\r\n") != std::string_view::npos) std::abort();
        if (!line.starts_with("  <img ")) continue;
        const std::size_t alt = line.find(" alt=\"") + 6;
        const std::size_t end = line.find('"', alt);
        if (end == std::string_view::npos || line.substr(end) != "\" border=0></a>") std::abort();
        if (line.substr(alt, end - alt).find_first_of("<>") != std::string_view::npos) std::abort();
    }
    return 0;
}
