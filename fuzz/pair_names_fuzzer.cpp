// SPDX-License-Identifier: GPL-3.0-or-later
// The check that each thumbnail is named after the picture it is linked to, over arbitrary
// names. Besides not crashing: the pairs it lists as mismatched are exactly the first of those
// that do not correspond under the prefix and suffix it found, in list order, and it counts
// them all, an entry without a partner among them.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "gallery/pair_names.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

std::vector<std::string> ConsumeNames(FuzzedDataProvider& input, std::size_t count) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < count && input.remaining_bytes() > 0; ++i)
        names.push_back("/folder/" + input.ConsumeRandomLengthString(24));
    return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const auto max_listed = input.ConsumeIntegralInRange<std::size_t>(0, 8);
    const auto thumbnail_count = input.ConsumeIntegralInRange<std::size_t>(0, 24);
    const auto picture_count = input.ConsumeIntegralInRange<std::size_t>(0, 24);
    const std::vector<std::string> thumbnails = ConsumeNames(input, thumbnail_count);
    const std::vector<std::string> pictures = ConsumeNames(input, picture_count);

    const vellumark::PairCheck check = vellumark::CheckPairs(thumbnails, pictures, max_listed);
    std::vector<std::size_t> expected;
    const std::size_t longer = std::max(thumbnails.size(), pictures.size());
    for (std::size_t i = 0; i < longer; ++i) {
        if (i >= thumbnails.size() || i >= pictures.size() ||
            !vellumark::NamesCorrespond(check, thumbnails[i], pictures[i])) {
            expected.push_back(i);
        }
    }
    Check(check.mismatch_count == expected.size());
    Check(check.mismatches.size() == std::min(expected.size(), max_listed));
    for (std::size_t k = 0; k < check.mismatches.size(); ++k)
        Check(check.mismatches[k].index == expected[k]);
    vellumark::DescribeMismatches(check);
    return 0;
}
