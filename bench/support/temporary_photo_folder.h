// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string>

namespace vellumark::bench {

// A folder under $TMPDIR (or /tmp) filled like a camera card copied to disk: `file_count`
// empty files, mostly JPEGs with ".jpg", ".JPG", ".jpeg" or ".JPEG" endings, some raw files,
// videos, sidecars and macOS "._" leftovers, plus a few subfolders holding a few photos of
// their own. Removed with everything in it when the object goes. Throws std::runtime_error
// when the folder cannot be made or filled.
class TemporaryPhotoFolder {
public:
    explicit TemporaryPhotoFolder(std::size_t file_count);
    ~TemporaryPhotoFolder();
    TemporaryPhotoFolder(const TemporaryPhotoFolder&) = delete;
    TemporaryPhotoFolder& operator=(const TemporaryPhotoFolder&) = delete;

    const std::string& Path() const { return path_; }

    // How many entries ReadFolderFiles should list: the JPEG files of the folder itself that are
    // not hidden.
    std::size_t VisibleJpegCount() const { return visible_jpeg_count_; }

private:
    void Fill(std::size_t file_count);

    std::string path_;
    std::size_t visible_jpeg_count_ = 0;
};

}  // namespace vellumark::bench
