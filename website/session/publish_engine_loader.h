// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Finds and loads the publish engine module (see publish_engine.h) for the window program.

#include <string>
#include <vector>

#include "core/program_module.h"
#include "website/session/publish_engine.h"

namespace vellumark::website {

using LoadedPublishEngine = LoadedModule<PublishEngine>;

// Where the module is looked for: beside the program, the installed module folder, and in
// builds with tests the build tree's module.
std::vector<std::string> PublishEnginePlaces(const std::string& program_folder);

// Loads the first module of `places` that opens and matches this build. A module once loaded
// stays loaded.
LoadedPublishEngine LoadPublishEngine(const std::vector<std::string>& places);

// The running program's engine, loaded on the first call from the places around the program;
// later calls give the same answer. Safe from any thread.
const LoadedPublishEngine& ProgramPublishEngine();

// Its table: null, with the places tried and why each failed, when there is no engine.
const PublishEngine* ProgramPublishEngineTable(std::string& problem);

}  // namespace vellumark::website
