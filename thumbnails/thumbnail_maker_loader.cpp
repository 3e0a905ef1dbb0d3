// SPDX-License-Identifier: GPL-3.0-or-later
#include "thumbnails/thumbnail_maker_loader.h"

#include <cstdlib>
#include <string_view>
#include <utility>

#include "core/program_module.h"

namespace vellumark {

std::vector<std::string> ThumbnailMakerPlaces(const std::string& program_folder) {
    return ProgramModulePlaces(program_folder, kThumbnailMakerFileName,
                               VELLUMARK_THUMBNAIL_MAKER_BUILD_PATH);
}

LoadedThumbnailMaker LoadThumbnailMaker(const std::vector<std::string>& places) {
    LoadedModule<ThumbnailMaker> loaded = LoadModuleTable<ThumbnailMaker>(
        places, kThumbnailMakerEntryPoint, "thumbnail maker module", kThumbnailMakerLayout,
        [](const ThumbnailMaker& maker) { return maker.write_thumbnail != nullptr; });
    return {loaded.table, std::move(loaded.path), std::move(loaded.problem)};
}

const LoadedThumbnailMaker& ProgramThumbnailMaker() {
    static const LoadedThumbnailMaker loaded =
        LoadThumbnailMaker(ThumbnailMakerPlaces(RunningProgramFolder()));
    return loaded;
}

// libvips loads every plugin module of its folder when it starts. Debian's are the ImageMagick,
// PDF, HEIF, JPEG XL and OpenSlide loaders, which bring some of the heaviest libraries of the
// system: 13-20 ms on one core at the start of a run, while the other workers wait for it. The
// maker reads JPEG only, built into libvips, and blocks the untrusted loaders anyway. libvips
// looks for its modules under its home, VIPSHOME when set; the maker puts libvips'
// translations back where they were installed (vips_session.cpp). A home already set is
// replaced too: libvips itself sets its own for the children of any program that uses it.
// Set here, it also spares libvips setting it from the worker that starts it, beside threads
// that may be reading the environment.
void KeepLibvipsModulesOut() {
    setenv("VIPSHOME", kVipsHomeWithoutModules, /*replace=*/1);
}

ThumbnailWriter ProgramThumbnailWriter(std::string& problem) {
    const LoadedThumbnailMaker& loaded = ProgramThumbnailMaker();
    if (loaded.maker == nullptr) {
        problem = loaded.problem;
        return nullptr;
    }
    return loaded.maker->write_thumbnail;
}

}  // namespace vellumark
