// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/platform_preload.h"

#include <dlfcn.h>

#include <QFile>
#include <QLibraryInfo>
#include <algorithm>
#include <cstdlib>

namespace vellumark {
namespace {

bool IsSet(const char* value) {
    return value != nullptr && *value != '\0';
}

bool Equals(const char* value, std::string_view expected) {
    return value != nullptr && std::string_view(value) == expected;
}

// Qt reads its own options with one dash or two: -platform, -platformpluginpath and the rest.
bool NamesPlatform(std::string_view argument) {
    if (argument.starts_with("--")) argument.remove_prefix(1);
    return argument.starts_with("-platform");
}

// Qt's own choice, as far as it can be foreseen: the platform named, else Wayland's in a Wayland
// session, else X11's where there is a display.
bool QtWillChooseX11(const EnvironmentLookup& variable,
                     const std::vector<std::string_view>& arguments) {
    if (std::any_of(arguments.begin(), arguments.end(), NamesPlatform)) return false;
    // Another folder might hold another build of the same plugin.
    if (IsSet(variable("QT_PLUGIN_PATH")) || IsSet(variable("QT_QPA_PLATFORM_PLUGIN_PATH")))
        return false;
    const char* named = variable("QT_QPA_PLATFORM");
    if (IsSet(named)) {
        // "xcb:option=value" passes options to it; "wayland;xcb" is a list Qt tries in turn.
        const std::string_view platform(named);
        return platform == "xcb" || platform.starts_with("xcb:");
    }
    if (IsSet(variable("WAYLAND_DISPLAY")) || Equals(variable("XDG_SESSION_TYPE"), "wayland"))
        return false;
    return IsSet(variable("DISPLAY"));
}

// With no input method named (or an empty name) Qt's X11 platform takes the compose plugin.
bool QtWillTakeComposeInput(const EnvironmentLookup& variable) {
    const char* named = variable("QT_IM_MODULE");
    return !IsSet(named) || Equals(named, "compose");
}

}  // namespace

std::vector<std::string> PlatformFilesToPreload(const EnvironmentLookup& variable,
                                                const std::vector<std::string_view>& arguments,
                                                const std::string& plugins_folder) {
    std::vector<std::string> files;
    if (plugins_folder.empty() || !QtWillChooseX11(variable, arguments)) return files;
    files.push_back(plugins_folder + "/platforms/libqxcb.so");
    // Loaded by its name, as the platform loads it for its cursors.
    files.emplace_back("libXcursor.so.1");
    if (QtWillTakeComposeInput(variable))
        files.push_back(plugins_folder +
                        "/platforminputcontexts/libcomposeplatforminputcontextplugin.so");
    return files;
}

void PreloadPlatformFiles(const std::vector<std::string_view>& arguments) {
    const std::string plugins_folder =
        QFile::encodeName(QLibraryInfo::path(QLibraryInfo::PluginsPath)).toStdString();
    const EnvironmentLookup variable = [](const char* name) { return std::getenv(name); };
    for (const std::string& file : PlatformFilesToPreload(variable, arguments, plugins_folder)) {
        // Never closed: Qt keeps its platform for the life of the process, and takes this
        // handle's library when it loads the same file.
        if (dlopen(file.c_str(), RTLD_LAZY) == nullptr) dlerror();
    }
}

}  // namespace vellumark
