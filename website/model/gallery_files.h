// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "snippet/snippet_options.h"
#include "website/model/remote_layout.h"

namespace vellumark::website {

enum class FileGroup { kPicture, kThumbnail, kPage };

// A file to publish.
struct GalleryFile {
    FileGroup group = FileGroup::kPicture;
    std::string local_path;  // empty for the page, which is made in memory
    std::string remote_path;
    std::string check_address;
    // For a thumbnail: the index in the list of the picture it pairs with in the snippet;
    // none when that picture is not in the list (refused).
    std::optional<std::size_t> picture;
};

// A file of the gallery that cannot be published, and why (for a terminal).
struct RefusedFile {
    std::string local_path;
    std::string message;
};

struct GalleryFiles {
    std::vector<GalleryFile> files;    // the pictures, then the thumbnails
    std::vector<RefusedFile> refused;  // in the same order
    std::string snippet;               // the snippet that names these files (for the page)
    std::string problem;               // why there is no list at all; empty when there is one
};

// The pictures and thumbnails the snippet of these folders and options names, in its order,
// placed by `layout`: the folders are listed, and the lists ordered, by the snippet's own
// code. A file whose name holds a control character is refused (the rest go on), as is one
// that would land where another file of the gallery goes.
GalleryFiles ListGalleryFiles(const std::string& thumbnails_folder,
                              const std::string& pictures_folder, const SnippetOptions& options,
                              const RemoteLayout& layout);

}  // namespace vellumark::website
