// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Text crosses into Qt only to be shown: the libraries hold bytes (UTF-8 text, and paths in the
// file system's own encoding), and these turn them into QStrings and back.

#include <QString>

#include <string>
#include <string_view>

namespace vellumark {

// UTF-8 bytes as a QString (bytes that are not UTF-8 show as U+FFFD).
QString FromUtf8Bytes(std::string_view text);

// A path's bytes as the file system's encoding reads them, and back.
QString FromPathBytes(std::string_view path);
std::string ToPathBytes(const QString& path);

}  // namespace vellumark
