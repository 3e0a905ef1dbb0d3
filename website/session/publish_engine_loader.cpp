// SPDX-License-Identifier: GPL-3.0-or-later
#include "website/session/publish_engine_loader.h"

#include <string_view>
#include <utility>

#include "core/program_module.h"

namespace vellumark::website {

// Finds the engine module, loads its function table and keeps the outcome for the life of the
// process. The first two functions work on whatever folder and places they are given; the last two
// apply them to the running program and share one stored result.
std::vector<std::string> PublishEnginePlaces(const std::string& program_folder) {
    return ProgramModulePlaces(program_folder, kPublishEngineFileName,
                               VELLUMARK_PUBLISH_ENGINE_BUILD_PATH);
}

LoadedPublishEngine LoadPublishEngine(const std::vector<std::string>& places) {
    return LoadModuleTable<PublishEngine>(places, kPublishEngineEntryPoint, "publish engine module",
                                          kPublishEngineLayout, [](const PublishEngine& engine) {
                                              // One null entry turns the whole table down, so
                                              // callers need not test each function before calling
                                              // it.
                                              return engine.test_connection != nullptr &&
                                                     engine.publish_and_check != nullptr &&
                                                     engine.remove_known_host_keys != nullptr &&
                                                     engine.store_password != nullptr &&
                                                     engine.look_up_password != nullptr;
                                          });
}

const LoadedPublishEngine& ProgramPublishEngine() {
    // The static is initialised once, and threads that arrive meanwhile wait for it. A failed load
    // is kept as well, so later calls do not search again.
    static const LoadedPublishEngine loaded =
        LoadPublishEngine(PublishEnginePlaces(RunningProgramFolder()));
    return loaded;
}

const PublishEngine* ProgramPublishEngineTable(std::string& problem) {
    const LoadedPublishEngine& loaded = ProgramPublishEngine();
    problem = loaded.problem;
    return loaded.table;
}

}  // namespace vellumark::website
