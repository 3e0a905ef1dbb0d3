// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/jpeg_fixtures.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <vips/vips.h>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

namespace vellumark::testing_support {
namespace {

// Makes small picture files for tests with libvips, or alters existing files in place of encoding
// new ones. The writers start the library first, and each libvips step goes through Check, which
// turns a failure into an exception carrying the library's error text. WriteJpegClaimingSize and
// SetModifiedTime work on bytes and file times alone and need no libvips.
void Check(bool ok, const std::string& what) {
    if (!ok) throw std::runtime_error(what + ": " + vips_error_buffer());
}

void StartVipsForFixtures() {
    // The static runs vips_init once; later calls only look at the stored result, so a failed
    // start throws every time.
    static const bool started = vips_init("vellumark-tests") == 0;
    Check(started, "vips_init");
}

}  // namespace

void WriteNoisyJpeg(const std::string& path, int width, int height, int orientation, int quality,
                    bool progressive, double noise_sigma) {
    StartVipsForFixtures();
    VipsImage* noise = nullptr;
    Check(vips_gaussnoise(&noise, width, height, "mean", 128.0, "sigma", noise_sigma, nullptr) == 0,
          "gaussnoise");
    VipsImage* bands = nullptr;
    // The same noise serves as all three bands, so the picture is grey though stored with three
    // channels.
    VipsImage* inputs[] = {noise, noise, noise};
    Check(vips_bandjoin(inputs, &bands, 3, nullptr) == 0, "bandjoin");
    VipsImage* image = nullptr;
    Check(vips_cast_uchar(bands, &image, nullptr) == 0, "cast");
    // Each derived image holds its own reference to its input, so these can be released before the
    // save computes the pixels.
    g_object_unref(noise);
    g_object_unref(bands);
    // The tag only describes the orientation; the pixels are not turned, and the stored size stays
    // `width` x `height`.
    if (orientation != 1) vips_image_set_int(image, VIPS_META_ORIENTATION, orientation);
    Check(vips_jpegsave(image, path.c_str(), "Q", quality, "interlace", progressive ? TRUE : FALSE,
                        nullptr) == 0,
          "jpegsave " + path);
    g_object_unref(image);
}

void WritePng(const std::string& path) {
    StartVipsForFixtures();
    VipsImage* image = nullptr;
    Check(vips_black(&image, 20, 20, "bands", 3, nullptr) == 0, "black");
    Check(vips_pngsave(image, path.c_str(), nullptr) == 0, "pngsave " + path);
    g_object_unref(image);
}

void WriteJpegClaimingSize(const std::string& source, const std::string& path, int width,
                           int height) {
    std::ifstream in(source, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), {});
    // Walk the marker segments to the frame header (SOF0 to SOF2) and change its size.
    std::size_t at = 2;
    // The bound keeps the highest index used, at + 8, inside the buffer. An unreadable source
    // gives no bytes, skips the loop and ends in the exception.
    while (at + 9 < bytes.size()) {
        const unsigned marker = bytes[at + 1];
        const std::size_t length = bytes[at + 2] * 256u + bytes[at + 3];
        if (marker >= 0xC0 && marker <= 0xC2) {
            // The height comes before the width, each as two bytes with the high one first, after
            // the marker, length and precision. A width of 60000 is stored as EA 60; values above
            // 65535 do not fit.
            bytes[at + 5] = static_cast<unsigned char>(height >> 8);
            bytes[at + 6] = static_cast<unsigned char>(height & 0xFF);
            bytes[at + 7] = static_cast<unsigned char>(width >> 8);
            bytes[at + 8] = static_cast<unsigned char>(width & 0xFF);
            std::ofstream(path, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()),
                       static_cast<std::streamsize>(bytes.size()));
            return;
        }
        // The length counts its own two bytes but not the marker's two: a segment of length 16 at
        // offset 2 puts the next at 20.
        at += 2 + length;
    }
    throw std::runtime_error("no frame header in " + source);
}

void SetModifiedTime(const std::string& path, long seconds) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // The first entry is the access time, set to now; only the second, the modification time, is
    // shifted.
    const timespec times[2] = {now, {now.tv_sec + seconds, now.tv_nsec}};
    if (utimensat(AT_FDCWD, path.c_str(), times, 0) != 0)
        throw std::runtime_error("cannot set the time of " + path);
}

}  // namespace vellumark::testing_support
