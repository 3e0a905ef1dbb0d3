// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The facts of a whole list of JPEG files, as the options for large galleries need them.

#include <vector>

#include "core/file_list.h"
#include "gallery/jpeg_facts.h"

namespace vellumark {

// ReadJpegFacts of every file of `paths`, in their order: read in batches on every core.
std::vector<JpegFacts> ReadJpegFactsOfEach(const FileList& paths, JpegFactsWanted wanted);

}  // namespace vellumark
