// SPDX-License-Identifier: GPL-3.0-or-later
#include "thumbnails/cancellable_source.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace vellumark {
namespace {

// libjpeg asks for 4 KiB at a time. A progressive picture can pack dozens of scans in that
// much, each a pass over the whole picture; a tenth of it keeps a cancel within a scan or two.
constexpr gint64 kSmallRead = 512;

}  // namespace

CancellableSource::CancellableSource(const std::string& path, const std::atomic<bool>* cancel,
                                     bool small_reads)
    : fd_(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK)),
      cancel_(cancel),
      largest_read_(small_reads ? kSmallRead : G_MAXINT64) {
    if (fd_ < 0) return;
    source_ = vips_source_custom_new();
    g_signal_connect(source_, "read", G_CALLBACK(&CancellableSource::Read), this);
    g_signal_connect(source_, "seek", G_CALLBACK(&CancellableSource::Seek), this);
}

CancellableSource::~CancellableSource() {
    if (source_ != nullptr) g_object_unref(source_);
    if (fd_ >= 0) close(fd_);
}

gint64 CancellableSource::Read(VipsSourceCustom*, void* buffer, gint64 length, gpointer self) {
    auto* source = static_cast<CancellableSource*>(self);
    if (source->cancel_ != nullptr && source->cancel_->load()) {
        source->cancelled_ = true;
        return -1;
    }
    for (;;) {
        const ssize_t got = read(source->fd_, buffer,
                                 static_cast<std::size_t>(std::min(length, source->largest_read_)));
        if (got >= 0 || errno != EINTR) return got;
    }
}

gint64 CancellableSource::Seek(VipsSourceCustom*, gint64 offset, int whence, gpointer self) {
    return lseek(static_cast<CancellableSource*>(self)->fd_, offset, whence);
}

void KillWhenCancelled(VipsImage* image, const std::atomic<bool>* cancel) {
    if (cancel == nullptr) return;
    vips_image_set_progress(image, TRUE);
    g_signal_connect(image, "eval",
                     G_CALLBACK(+[](VipsImage* evaluated, VipsProgress*, gpointer flag) {
                         if (static_cast<const std::atomic<bool>*>(flag)->load())
                             vips_image_set_kill(evaluated, TRUE);
                     }),
                     const_cast<std::atomic<bool>*>(cancel));
}

}  // namespace vellumark
