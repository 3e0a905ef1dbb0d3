// SPDX-License-Identifier: GPL-3.0-or-later
#include "thumbnails/thumbnail_maker_loader.h"

#include <optional>
#include <string_view>
#include <utility>

#include "core/build_settings.h"
#include "core/program_module.h"

namespace vellumark {
namespace {

// Tries one place; the problem is empty when the maker is usable.
std::string TryPlace(const std::string& path, const ThumbnailMaker*& maker) {
    std::string problem;
    const std::optional<OpenedModule> module =
        OpenModule(path, kThumbnailMakerEntryPoint, "thumbnail maker module", problem);
    if (!module) return problem;
    const auto entry = reinterpret_cast<ThumbnailMakerEntry>(module->entry);
    const ThumbnailMaker* found = entry();
    if (found == nullptr || found->write_thumbnail == nullptr) {
        problem = path + ": not a thumbnail maker module";
    } else if (found->layout != kThumbnailMakerLayout || found->version == nullptr ||
               found->version != build::kVersion) {
        problem = path + ": made for another version of the program";
    }
    if (!problem.empty()) {
        CloseModule(*module);
        return problem;
    }
    maker = found;  // the module stays loaded for as long as the program runs
    return {};
}

}  // namespace

std::vector<std::string> ThumbnailMakerPlaces(const std::string& program_folder) {
#ifdef VELLUMARK_THUMBNAIL_MAKER_BUILD_PATH
    constexpr std::string_view kBuildPath = VELLUMARK_THUMBNAIL_MAKER_BUILD_PATH;
#else
    constexpr std::string_view kBuildPath;
#endif
    return ProgramModulePlaces(program_folder, kThumbnailMakerFileName, kBuildPath);
}

LoadedThumbnailMaker LoadThumbnailMaker(const std::vector<std::string>& places) {
    LoadedThumbnailMaker loaded;
    ModuleSearch search = FirstUsableModule(
        places, "thumbnail maker module",
        [&loaded](const std::string& place) { return TryPlace(place, loaded.maker); });
    loaded.path = search.path.value_or("");
    loaded.problem = std::move(search.problem);
    return loaded;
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
