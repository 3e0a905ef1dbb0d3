// SPDX-License-Identifier: GPL-3.0-or-later
#include "website/model/gallery_files.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "core/path_parts.h"
#include "core/printable_name.h"
#include "gallery/make_snippet.h"
#include "website/model/percent_bytes.h"

namespace vellumark::website {
namespace {

bool HoldsControlByte(std::string_view name) {
    return std::any_of(name.begin(), name.end(),
                       [](char c) { return IsControlByte(static_cast<unsigned char>(c)); });
}

// Adds the files of one list, refusing names that cannot be sent and places already taken.
class GalleryFileCollector {
public:
    GalleryFileCollector(GalleryFiles& gallery, std::size_t expected) : gallery_(gallery) {
        gallery_.files.reserve(expected);
        taken_.reserve(expected);
    }

    // Takes the paths out of `list`. The snippet pairs the thumbnail and the picture at the
    // same position of their lists: pictures are added first, and each thumbnail keeps the
    // index of its picture.
    void Add(FileList& list, FileGroup group, const RemoteLayout& layout) {
        if (group == FileGroup::kPicture) picture_at_.assign(list.size(), std::nullopt);
        for (std::size_t position = 0; position < list.size(); ++position) {
            std::string& local_path = list[position];
            const std::string_view name = NamePart(local_path);
            if (HoldsControlByte(name)) {
                Refuse(local_path,
                       "its name holds a control character, which cannot be sent "
                       "safely; rename it");
                continue;
            }
            FilePlace place =
                group == FileGroup::kPicture ? layout.Picture(name) : layout.Thumbnail(name);
            const auto taken = taken_.find(place.remote_path);
            if (taken != taken_.end()) {
                // The same file named twice (both aliases and folders the same) is sent once.
                const std::string& there = gallery_.files[taken->second].local_path;
                if (there != local_path) {
                    Refuse(local_path, "it would go where " + PrintableName(there) +
                                           " goes: " + PrintableName(place.remote_path));
                }
                continue;
            }
            std::optional<std::size_t> picture;
            if (group == FileGroup::kPicture && position < picture_at_.size()) {
                picture_at_[position] = gallery_.files.size();
            } else if (group == FileGroup::kThumbnail && position < picture_at_.size()) {
                picture = picture_at_[position];
            }
            gallery_.files.push_back({group, std::move(local_path), std::move(place.remote_path),
                                      std::move(place.check_address), picture});
            // The files were reserved for: the key stays where it is.
            taken_.emplace(gallery_.files.back().remote_path, gallery_.files.size() - 1);
        }
        std::exchange(list, {});  // with its block: `list = {}` would keep it
    }

private:
    void Refuse(const std::string& local_path, const std::string& why) {
        gallery_.refused.push_back(
            {local_path, "Not published: " + PrintableName(local_path) + ": " + why + "."});
    }

    GalleryFiles& gallery_;
    // The index in the list of the picture at each position of the pictures' list.
    std::vector<std::optional<std::size_t>> picture_at_;
    // Remote path (a view of the file's own) to the index of the file that goes there.
    std::unordered_map<std::string_view, std::size_t> taken_;
};

}  // namespace

GalleryFiles ListGalleryFiles(const std::string& thumbnails_folder,
                              const std::string& pictures_folder, const SnippetOptions& options,
                              const RemoteLayout& layout) {
    GalleryFiles gallery;
    FileList thumbnails;
    FileList pictures;
    MadeSnippet made =
        MakeSnippetFromFolders(thumbnails_folder, pictures_folder, options, thumbnails, pictures);
    if (made.problem) {
        gallery.problem = std::string(UserSentence(*made.problem));
        return gallery;
    }
    gallery.snippet = std::move(made.text);
    GalleryFileCollector collector(gallery, pictures.size() + thumbnails.size());
    collector.Add(pictures, FileGroup::kPicture, layout);
    collector.Add(thumbnails, FileGroup::kThumbnail, layout);
    return gallery;
}

}  // namespace vellumark::website
