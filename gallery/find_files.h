// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/file_list.h"

namespace vellumark {

// A name a listing leaves out, valid only for the call.
using LeftOutName = std::function<void(std::string_view name)>;

// True when `path` names a directory (hidden or not; a relative path counts from the current
// directory). A file of that name does not count.
bool IsExistingDirectory(const std::string& path);

// The JPEG files directly inside `folder`: regular files (or links to them) whose names end in
// ".jpg" or ".jpeg" in any letter case, hidden files (names starting with ".") and subfolders
// left out. Each entry is `folder` as given, "/" unless it already ends in one, and the name.
// Ordered by name as the Windows file system orders a folder (ASCII letters folded to upper
// case, ties by byte order), so that galleries made there pair up the same way here.
// Nothing when the folder cannot be opened or read to its end: a folder that cannot be listed
// is not an empty folder, and callers that delete or report by the listing must tell them apart.
std::optional<FileList> ReadFolderFiles(const std::string& folder);

// The names of the files ReadFolderFiles lists, in its order, without the folder: a caller that
// needs the paths of only some of them makes no path for the others.
std::optional<std::vector<std::string>> ReadFolderNames(const std::string& folder,
                                                        const LeftOutName& on_left_out = {});

// Whether the name `a` comes before `b` in the order of ReadFolderFiles.
bool ComesBeforeInFolder(std::string_view a, std::string_view b);

// The same, also handing every name it leaves out to `on_left_out` as it comes (valid only for
// the call): a caller that looks for other names as well reads the folder once.
std::optional<FileList> ReadFolderFiles(const std::string& folder, const LeftOutName& on_left_out);

}  // namespace vellumark
