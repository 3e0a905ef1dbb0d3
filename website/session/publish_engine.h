// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What publishing needs of libcurl, libssh2, OpenSSL and the desktop's keyring, behind one table
// of functions. The window program loads it as a module (vellumark-publish-engine.so) when
// "Publish..." is first opened, so that those libraries, some forty with theirs, stay out of
// its start; vellumark-publish and the tests link it. Program and module come from the same
// build; the version and layout checks only turn a stray older module into a clear refusal.

#include <atomic>
#include <chrono>
#include <string>
#include <string_view>

#include "secrets/keyring.h"
#include "website/session/connection_test.h"
#include "website/session/publish_and_check.h"

namespace vellumark::website {

// Raised whenever PublishEngine changes shape.
inline constexpr int kPublishEngineLayout = 1;

struct PublishEngine {
    int layout = kPublishEngineLayout;
    const char* version = nullptr;  // the version of the build the engine comes from
    ConnectionReport (*test_connection)(const PublishRequest& request,
                                        const std::atomic<bool>& cancel) = nullptr;
    PublishAndCheckResult (*publish_and_check)(const PublishRequest& request, PublishView& view,
                                               bool check,
                                               const std::atomic<bool>& cancel) = nullptr;
    bool (*remove_known_host_keys)(const std::string& known_hosts_path, const std::string& host,
                                   int port, std::string& problem) = nullptr;
    secrets::KeyringResult (*store_password)(const secrets::SiteKey& site,
                                             std::string_view password,
                                             std::chrono::milliseconds deadline) = nullptr;
    secrets::KeyringResult (*look_up_password)(const secrets::SiteKey& site,
                                               std::chrono::milliseconds deadline) = nullptr;
};

inline constexpr char kPublishEngineEntryPoint[] = "vellumark_publish_engine";
inline constexpr char kPublishEngineFileName[] = "vellumark-publish-engine.so";
using PublishEngineEntry = const PublishEngine* (*)();

// The engine linked into the running program.
const PublishEngine& LinkedPublishEngine();

}  // namespace vellumark::website
