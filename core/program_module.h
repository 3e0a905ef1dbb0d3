// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The program's own modules: shared objects it loads when a feature is first used (making
// thumbnails, publishing), so that the libraries they bring stay out of its start. Where they
// are looked for, and how one is opened. Program and modules come from the same build.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellumark {

// The folder of the running program ("." when it cannot be told).
std::string RunningProgramFolder();

// Where the module `file_name` is looked for, in order: beside the program (the build tree),
// the installed module folder relative to the program, then `build_path` when it is not empty
// (builds with tests, whose programs run from folders of their own).
std::vector<std::string> ProgramModulePlaces(const std::string& program_folder,
                                             const std::string& file_name,
                                             std::string_view build_path);

struct OpenedModule {
    void* handle = nullptr;
    void* entry = nullptr;  // the address of the entry point
};

// Opens the module at `path` and finds `entry_point` in it; none, with why in `problem`, when
// either fails (and then nothing stays loaded): "PATH: not a WHAT" for a shared object without
// the entry point. An opened module stays loaded until CloseModule.
std::optional<OpenedModule> OpenModule(const std::string& path, const char* entry_point,
                                       std::string_view what, std::string& problem);
void CloseModule(const OpenedModule& module);

// Tries `places` in order with `try_place`, which gives the problem of a place (empty for a
// usable module); the first usable place, or none with every place's problem, a line each.
struct ModuleSearch {
    std::optional<std::string> path;
    std::string problem;
};
ModuleSearch FirstUsableModule(const std::vector<std::string>& places, std::string_view what,
                               const std::function<std::string(const std::string&)>& try_place);

}  // namespace vellumark
