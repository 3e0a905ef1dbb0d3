// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "thumbnails/thumbnail_result.h"
#include "thumbnails/thumbnail_shape.h"

namespace vellumark {

struct ThumbnailRequest {
    std::string pictures_folder;
    std::string thumbnails_folder;  // made when missing (its parent must exist)
    ThumbnailShape shape;
    unsigned jobs = 0;   // pictures made side by side; 0 for one per core the run may use
    bool force = false;  // make every thumbnail again, also those that could stay
    bool prune = false;  // delete thumbnails whose picture is gone
    // Where the sizes read from the thumbnails' headers are kept for the next run (a
    // JpegFactsRecord per thumbnails folder); empty to keep none.
    std::string facts_records_folder;
};

// Why a run did not start.
enum class ThumbnailRunProblem {
    kNone,
    kBadSize,
    kBadQuality,
    kNoPicturesFolder,
    kPicturesFolderUnreadable,  // exists, but cannot be listed
    kThumbnailsFolderUnreadable,
    kCannotMakeThumbnailsFolder,
    kSameFolder,        // the thumbnails would replace the pictures
    kNoThumbnailMaker,  // a picture needed a thumbnail and nothing could make it (see detail)
};
std::string_view ToText(ThumbnailRunProblem problem);

struct FailedPicture {
    std::string name;
    ThumbnailFailure failure = ThumbnailFailure::kNone;
    std::string detail;
};

struct ThumbnailReport {
    ThumbnailRunProblem problem = ThumbnailRunProblem::kNone;
    std::string problem_detail;  // for kNoThumbnailMaker, why
    std::size_t made = 0;
    std::size_t kept = 0;
    std::vector<FailedPicture> failed;  // in the order of the pictures
    // Thumbnails without a picture of their name: left alone, or deleted when pruning.
    std::vector<std::string> stale;
    std::size_t pruned = 0;
    bool cancelled = false;  // stopped early; what was made stays
};

// A new thumbnails folder beside the pictures folder: "/photos/trip" gives
// "/photos/trip-thumbnails" (a trailing "/" aside).
std::string ThumbnailsFolderBeside(std::string_view pictures_folder);

// Called after each picture with the count done so far and the total, from a worker thread
// (one call at a time).
using ThumbnailProgress = std::function<void(std::size_t done, std::size_t total)>;

// Gives the function that makes one thumbnail, or null with the reason in `problem`. A run asks
// for it once, when the first picture needs a thumbnail: a run with nothing to make never loads
// what makes them (libvips and its libraries, in a module).
using ThumbnailWriterLoader = std::function<ThumbnailWriter(std::string& problem)>;

// Makes the thumbnails of every JPEG in the pictures folder (as ReadFolderFiles lists it) under the
// same names in the thumbnails folder, keeping those that are still current. A bad picture is
// recorded and skipped. Writes nothing outside the thumbnails folder but the record of the
// sizes read, in facts_records_folder. `cancel`, when given and
// set, stops the run: no further picture is started, and those being made stop within moments
// and count as not done. When no writer can be had, the run stops as a cancelled one does, with
// kNoThumbnailMaker.
ThumbnailReport MakeThumbnails(const ThumbnailRequest& request,
                               const ThumbnailWriterLoader& load_writer,
                               const ThumbnailProgress& progress = {},
                               const std::atomic<bool>* cancel = nullptr);

}  // namespace vellumark
