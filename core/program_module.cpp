// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/program_module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>

#include "core/build_settings.h"
#include "core/path_parts.h"

namespace vellumark {

// Locates shared objects, opens them and explains why one cannot be used. ProgramModulePlaces
// lists the candidates, and FirstUsableModule walks them with a callback; LoadModuleTable supplies
// one that calls OpenModule, then TableProblem, and closes a module whose table is refused.
// Problems travel as text, and an empty string means success.
std::string RunningProgramFolder() {
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
    // readlink cuts a long path silently and adds no terminator, so a full buffer may hold only
    // part of the path; the length must bound the view below.
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof path) return ".";
    return std::string(FolderPart(std::string_view(path, static_cast<std::size_t>(length))));
}

std::vector<std::string> ProgramModulePlaces(const std::string& program_folder,
                                             const std::string& file_name,
                                             std::string_view build_path) {
    // Existence is not tested here: a missing file shows up as a failed open, and the search moves
    // on.
    std::vector<std::string> places = {
        JoinFolderAndName(program_folder, file_name),
        JoinFolderAndName(JoinFolderAndName(program_folder, VELLUMARK_MODULE_FOLDER_FROM_PROGRAM),
                          file_name)};
    if (!build_path.empty()) places.emplace_back(build_path);
    return places;
}

// RTLD_NOW resolves the module's functions while opening, so a missing one fails here and not at
// its first call. `problem` is left untouched on success.
std::optional<OpenedModule> OpenModule(const std::string& path, const char* entry_point,
                                       std::string_view what, std::string& problem) {
    // RTLD_LOCAL keeps the module's libraries' symbols to it; a failed open leaves nothing
    // loaded.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        // dlerror clears the message it returns, so it is called once and kept; it may also return
        // null.
        const char* error = dlerror();
        problem = error != nullptr ? error : path + ": cannot be loaded";
        return std::nullopt;
    }
    void* entry = dlsym(handle, entry_point);
    if (entry == nullptr) {
        dlclose(handle);
        problem = path + ": not a " + std::string(what);
        return std::nullopt;
    }
    return OpenedModule{handle, entry};
}

// The handle is not reset, so close an opened module only once. Its entry point and table must not
// be used afterwards.
void CloseModule(const OpenedModule& module) {
    if (module.handle != nullptr) dlclose(module.handle);
}

ModuleSearch FirstUsableModule(const std::vector<std::string>& places, std::string_view what,
                               const std::function<std::string(const std::string&)>& try_place) {
    ModuleSearch search;
    for (const std::string& place : places) {
        const std::string problem = try_place(place);
        // Success drops the problems gathered from earlier places.
        if (problem.empty()) return {place, {}};
        if (!search.problem.empty()) search.problem += '\n';
        search.problem += problem;
    }
    // Without this an empty list would give neither a path nor a reason.
    if (places.empty()) search.problem = "no place to look for the " + std::string(what);
    return search;
}

std::string TableProblem(const std::string& path, std::string_view what, bool complete,
                         int table_layout, const char* table_version, int layout) {
    if (!complete) return path + ": not a " + std::string(what);
    // The null test must come before the version comparison.
    if (table_layout != layout || table_version == nullptr || table_version != build::kVersion)
        return path + ": made for another version of the program";
    return {};
}

}  // namespace vellumark
