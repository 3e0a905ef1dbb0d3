// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/read_file.h"

#include <fstream>
#include <iterator>

namespace vellumark {

std::optional<std::string> ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file) return std::nullopt;
    // Sized once up front: a file of hundreds of megabytes must not pass through a string that
    // doubles as it grows. Special files report no size and are read to their end below.
    const std::streamoff size = file.tellg();
    std::string bytes;
    if (size > 0) {
        bytes.resize(static_cast<std::size_t>(size));
        file.seekg(0);
        file.read(bytes.data(), size);
        bytes.resize(static_cast<std::size_t>(file.gcount()));
        if (file.bad()) return std::nullopt;
        file.clear();
    } else {
        file.clear();
        file.seekg(0);
    }
    // A file that grew while being read is read to its end all the same.
    bytes.append(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    if (file.bad()) return std::nullopt;
    return bytes;
}

}  // namespace vellumark
