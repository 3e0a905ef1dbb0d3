// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace vellumark {

// `name` (a file name or path) as a tool may print it on a terminal: control characters (bytes
// 0x00-0x1F and 0x7F, and the C1 controls U+0080-U+009F as UTF-8 writes them) as "\xHH" for
// each of their bytes, and a backslash as "\\", so that a name can neither move the cursor,
// clear the screen, start a line of its own nor pass for another name. Every other byte stays
// as it is: UTF-8 names, and bytes that are not UTF-8, read as they would in a file manager.
std::string PrintableName(std::string_view name);

}  // namespace vellumark
