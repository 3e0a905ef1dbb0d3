// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace vellumark::update {

// Makes sure libsodium is initialised before its first use; throws std::runtime_error when it
// cannot be (no usable random source), since nothing can be signed or checked then.
void RequireSodium();

}  // namespace vellumark::update
