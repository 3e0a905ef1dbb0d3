// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Finds and loads the thumbnail maker module (see thumbnails/thumbnail_maker_module.h), for the
// window program and vellumark-thumbnails. No Qt: the window program also answers
// --check-thumbnail-maker before Qt starts.

#include <string>
#include <vector>

#include "thumbnails/thumbnail_maker_module.h"

namespace vellumark {

struct LoadedThumbnailMaker {
    const ThumbnailMaker* maker = nullptr;  // null when no module could be used
    std::string path;                       // the module in use
    std::string problem;                    // why none could be used, one line per place tried
};

// Where the module is looked for, in order: beside the program (the build tree), the installed
// folder relative to the program, then, in builds with tests, the build tree's module (the
// tests run from other folders).
std::vector<std::string> ThumbnailMakerPlaces(const std::string& program_folder);

// Loads the first module of `places` that opens and matches this build. A module once loaded
// stays loaded.
LoadedThumbnailMaker LoadThumbnailMaker(const std::vector<std::string>& places);

// The running program's maker, loaded on the first call from the places around the program;
// later calls give the same answer. Safe from any thread.
const LoadedThumbnailMaker& ProgramThumbnailMaker();

// Keeps libvips from loading its plugin modules when the maker starts it (why in the .cpp). It
// sets an environment variable, so it is called first thing in main, while the program has
// one thread.
void KeepLibvipsModulesOut();

// Its writer, as a ThumbnailWriterLoader gives it: null, with the places tried and why each
// failed, when there is no maker.
ThumbnailWriter ProgramThumbnailWriter(std::string& problem);

}  // namespace vellumark
