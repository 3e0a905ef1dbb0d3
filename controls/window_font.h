// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFont>
#include <QStringList>

namespace vellumark {

// The font of the program's windows: Tahoma at 11 pixels (8 points at 96 dots per inch) where it
// is installed, otherwise a sans-serif face of similar width, so that every caption still fits
// the box it was laid out for.
QFont WindowFont();

// The window's title: Verdana at 21 pixels, or a face of its family.
QFont TitleFont();

// The families the two fonts are chosen from, most wanted first.
QStringList PreferredWindowFamilies();
QStringList PreferredTitleFamilies();

// The families of `preferred` that are installed, in their order; all of `preferred` when none
// is, so that the system's substitutes apply. The font chosen is the same either way, found
// sooner: for each family it cannot find, Qt first asks the system for that family's
// substitutes, a search over every installed font.
QStringList InstalledFamilies(const QStringList& preferred);

}  // namespace vellumark
