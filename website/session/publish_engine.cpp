// SPDX-License-Identifier: GPL-3.0-or-later
#include "website/session/publish_engine.h"

#include "core/build_settings.h"
#include "website/session/host_key_removal.h"

namespace vellumark::website {

const PublishEngine& LinkedPublishEngine() {
    // kVersion is a string literal, so its data ends with a zero byte.
    static const PublishEngine engine{
        kPublishEngineLayout, build::kVersion.data(),  &TestConnection,         &PublishAndCheck,
        &RemoveKnownHostKeys, &secrets::StorePassword, &secrets::LookUpPassword};
    return engine;
}

}  // namespace vellumark::website
