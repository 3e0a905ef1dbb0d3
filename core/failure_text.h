// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace vellumark {

// How an unexpected failure's message is put to the user: as it is, with a "." added when its
// last character comes after "." in character order (byte values compared unsigned), so
// "Disk full" becomes "Disk full." while "Disk full!" and "Done." stay as they are.
std::string FailureText(std::string_view message);

}  // namespace vellumark
