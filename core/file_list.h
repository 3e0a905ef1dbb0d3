// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

namespace vellumark {

// An ordered list of full paths. New entries go at the end, nothing keeps it sorted and
// duplicates are allowed. Paths are bytes, exactly as the file system or the user gave them.
using FileList = std::vector<std::string>;

}  // namespace vellumark
