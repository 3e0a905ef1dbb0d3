// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/file_list.h"

namespace vellumark {

// A thumbnail and the picture it is linked to whose names do not correspond. When the lists
// differ in length, the entries beyond the shorter one appear with the other name empty.
struct PairMismatch {
    std::size_t index = 0;
    std::string thumbnail_name;
    std::string picture_name;
};

struct PairCheck {
    // What the thumbnail names add around their pictures' names ("t_", "_thumb"), found from
    // the lists themselves; in lower case, as names are compared.
    std::string thumbnail_prefix;
    std::string thumbnail_suffix;
    std::size_t mismatch_count = 0;
    std::vector<PairMismatch> mismatches;  // the first `max_listed`, in list order
};

// Checks that entry i of `thumbnails` is named after entry i of `pictures`, as the snippet
// will link them. Names correspond when they are equal, in any ASCII letter case and whatever
// their extension, once the prefix and suffix that the thumbnail names share with their
// pictures are removed. That prefix and suffix are the ones most pairs agree on.
PairCheck CheckPairs(const FileList& thumbnails, const FileList& pictures,
                     std::size_t max_listed = 20);

// The listed mismatches, one line each ("pair 2: thumbnail sunset.jpg, picture zebra.jpg"),
// then "... and N more" when not all were listed. Lines end in "\n". Names are escaped as
// PrintableName does: the text is for a terminal.
std::string DescribeMismatches(const PairCheck& check);

// Whether the one pair corresponds under the prefix and suffix of `check`.
bool NamesCorrespond(const PairCheck& check, const std::string& thumbnail_path,
                     const std::string& picture_path);

}  // namespace vellumark
