// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The facts of a whole list of JPEG files, as the options for large galleries need them.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "core/file_list.h"
#include "gallery/jpeg_facts.h"

namespace vellumark {

// ReadJpegFacts of every file of `paths`, in their order: read in batches on every core. With
// `record_path` (see JpegFactsRecordPath), a file whose status is the one it had when an
// earlier run read it is not opened: its facts come from the record kept there, which this
// run then brings up to date.
std::vector<JpegFacts> ReadJpegFactsOfEach(const FileList& paths, JpegFactsWanted wanted,
                                           const std::string& record_path = {});

// Where each file's facts go as they are read: called once for each index of the list, from
// whichever worker read it, so calls for different indexes may come at the same time.
using JpegFactsSink = std::function<void(std::size_t index, JpegFacts&& facts)>;

// The same, handing each file's facts to `sink` rather than holding them all: a caller that
// keeps only the sizes or the dates makes no list of whole facts (64 bytes a file).
void ReadJpegFactsOfEach(const FileList& paths, JpegFactsWanted wanted,
                         const std::string& record_path, const JpegFactsSink& sink);

}  // namespace vellumark
