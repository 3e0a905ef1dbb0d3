// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/file_list.h"

namespace vellumark::bench {

// File names as cameras and phones write them, without the extension, all different and in
// shooting order: mostly like "IMG_20240612_183455", some like "PXL_20240612_183455123" or
// "DSC_0042 20240612_183455", and a few renamed by hand with spaces, brackets and "&".
std::vector<std::string> MakePhotoStems(std::size_t count);

// A gallery of `pairs` photos spread over trip folders in a home directory, each thumbnail
// "/home/ann/Pictures/2024 Lisbon trip/thumbs/t_IMG_....jpg" beside its picture
// "/home/ann/Pictures/2024 Lisbon trip/full/IMG_....jpg". Entry i of one list is the
// thumbnail or picture of entry i of the other.
struct GalleryLists {
    FileList thumbnails;
    FileList pictures;
};
GalleryLists MakeGalleryLists(std::size_t pairs);

}  // namespace vellumark::bench
