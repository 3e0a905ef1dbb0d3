// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "website/run/send_files.h"

namespace vellumark::website {

// "12/80 files, 2.1 MB of 30.0 MB, 1.2 MB/s, 0:24 left", `seconds` into the sending: the rate
// once bytes have gone, the time left until the last byte. The terminal's bar and the window's
// progress say the same.
std::string ProgressText(const SendProgress& progress, double seconds);

}  // namespace vellumark::website
