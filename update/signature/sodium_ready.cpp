// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/signature/sodium_ready.h"

#include <sodium.h>

#include <stdexcept>

namespace vellumark::update {

void RequireSodium() {
    // sodium_init() is safe to call from several threads and again after it succeeded.
    if (sodium_init() < 0) throw std::runtime_error("libsodium cannot be initialised");
}

}  // namespace vellumark::update
