// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <ostream>

namespace vellumark {

// vellumark-thumbnails: makes the thumbnails of a pictures folder. Prints failures and
// thumbnails without a picture to `err`, a progress bar there too when `err_is_terminal`, and
// one summary line to `out`. Exit code 0 when every picture has its thumbnail, 1 when some
// failed or the folders are unusable, 2 for a wrong command line.
int RunThumbnailsProgram(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
                         bool err_is_terminal);

}  // namespace vellumark
