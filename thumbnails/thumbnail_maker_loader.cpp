// SPDX-License-Identifier: GPL-3.0-or-later
#include "thumbnails/thumbnail_maker_loader.h"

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

ThumbnailWriter ProgramThumbnailWriter(std::string& problem) {
    const LoadedThumbnailMaker& loaded = ProgramThumbnailMaker();
    if (loaded.maker == nullptr) {
        problem = loaded.problem;
        return nullptr;
    }
    return loaded.maker->write_thumbnail;
}

}  // namespace vellumark
