// SPDX-License-Identifier: GPL-3.0-or-later
#include "website/session/publish_engine_loader.h"

#include <optional>
#include <string_view>
#include <utility>

#include "core/build_settings.h"
#include "core/program_module.h"

namespace vellumark::website {
namespace {

// Tries one place; the problem is empty when the engine is usable.
std::string TryPlace(const std::string& path, const PublishEngine*& engine) {
    std::string problem;
    const std::optional<OpenedModule> module =
        OpenModule(path, kPublishEngineEntryPoint, "publish engine module", problem);
    if (!module) return problem;
    const PublishEngine* found = reinterpret_cast<PublishEngineEntry>(module->entry)();
    if (found == nullptr || found->layout != kPublishEngineLayout || found->version == nullptr ||
        found->version != build::kVersion) {
        CloseModule(*module);
        return path + ": made for another version of the program";
    }
    engine = found;  // the module stays loaded for as long as the program runs
    return {};
}

}  // namespace

std::vector<std::string> PublishEnginePlaces(const std::string& program_folder) {
#ifdef VELLUMARK_PUBLISH_ENGINE_BUILD_PATH
    constexpr std::string_view kBuildPath = VELLUMARK_PUBLISH_ENGINE_BUILD_PATH;
#else
    constexpr std::string_view kBuildPath;
#endif
    return ProgramModulePlaces(program_folder, kPublishEngineFileName, kBuildPath);
}

LoadedPublishEngine LoadPublishEngine(const std::vector<std::string>& places) {
    LoadedPublishEngine loaded;
    ModuleSearch search = FirstUsableModule(
        places, "publish engine module",
        [&loaded](const std::string& place) { return TryPlace(place, loaded.engine); });
    loaded.path = search.path.value_or("");
    loaded.problem = std::move(search.problem);
    return loaded;
}

const LoadedPublishEngine& ProgramPublishEngine() {
    static const LoadedPublishEngine loaded =
        LoadPublishEngine(PublishEnginePlaces(RunningProgramFolder()));
    return loaded;
}

}  // namespace vellumark::website
