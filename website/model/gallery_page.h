// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "website/model/gallery_files.h"
#include "website/model/remote_layout.h"

namespace vellumark::website {

// A page that holds the snippet, published with the gallery (--page).
struct GalleryPage {
    GalleryFile file;  // group kPage, no local path
    std::string bytes;
};

// The page's content: a small standalone HTML5 page (doctype, UTF-8, the title escaped, a
// viewport for phones, the snippet as its body), or, when the snippet is wrapped for PHP, a
// PHP file that prints it: "<?php", the snippet, "?>".
std::string GalleryPageText(std::string_view title, std::string_view snippet, bool php_wrap);

// The page at `page_path` on the site ("/gallery/index.html" or a whole address), checked as
// an alias is and not the record's own path; a PHP page must end in ".php". Nothing, with a
// message naming the path, otherwise.
std::optional<GalleryPage> MakeGalleryPage(const RemoteLayout& layout, std::string_view page_path,
                                           std::string_view title, std::string_view snippet,
                                           bool php_wrap, std::string& problem);

}  // namespace vellumark::website
