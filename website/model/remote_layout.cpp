// SPDX-License-Identifier: GPL-3.0-or-later
#include "website/model/remote_layout.h"

#include <algorithm>

#include "core/printable_name.h"
#include "snippet/web_escaping.h"
#include "website/model/percent_bytes.h"

namespace vellumark::website {
namespace {

// A path of the site as a browser writes it, and the bytes the server maps it to.
struct SitePath {
    std::string address;  // origin and path as the browser requests it
    std::string decoded;  // the path's bytes once the server decodes the escapes, from "/"
};

// Decodes an absolute URL path part by part, so that an escaped "/" cannot pass for a
// separator; refuses empty, "." and ".." parts and escapes of control bytes. A trailing "/"
// ends a folder and is no empty part.
std::optional<std::string> DecodeUrlPath(std::string_view path, std::string& problem) {
    std::string decoded = "/";
    std::size_t start = 1;
    while (start < path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        const std::optional<std::string> part =
            DecodePercentEscapes(path.substr(start, end - start));
        if (!part) {
            problem = "holds a \"%\" that does not start an escape such as %20";
            return std::nullopt;
        }
        if (part->empty()) {
            problem = "holds an empty part (\"//\")";
            return std::nullopt;
        }
        if (*part == "." || *part == "..") {
            problem = "holds a \"" + *part + "\" part, which would climb out of its folder";
            return std::nullopt;
        }
        if (part->find('/') != std::string::npos) {
            problem = "holds an escaped \"/\" (%2F)";
            return std::nullopt;
        }
        if (std::any_of(part->begin(), part->end(),
                        [](char c) { return IsControlByte(static_cast<unsigned char>(c)); })) {
            problem = "holds an escaped control character or NUL";
            return std::nullopt;
        }
        decoded.append(*part);
        if (end < path.size()) decoded.push_back('/');
        start = end + 1;
    }
    return decoded;
}

// Refuses what a browser would not send as it stands: control characters (a browser drops
// tabs and line ends, the rest never reach a server alike), a backslash (read as "/"), a
// leading space (dropped) and text that is not UTF-8 (shown as U+FFFD on the page).
bool HasPlainCharacters(std::string_view text, std::string& problem) {
    if (std::any_of(text.begin(), text.end(),
                    [](char c) { return IsControlByte(static_cast<unsigned char>(c)); })) {
        problem = "holds a control character";
        return false;
    }
    if (text.find('\\') != std::string_view::npos) {
        problem = "holds a backslash, which browsers read as \"/\"";
        return false;
    }
    if (text.starts_with(' ')) {
        problem = "starts with a space";
        return false;
    }
    if (ValidUtf8Prefix(text) != text.size()) {
        problem = "is not valid UTF-8";
        return false;
    }
    return true;
}

// Reads a path of the site as the snippet or the user writes it: "/path" on the web
// address's server, or a whole address on that server.
std::optional<SitePath> ReadSitePath(std::string_view text, const WebAddress& site,
                                     std::string& problem) {
    if (text.empty()) {
        problem = "is empty";
        return std::nullopt;
    }
    if (!HasPlainCharacters(text, problem)) return std::nullopt;
    std::string origin = site.Origin();
    std::string_view path = text;
    std::optional<WebAddress> whole;
    if (HasScheme(text) || text.starts_with("//")) {
        whole = ParseWebAddress(text, problem, site.scheme);
        if (!whole) return std::nullopt;
        if (!whole->had_path) {
            problem = "has no path: give the folder, such as " + whole->Origin() + "/gallery/";
            return std::nullopt;
        }
        if (!whole->SameServer(site)) {
            problem = "points at another server (" + whole->host + ") than the web address (" +
                      site.host + ")";
            return std::nullopt;
        }
        origin = whole->Origin();
        path = whole->path;
    } else if (!text.starts_with('/')) {
        problem =
            "is relative: give its path from the top of the site (\"/gallery/\") or a "
            "whole address";
        return std::nullopt;
    } else if (text.find_first_of("?#") != std::string_view::npos) {
        problem = "holds a query or fragment (\"?\" or \"#\")";
        return std::nullopt;
    }
    std::optional<std::string> decoded = DecodeUrlPath(path, problem);
    if (!decoded) return std::nullopt;
    return SitePath{origin + BrowserPathEncode(path), std::move(*decoded)};
}

std::string Refusal(std::string_view what, std::string_view text, std::string_view problem) {
    return "The " + std::string(what) + " \"" + PrintableName(text) + "\" " + std::string(problem) +
           ".";
}

}  // namespace

std::optional<FilePlace> RemoteLayout::ReadUnderBase(std::string_view text,
                                                     std::string& problem) const {
    std::optional<SitePath> path = ReadSitePath(text, site_, problem);
    if (!path) return std::nullopt;
    if (!path->decoded.starts_with(base_path_)) {
        problem = "lies outside the web address's folder \"" + PrintableName(base_path_) + "\"";
        return std::nullopt;
    }
    return FilePlace{path->decoded.substr(base_path_.size()), std::move(path->address)};
}

FilePlace RemoteLayout::Folder::Place(std::string_view name) const {
    // The snippet writes a name as EncodeUrlFileName does; the browser encodes the rest.
    return {remote_prefix + std::string(name),
            address_prefix + BrowserPathEncode(EncodeUrlFileName(name))};
}

std::optional<RemoteLayout> RemoteLayout::Make(std::string_view web_address,
                                               std::string_view picture_alias,
                                               std::string_view thumbnail_alias,
                                               std::string& problem) {
    RemoteLayout layout;
    std::string fault;
    std::optional<WebAddress> site;
    if (HasPlainCharacters(web_address, fault)) site = ParseWebAddress(web_address, fault);
    std::optional<std::string> base;
    if (site) base = DecodeUrlPath(site->path, fault);
    if (!base) {
        problem = Refusal("web address", web_address, fault);
        return std::nullopt;
    }
    layout.site_ = std::move(*site);
    layout.base_path_ = std::move(*base);
    if (!layout.base_path_.ends_with('/')) layout.base_path_.push_back('/');

    const auto read_folder = [&](std::string_view what, std::string_view alias, Folder& folder) {
        std::string why;
        std::optional<FilePlace> path = layout.ReadUnderBase(alias, why);
        if (!path) {
            problem = Refusal(what, alias, why);
            return false;
        }
        if (!path->remote_path.empty() && !path->remote_path.ends_with('/')) {
            problem = Refusal(what, alias,
                              "does not end in \"/\": the snippet would link to \"" +
                                  PrintableName(alias) + "name.jpg\"");
            return false;
        }
        folder.remote_prefix = std::move(path->remote_path);
        folder.address_prefix = std::move(path->check_address);
        return true;
    };
    if (!read_folder("picture alias", picture_alias, layout.picture_) ||
        !read_folder("thumbnail alias", thumbnail_alias, layout.thumbnail_)) {
        return std::nullopt;
    }
    return layout;
}

std::optional<FilePlace> RemoteLayout::PlaceOfSitePath(std::string_view what, std::string_view path,
                                                       std::string& problem) const {
    std::string why;
    std::optional<FilePlace> read = ReadUnderBase(path, why);
    if (!read) {
        problem = Refusal(what, path, why);
        return std::nullopt;
    }
    if (read->remote_path.empty() || read->remote_path.ends_with('/')) {
        problem = Refusal(what, path, "names a folder, not a file");
        return std::nullopt;
    }
    return read;
}

}  // namespace vellumark::website
