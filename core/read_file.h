// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>

namespace vellumark {

// The whole content of the file at `path`, byte for byte; nothing when it cannot be opened or
// a read fails part way (a folder, a file that vanished, an I/O error).
std::optional<std::string> ReadFile(const std::string& path);

}  // namespace vellumark
