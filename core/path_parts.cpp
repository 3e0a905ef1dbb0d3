#include "core/path_parts.h"

namespace vellumark {

std::string_view FolderPart(std::string_view path) {
    const std::size_t last = path.rfind('/');
    if (last == std::string_view::npos) return {};
    // Keep the separator when it is the root's, or when it follows another one ("//a").
    const bool keep_separator = last == 0 || path[last - 1] == '/';
    return path.substr(0, keep_separator ? last + 1 : last);
}

std::string_view NamePart(std::string_view path) {
    const std::size_t last = path.rfind('/');
    return last == std::string_view::npos ? path : path.substr(last + 1);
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
