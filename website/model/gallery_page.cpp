// SPDX-License-Identifier: GPL-3.0-or-later
#include "website/model/gallery_page.h"

#include <algorithm>

#include "core/printable_name.h"
#include "snippet/web_escaping.h"
#include "website/model/publish_record.h"

namespace vellumark::website {
namespace {

// Builds the page that carries the gallery's snippet and decides whether it may go where the user
// asked. MakeGalleryPage has the layout resolve the page path, refuses places that clash with the
// record or with PHP wrapping, and only then has GalleryPageText make the bytes.
bool EndsWithPhp(std::string_view path) {
    if (path.size() < 4) return false;
    std::string tail(path.substr(path.size() - 4));
    // Folds ASCII letters only, whatever the locale: "/a/INDEX.PHP" gives the tail ".PHP", which
    // becomes ".php" and matches.
    std::transform(tail.begin(), tail.end(), tail.begin(),
                   [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; });
    return tail == ".php";
}

}  // namespace

std::string GalleryPageText(std::string_view title, std::string_view snippet, bool php_wrap) {
    // The snippet's own line ends are CR LF: the page keeps to them.
    if (php_wrap) return "<?php\r\n" + std::string(snippet) + "?>\r\n";
    std::string page =
        "<!DOCTYPE html>\r\n"
        "<html>\r\n"
        "<head>\r\n"
        "<meta charset=\"UTF-8\">\r\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\r\n"
        "<title>";
    page.append(EscapeHtmlAttribute(title));
    page.append(
        "</title>\r\n"
        "</head>\r\n"
        "<body>\r\n");
    // The snippet goes in as it is, since it is markup already; only the title is plain text that
    // needs escaping.
    page.append(snippet);
    page.append(
        "</body>\r\n"
        "</html>\r\n");
    return page;
}

std::optional<GalleryPage> MakeGalleryPage(const RemoteLayout& layout, std::string_view page_path,
                                           std::string_view title, std::string_view snippet,
                                           bool php_wrap, std::string& problem) {
    std::optional<FilePlace> place = layout.PlaceOfSitePath("page path", page_path, problem);
    if (!place) return std::nullopt;
    // Compared after the layout has resolved it, because the page path may be a whole address. A
    // page here would take the record's place.
    if (place->remote_path == kPublishRecordPath) {
        problem = "The page path \"" + PrintableName(page_path) +
                  "\" is where this program keeps its record of what it published.";
        return std::nullopt;
    }
    if (php_wrap && !EndsWithPhp(place->remote_path)) {
        problem = "The page path \"" + PrintableName(page_path) +
                  "\" does not end in \".php\", but the snippet is wrapped for PHP.";
        return std::nullopt;
    }
    GalleryPage page;
    // The local path and the picture index stay empty: the bytes are made here, and a page pairs
    // with no picture.
    page.file.group = FileGroup::kPage;
    page.file.remote_path = place->remote_path;
    page.file.check_address = place->check_address;
    page.bytes = GalleryPageText(title, snippet, php_wrap);
    return page;
}

}  // namespace vellumark::website
