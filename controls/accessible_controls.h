// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace vellumark {

// Lets assistive technologies see our own drawn controls for what they are (check boxes,
// progress bar, title label) and the program's plain top-level windows as windows. Call once
// the application object exists and before the first window is made: Qt keeps the first
// description it gives of an object. Calling it again changes nothing.
void InstallAccessibleControls();

}  // namespace vellumark
