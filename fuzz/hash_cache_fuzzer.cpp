// SPDX-License-Identifier: GPL-3.0-or-later
// The local cache of published files' hashes read from a damaged file, as it comes and after
// the cache's own first line, so that the entries reach the reader. Besides not crashing: a
// cache read is written out as text that reads back as the same cache, and the path encoding
// both the cache and the site's record use gives back any bytes it was given.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "website/model/hash_cache.h"
#include "website/model/percent_bytes.h"

namespace {

using vellumark::website::HashCache;

void Check(bool condition) {
    if (!condition) std::abort();
}

void CheckCache(std::string_view text) {
    const HashCache cache = HashCache::Parse(text);
    const std::string written = cache.Text();
    const HashCache again = HashCache::Parse(written);
    Check(again.size() == cache.size() && again.Text() == written);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    CheckCache(bytes);
    CheckCache("vellumark hash cache 1\n" + std::string(bytes));
    Check(vellumark::website::DecodePathBytes(vellumark::website::EncodePathBytes(bytes)) ==
          std::string(bytes));
    return 0;
}
