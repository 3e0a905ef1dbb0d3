// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string_view>

namespace vellumark {

// Writes every byte to the descriptor, going on after short writes and EINTR; false on an error.
bool WriteAll(int fd, std::string_view bytes);

}  // namespace vellumark
