// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The program's own modules: shared objects it loads when a feature is first used (making
// thumbnails, publishing), so that the libraries they bring stay out of its start. Where they
// are looked for, and how one is opened. Program and modules come from the same build.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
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

// Why the table a module's entry point gave cannot be used, or nothing: "PATH: not a WHAT" when
// it is missing or not `complete`, "PATH: made for another version of the program" when its
// layout is not `layout` or its version not this build's.
std::string TableProblem(const std::string& path, std::string_view what, bool complete,
                         int table_layout, const char* table_version, int layout);

// A module's table (a struct of `int layout`, `const char* version` and its functions), as its
// entry point, a function of no arguments, gives it.
template <typename Table>
struct LoadedModule {
    const Table* table = nullptr;  // null when no module could be used
    std::string path;              // the module in use
    std::string problem;           // why none could be used, one line per place tried
};

// Loads the first module of `places` whose table is complete and of this build's layout and
// version. A module once loaded stays loaded.
template <typename Table>
LoadedModule<Table> LoadModuleTable(const std::vector<std::string>& places, const char* entry_point,
                                    std::string_view what, int layout,
                                    bool (*complete)(const Table&)) {
    LoadedModule<Table> loaded;
    ModuleSearch search = FirstUsableModule(places, what, [&](const std::string& place) {
        std::string problem;
        const std::optional<OpenedModule> module = OpenModule(place, entry_point, what, problem);
        if (!module) return problem;
        using Entry = const Table* (*)();
        const Table* found = reinterpret_cast<Entry>(module->entry)();
        problem = found == nullptr ? TableProblem(place, what, false, 0, nullptr, layout)
                                   : TableProblem(place, what, complete(*found), found->layout,
                                                  found->version, layout);
        if (problem.empty()) {
            loaded.table = found;
        } else {
            CloseModule(*module);
        }
        return problem;
    });
    loaded.path = search.path.value_or("");
    loaded.problem = std::move(search.problem);
    return loaded;
}

}  // namespace vellumark
