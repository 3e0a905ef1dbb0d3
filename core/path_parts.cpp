// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/path_parts.h"

#include <string.h>  // NOLINT(modernize-deprecated-headers): GNU memrchr, which <cstring> lacks

namespace vellumark {

std::string_view FolderPart(std::string_view path) {
    const std::size_t last = path.rfind('/');
    if (last == std::string_view::npos) return {};
    // Keep the separator when it is the root's, or when it follows another one ("//a").
    const bool keep_separator = last == 0 || path[last - 1] == '/';
    return path.substr(0, keep_separator ? last + 1 : last);
}

std::string_view NamePart(std::string_view path) {
    // memrchr compares many bytes at a time: this runs for every path of a gallery.
    const void* last = memrchr(path.data(), '/', path.size());
    if (last == nullptr) return path;
    return path.substr(static_cast<std::size_t>(static_cast<const char*>(last) - path.data()) + 1);
}

std::string JoinFolderAndName(std::string_view folder, std::string_view name) {
    std::string joined;
    joined.reserve(folder.size() + 1 + name.size());
    joined.append(folder);
    if (!folder.ends_with('/')) joined.push_back('/');
    joined.append(name);
    return joined;
}

}  // namespace vellumark
