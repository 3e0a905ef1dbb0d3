// SPDX-License-Identifier: GPL-3.0-or-later
#include "thumbnails/vips_session.h"

#include <vips/vips.h>
// Not among the headers vips.h brings, and needs them first.
#include <vips/vector.h>

#include <libintl.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "thumbnails/thumbnail_maker_module.h"

namespace vellumark {

namespace {

// Started under the home without modules, libvips bound its translations to a folder under
// that home too; they are where libvips was installed. Their domain is named after libvips'
// version ("vips8.14").
void FindVipsTranslations() {
    const char* home = std::getenv("VIPSHOME");
    if (home == nullptr || std::strcmp(home, kVipsHomeWithoutModules) != 0) return;
    const std::string domain =
        "vips" + std::to_string(VIPS_MAJOR_VERSION) + "." + std::to_string(VIPS_MINOR_VERSION);
    bindtextdomain(domain.c_str(), VELLUMARK_VIPS_LOCALE_FOLDER);
}

}  // namespace

bool StartVips() {
    static std::once_flag once;
    static bool started = false;
    std::call_once(once, [] {
        started = vips_init("vellumark") == 0;
        if (!started) return;
        FindVipsTranslations();
        // libvips is left as it asks to be, its own threads ended, before the program ends
        // (LeakSanitizer's check at exit crashed reading those threads' storage once libvips
        // came in a module). Every run has ended by then: the programs wait for theirs.
        std::atexit([] { vips_shutdown(); });
        // Our workers are the parallelism; libvips' own threads would only compete with them.
        vips_concurrency_set(1);
        // Every picture is read once: caching operations would only hold memory.
        vips_cache_set_max(0);
        vips_cache_set_max_mem(0);
        // No run-time compiled vector code (liborc): liborc 0.4.33 corrupts its code memory
        // when several pictures are shrunk side by side, since each one compiles its own,
        // and a run of thousands crashes. Shrinking without it takes the same time.
        vips_vector_set_enabled(FALSE);
        // Only the JPEG loader is ever wanted; refuse the loaders libvips marks as unsafe for
        // files from elsewhere.
        vips_block_untrusted_set(TRUE);
        // A damaged picture is reported by name once; libvips' own warnings about each of its
        // tiles would only bury that line.
        g_log_set_handler(
            "VIPS", G_LOG_LEVEL_WARNING,
            [](const gchar*, GLogLevelFlags, const gchar*, gpointer) {}, nullptr);
    });
    return started;
}

}  // namespace vellumark
