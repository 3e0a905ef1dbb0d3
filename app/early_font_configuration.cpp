// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/early_font_configuration.h"

#include <fontconfig/fontconfig.h>

#include <system_error>

#include "core/usable_cores.h"

namespace vellumark {

EarlyFontConfiguration::EarlyFontConfiguration() {
    try {
        // FcInit loads the configuration and the font caches it names, and makes them the
        // current configuration; later calls, Qt's among them, find it there.
        reader_ = HelperPlacement().Start(1, [] { FcInit(); });
    } catch (const std::system_error&) {
        // No thread to spare: read it here, as the first font would have.
        FcInit();
    }
}

EarlyFontConfiguration::~EarlyFontConfiguration() {
    Wait();
}

void EarlyFontConfiguration::Wait() {
    if (reader_.joinable()) reader_.join();
}

}  // namespace vellumark
