// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Where each file of a gallery goes on the site, and the address a browser requests for it.
// The snippet links a picture as its alias followed by the picture's name; the site's web
// address says which remote folder that address is served from. A picture "x.jpg" whose
// alias is "/gallery/full/" (or "https://example.org/gallery/full/") goes to the remote path
// "gallery/full/x.jpg", relative to the site's root folder.

#include <optional>
#include <string>
#include <string_view>

#include "website/model/web_address.h"

namespace vellumark::website {

struct FilePlace {
    std::string remote_path;    // bytes, relative to the site's root folder
    std::string check_address;  // the whole address a browser requests for the file
};

class RemoteLayout {
public:
    // The layout of a site served at `web_address` ("https://example.org", or with a path
    // such as "https://example.org/~alice/") for the two aliases of the snippet. Nothing, with
    // a message naming the faulty text, when the address is no http(s) address or an alias
    // is relative, has no path, does not end in "/", points at another server, lies outside
    // the web address's folder, or holds an empty, "." or ".." part, a query or fragment, a
    // control character, a backslash or an escape of "/" or of a control byte.
    static std::optional<RemoteLayout> Make(std::string_view web_address,
                                            std::string_view picture_alias,
                                            std::string_view thumbnail_alias, std::string& problem);

    // The place of a picture or thumbnail of that file name (no "/" in it).
    FilePlace Picture(std::string_view name) const { return picture_.Place(name); }
    FilePlace Thumbnail(std::string_view name) const { return thumbnail_.Place(name); }

    // The place of a file given by its path on the site ("/gallery/index.html" or a whole
    // address), checked as the aliases are; nothing, with a message naming it, otherwise.
    std::optional<FilePlace> PlaceOfSitePath(std::string_view what, std::string_view path,
                                             std::string& problem) const;

private:
    struct Folder {
        std::string remote_prefix;   // "gallery/full/", or "" for the root folder
        std::string address_prefix;  // "https://example.org/gallery/full/"
        FilePlace Place(std::string_view name) const;
    };

    RemoteLayout() = default;
    // A path of the site read as an alias is, relative to the root folder ("" for the root
    // itself, a folder ending in "/"), with its address; it must lie under the web address.
    std::optional<FilePlace> ReadUnderBase(std::string_view text, std::string& problem) const;

    WebAddress site_;
    std::string base_path_;  // the web address's path, decoded, ending in "/"
    Folder picture_;
    Folder thumbnail_;
};

}  // namespace vellumark::website
