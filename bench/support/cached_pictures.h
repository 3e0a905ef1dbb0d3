// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace vellumark::bench {

// A folder `cache`/`name` of `count` noise JPEGs p00000.jpg... that compress like photos (at
// 4000 x 3000 px, about 5 MB each); `distinct` of them are made, the others are hard links to
// those (reading and decoding cost the same; the disk does not fill). Made once: kept between
// runs once complete.
std::string CachedPictures(const std::string& cache, const std::string& name, int count,
                           int distinct, int width, int height);

}  // namespace vellumark::bench
