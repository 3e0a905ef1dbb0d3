// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <vips/vips.h>

#include <atomic>
#include <string>

namespace vellumark {

// A picture file as a libvips source that stops giving bytes once `cancel` is set, so that the
// decoder fails at its next read.
class CancellableSource {
public:
    // libjpeg takes in every scan of a progressive picture within one call, and its reads are
    // the only moments it hands control back: `small_reads` keeps those moments close together
    // (a tenth of the reads it asks for), at a cost of about a fifth more CPU time for a
    // sequential picture, which needs none of it.
    CancellableSource(const std::string& path, const std::atomic<bool>* cancel, bool small_reads);
    ~CancellableSource();
    CancellableSource(const CancellableSource&) = delete;
    CancellableSource& operator=(const CancellableSource&) = delete;

    // The source; null when the file cannot be opened.
    VipsSource* get() const { return source_ != nullptr ? VIPS_SOURCE(source_) : nullptr; }
    // Whether a read was refused because of `cancel`.
    bool cancelled() const { return cancelled_; }

private:
    static gint64 Read(VipsSourceCustom*, void* buffer, gint64 length, gpointer self);
    static gint64 Seek(VipsSourceCustom*, gint64 offset, int whence, gpointer self);

    int fd_ = -1;
    const std::atomic<bool>* cancel_;
    gint64 largest_read_;
    std::atomic<bool> cancelled_{false};  // set on libvips' worker thread
    VipsSourceCustom* source_ = nullptr;
};

// Kills the evaluation of `image` (and of the images made from it) at its next tile once
// `cancel` is set; `cancel` must outlive the image.
void KillWhenCancelled(VipsImage* image, const std::atomic<bool>* cancel);

}  // namespace vellumark
