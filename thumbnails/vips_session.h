// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace vellumark {

// Starts libvips once per process, set up for many small jobs side by side: each worker thread
// makes one thumbnail at a time, so libvips runs one thread per pipeline and keeps no cache of
// decoded pictures. False when libvips could not start.
bool StartVips();

}  // namespace vellumark
