// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace vellumark::website {

// Puts `bytes` at `path` so that the file is always either the old one or the whole new one,
// also after a crash: a temporary file in the same folder, written, flushed to the disk and
// renamed over it. The folder and its parents are made when missing (mode 0700: the files of
// this program's own). False, with `problem` saying what failed, and nothing left behind.
bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string& problem);

}  // namespace vellumark::website
