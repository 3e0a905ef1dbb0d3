// SPDX-License-Identifier: GPL-3.0-or-later
#include "website/session/publish_engine.h"

// The only symbol the module shows; everything else is hidden (see CMakeLists.txt).
extern "C" __attribute__((visibility("default"))) const vellumark::website::PublishEngine*
vellumark_publish_engine() {
    return &vellumark::website::LinkedPublishEngine();
}
