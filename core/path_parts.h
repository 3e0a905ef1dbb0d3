// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace vellumark {

// Paths are split at "/" only: ":" and "\" are ordinary characters in a Linux file name.

// The folder that holds `path`: everything before the last "/", except that the root keeps
// its "/" ("/pics/a.jpg" gives "/pics", "/a.jpg" gives "/"). Empty when there is no "/".
std::string_view FolderPart(std::string_view path);

// The text after the last "/"; the whole path when it holds none.
std::string_view NamePart(std::string_view path);

// `folder`, then "/" unless `folder` already ends in one, then `name`.
std::string JoinFolderAndName(std::string_view folder, std::string_view name);

}  // namespace vellumark
