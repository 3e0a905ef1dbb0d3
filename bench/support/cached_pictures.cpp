// SPDX-License-Identifier: GPL-3.0-or-later
#include "bench/support/cached_pictures.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "tests/support/jpeg_fixtures.h"

namespace vellumark::bench {

namespace fs = std::filesystem;

// Builds the folder at most once: a marker file, written last, tells a finished set from one cut
// short, which is wiped and made again. Only the marker is checked, so a changed count or size
// under an old name still returns the old pictures.
std::string CachedPictures(const std::string& cache, const std::string& name, int count,
                           int distinct, int width, int height) {
    std::string folder = cache + "/" + name;
    const std::string complete = folder + "/.complete";
    if (fs::exists(complete)) return folder;
    fs::remove_all(folder);
    fs::create_directories(folder);
    std::fprintf(stderr, "making %d pictures of %d x %d px in %s (once)\n", count, width, height,
                 folder.c_str());
    char file_name[32];
    for (int i = 0; i < count; ++i) {
        std::snprintf(file_name, sizeof file_name, "/p%05d.jpg", i);
        const std::string path = folder + file_name;
        if (i < distinct) {
            // Noise of sigma 12 at quality 90 gives files of about 5 MB, as photos of that size.
            testing_support::WriteNoisyJpeg(path, width, height, 1, 90, false, 12.0);
        } else {
            // Picture i links to picture i % distinct, which is already written: with distinct 3,
            // p00004.jpg links to p00001.jpg. The full path was copied out above, so the buffer
            // can be reused.
            std::snprintf(file_name, sizeof file_name, "/p%05d.jpg", i % distinct);
            fs::create_hard_link(folder + file_name, path);
        }
    }
    std::ofstream(complete) << "done\n";
    return folder;
}

}  // namespace vellumark::bench
