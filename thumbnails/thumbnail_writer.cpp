// SPDX-License-Identifier: GPL-3.0-or-later
#include "thumbnails/thumbnail_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vips/vips.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "core/path_parts.h"
#include "core/write_all.h"
#include "thumbnails/cancellable_source.h"
#include "thumbnails/jpeg_scan_count.h"
#include "thumbnails/vips_session.h"

namespace vellumark {
namespace {

struct ObjectUnref {
    void operator()(void* object) const { g_object_unref(object); }
};
using Image = std::unique_ptr<VipsImage, ObjectUnref>;

struct GFree {
    void operator()(void* memory) const { g_free(memory); }
};

// libvips keeps one error text for the whole process; take it and leave it empty. Between
// threads the texts may mix, which only blurs the detail of a failure already known.
std::string TakeVipsError() {
    const std::unique_ptr<char, GFree> text(vips_error_buffer_copy());
    std::string detail = text ? text.get() : "";
    while (!detail.empty() && (detail.back() == '\n' || detail.back() == ' '))
        detail.pop_back();
    // Keep the first line: later ones repeat it for each operation up the pipeline.
    if (const auto end = detail.find('\n'); end != std::string::npos) detail.resize(end);
    return detail;
}

ThumbnailResult Failed(ThumbnailFailure failure, std::string detail) {
    return {failure, std::move(detail)};
}

bool IsJpegLoader(const char* loader) {
    return loader != nullptr && std::strcmp(loader, "VipsForeignLoadJpegFile") == 0;
}

// Opens the picture lazily: libvips reads the header now and the pixels only when asked.
Image OpenHeader(const std::string& path) {
    VipsImage* image = nullptr;
    if (vips_jpegload(path.c_str(), &image, "access", VIPS_ACCESS_SEQUENTIAL, nullptr) != 0)
        return nullptr;
    return Image(image);
}

bool IsSet(VipsImage* image, const char* field) {
    int value = 0;
    return vips_image_get_typeof(image, field) != 0 &&
           vips_image_get_int(image, field, &value) == 0 && value != 0;
}

// libvips marks progressive JPEGs as interlaced.
bool IsProgressive(VipsImage* image) {
    return IsSet(image, "interlaced");
}

// Whether libjpeg takes in the whole file before the first row comes out: progressive pictures,
// and sequential ones whose first scan does not hold every colour component.
bool HasManyScans(VipsImage* image) {
    return IsProgressive(image) || IsSet(image, "jpeg-multiscan");
}

// Writes `bytes` as `folder`/`name` through a temporary file in the same folder and a rename.
ThumbnailResult WriteAtomically(const std::string& folder, std::string_view name,
                                const unsigned char* bytes, std::size_t size) {
    std::string temporary = JoinFolderAndName(folder, kTemporaryThumbnailPrefix);
    temporary += "XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0) return Failed(ThumbnailFailure::kCannotWrite, std::strerror(errno));
    // mkstemp makes the file private; thumbnails are published, so readable by all.
    bool written = fchmod(fd, 0644) == 0 &&
                   WriteAll(fd, std::string_view(reinterpret_cast<const char*>(bytes), size));
    const int write_error = errno;
    written = (close(fd) == 0) && written;
    if (written && rename(temporary.c_str(), JoinFolderAndName(folder, name).c_str()) == 0)
        return {};
    const int error = written ? errno : write_error;
    unlink(temporary.c_str());
    return Failed(ThumbnailFailure::kCannotWrite, std::strerror(error));
}

}  // namespace

bool ReadJpegHeader(const std::string& path, JpegHeader& header) {
    if (!StartVips() || !IsJpegLoader(vips_foreign_find_load(path.c_str()))) {
        vips_error_clear();
        return false;
    }
    const Image image = OpenHeader(path);
    if (!image) {
        vips_error_clear();
        return false;
    }
    header.width = vips_image_get_width(image.get());
    header.height = vips_image_get_height(image.get());
    header.orientation = vips_image_get_orientation(image.get());
    return true;
}

ThumbnailResult WriteThumbnail(const std::string& picture_path,
                               const std::string& thumbnails_folder, std::string_view name,
                               ThumbnailShape shape, const std::atomic<bool>* cancel) {
    if (!StartVips()) return Failed(ThumbnailFailure::kUndecodable, "libvips did not start");
    const int fd = open(picture_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Failed(ThumbnailFailure::kUnreadable, std::strerror(errno));
    close(fd);
    // The loader is chosen by the file's first bytes, never by its name.
    if (!IsJpegLoader(vips_foreign_find_load(picture_path.c_str()))) {
        vips_error_clear();
        return Failed(ThumbnailFailure::kNotJpeg, "");
    }
    bool many_scans = false;
    {
        const Image header = OpenHeader(picture_path);
        if (!header) return Failed(ThumbnailFailure::kUndecodable, TakeVipsError());
        const int width = vips_image_get_width(header.get());
        const int height = vips_image_get_height(header.get());
        const std::int64_t pixels = std::int64_t{width} * height;
        if (pixels > (IsProgressive(header.get()) ? kMaxProgressivePixels : kMaxPicturePixels)) {
            return Failed(ThumbnailFailure::kTooManyPixels,
                          std::to_string(width) + " x " + std::to_string(height));
        }
        // Counted only where they cost: a sequential picture is decoded a row at a time.
        many_scans = HasManyScans(header.get());
        if (many_scans &&
            CountJpegScans(picture_path, kMaxProgressiveScans) > kMaxProgressiveScans) {
            return Failed(ThumbnailFailure::kTooManyScans,
                          "more than " + std::to_string(kMaxProgressiveScans));
        }
    }

    // Decodes at a reduced scale where the JPEG allows it, then shrinks to the box; any error
    // in the compressed data, a truncation included, fails the picture. A cancel stops the
    // reading of the file and kills the evaluation, whichever comes first.
    const CancellableSource source(picture_path, cancel, many_scans);
    if (source.get() == nullptr) return Failed(ThumbnailFailure::kUnreadable, std::strerror(errno));
    const auto failed_decoding = [&] {
        std::string detail = TakeVipsError();
        if (source.cancelled() || (cancel != nullptr && cancel->load()))
            return Failed(ThumbnailFailure::kCancelled, "");
        return Failed(ThumbnailFailure::kUndecodable, std::move(detail));
    };
    // libvips 8.14 passes its own fail_on to a file's loader but not to a source's: the loader
    // options say it again, or a truncated picture would give a thumbnail with a grey end.
    VipsImage* shrunk = nullptr;
    if (vips_thumbnail_source(source.get(), &shrunk, shape.size, "height", shape.size, "size",
                              VIPS_SIZE_DOWN, "fail_on", VIPS_FAIL_ON_ERROR, "option_string",
                              "fail_on=error", nullptr) != 0) {
        return failed_decoding();
    }
    const Image thumbnail(shrunk);
    KillWhenCancelled(thumbnail.get(), cancel);
    void* buffer = nullptr;
    std::size_t size = 0;
    if (vips_jpegsave_buffer(thumbnail.get(), &buffer, &size, "Q", shape.quality, "strip", TRUE,
                             "optimize_coding", TRUE, nullptr) != 0) {
        return failed_decoding();
    }
    const std::unique_ptr<void, GFree> encoded(buffer);
    return WriteAtomically(thumbnails_folder, name, static_cast<const unsigned char*>(buffer),
                           size);
}

}  // namespace vellumark
