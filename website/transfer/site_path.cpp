// SPDX-License-Identifier: GPL-3.0-or-later
#include "website/transfer/site_path.h"

#include <cstddef>

#include "core/printable_name.h"

namespace vellumark::website {
namespace {

SiteResult BadName(std::string_view path, std::string_view why) {
    return SiteFailed(SiteFailure::kBadName,
                      "\"" + PrintableName(path) + "\" cannot be sent: " + std::string(why));
}

}  // namespace

SiteResult CheckSitePath(std::string_view path, bool root_allowed) {
    if (path.empty()) {
        return root_allowed ? SiteOk() : BadName(path, "the name is empty");
    }
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) return BadName(path, "it holds a control character");
    }
    if (path.front() == '/') return BadName(path, "it is not inside the site's folder");
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view part = path.substr(start, end - start);
        if (part.empty()) return BadName(path, "it holds an empty folder name");
        if (part == "." || part == "..") return BadName(path, "it holds a \".\" or \"..\" part");
        start = end + 1;
    }
    return SiteOk();
}

std::string JoinSitePath(std::string_view root, std::string_view path) {
    std::string joined(root);
    if (!path.empty()) {
        joined += '/';
        joined += path;
    }
    return joined.empty() ? "/" : joined;
}

}  // namespace vellumark::website
