// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/file_contents.h"

#include <fstream>
#include <sstream>

namespace vellumark::testing_support {

// Copies the file through its stream buffer; an empty file gives an empty string, one that cannot
// be opened gives nothing.
std::optional<std::string> ReadWholeFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    std::ostringstream contents;
    contents << file.rdbuf();
    return contents.str();
}

}  // namespace vellumark::testing_support
