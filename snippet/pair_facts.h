// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vellumark {

// A thumbnail's size in pixels, as its file states it.
struct ImageSize {
    std::int32_t width = 0;
    std::int32_t height = 0;

    bool operator==(const ImageSize&) const = default;
};

// What was read from the files for the options that need it; entry i belongs to pair i. A
// list that was not read is empty.
struct PairFacts {
    std::vector<std::optional<ImageSize>> thumbnail_sizes;
    // The captions stored in the pictures; an empty text where a picture has none.
    std::vector<std::string> captions;
};

}  // namespace vellumark
