// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/folder_chooser.h"

#include "core/path_parts.h"

namespace vellumark {

// Splits a folder's path, freed of trailing slashes, into the parent to open and the name to
// select.
ChooserStart ChooserStartFor(std::string_view folder) {
    // A trailing "/" names the same folder.
    while (folder.size() > 1 && folder.ends_with('/'))
        folder.remove_suffix(1);
    // "//" ends here too: the loop keeps one slash.
    if (folder == "/") return {.open_in = "/", .selected = {}};
    const std::string_view parent = FolderPart(folder);
    return {.open_in = parent.empty() ? "." : std::string(parent),
            .selected = std::string(NamePart(folder))};
}

}  // namespace vellumark
