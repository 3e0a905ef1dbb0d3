// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vellumark {

// One environment variable's value, or nullptr when it is not set.
using EnvironmentLookup = std::function<const char*(const char*)>;

// The files of Qt's X11 platform that QApplication is about to load, where the environment
// and the program's arguments leave no doubt that Qt will choose that platform: the platform
// plugin (which brings some twenty libraries of its own), the cursor library it loads beside
// it, and the input method plugin it takes when none is named. None where Qt might choose
// otherwise: another platform named, a Wayland session, a plugin folder of the user's. A
// wrong guess would cost only the loading, never a change in what Qt does.
std::vector<std::string> PlatformFilesToPreload(const EnvironmentLookup& variable,
                                                const std::vector<std::string_view>& arguments,
                                                const std::string& plugins_folder);

// Loads those files now, from Qt's own plugin folder, and keeps them loaded, as Qt does; Qt
// then finds them there. Loading a library changes the process's memory map many times over
// (its pages mapped, written with its relocations, protected again), and while another
// thread of the process runs on another core each change must reach that core too: the
// kernel interrupts it to flush its cache of address translations, and the two threads take
// turns at the map's lock. So call this before the program starts its first thread. Reads
// the environment. A file that cannot be loaded is left to Qt, which says why.
void PreloadPlatformFiles(const std::vector<std::string_view>& arguments);

}  // namespace vellumark
