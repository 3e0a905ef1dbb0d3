// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFont>

namespace vellumark {

// The font of the program's windows: Tahoma at 11 pixels (8 points at 96 dots per inch) where it
// is installed, otherwise a sans-serif face of similar width, so that every caption still fits
// the box it was laid out for.
QFont WindowFont();

}  // namespace vellumark
