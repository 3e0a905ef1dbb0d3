// SPDX-License-Identifier: GPL-3.0-or-later
#include "thumbnails/thumbnail_maker_loader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>

#include "core/build_settings.h"
#include "core/path_parts.h"

namespace vellumark {
namespace {

std::string ProgramFolder() {
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof path) return ".";
    return std::string(FolderPart(std::string_view(path, static_cast<std::size_t>(length))));
}

// Tries one place; the problem is empty when the maker is usable.
std::string TryPlace(const std::string& path, const ThumbnailMaker*& maker) {
    // RTLD_LOCAL keeps libvips's symbols to the module; a failed open leaves nothing loaded.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* error = dlerror();
        return error != nullptr ? error : path + ": cannot be loaded";
    }
    const auto entry =
        reinterpret_cast<ThumbnailMakerEntry>(dlsym(handle, kThumbnailMakerEntryPoint));
    const ThumbnailMaker* found = entry != nullptr ? entry() : nullptr;
    std::string problem;
    if (found == nullptr || found->write_thumbnail == nullptr) {
        problem = path + ": not a thumbnail maker module";
    } else if (found->layout != kThumbnailMakerLayout || found->version == nullptr ||
               found->version != build::kVersion) {
        problem = path + ": made for another version of the program";
    }
    if (!problem.empty()) {
        dlclose(handle);
        return problem;
    }
    maker = found;  // the handle stays open for as long as the program runs
    return {};
}

}  // namespace

std::vector<std::string> ThumbnailMakerPlaces(const std::string& program_folder) {
    std::vector<std::string> places = {
        JoinFolderAndName(program_folder, kThumbnailMakerFileName),
        JoinFolderAndName(JoinFolderAndName(program_folder, VELLUMARK_MODULE_FOLDER_FROM_PROGRAM),
                          kThumbnailMakerFileName)};
#ifdef VELLUMARK_THUMBNAIL_MAKER_BUILD_PATH
    places.emplace_back(VELLUMARK_THUMBNAIL_MAKER_BUILD_PATH);
#endif
    return places;
}

LoadedThumbnailMaker LoadThumbnailMaker(const std::vector<std::string>& places) {
    LoadedThumbnailMaker loaded;
    for (const std::string& place : places) {
        const std::string problem = TryPlace(place, loaded.maker);
        if (problem.empty()) {
            loaded.path = place;
            loaded.problem.clear();
            return loaded;
        }
        if (!loaded.problem.empty()) loaded.problem += '\n';
        loaded.problem += problem;
    }
    if (places.empty()) loaded.problem = "no place to look for the thumbnail maker module";
    return loaded;
}

const LoadedThumbnailMaker& ProgramThumbnailMaker() {
    static const LoadedThumbnailMaker loaded =
        LoadThumbnailMaker(ThumbnailMakerPlaces(ProgramFolder()));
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
