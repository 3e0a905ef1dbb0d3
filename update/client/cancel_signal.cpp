// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/client/cancel_signal.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>

namespace vellumark::update {

// Pairs an atomic flag with an eventfd, so that a cancel can be both checked and waited for.
CancelSignal::CancelSignal() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (fd_ < 0) throw std::runtime_error("eventfd() failed");
}

CancelSignal::~CancelSignal() {
    close(fd_);
}

void CancelSignal::Trigger() {
    // Set before the write, so a thread woken by the descriptor already finds the flag true.
    triggered_.store(true);
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(fd_, &one, sizeof one);
}

void CancelSignal::Reset() {
    std::uint64_t count = 0;
    // One read clears any number of triggers; without a trigger it returns at once, as the
    // descriptor is non-blocking.
    [[maybe_unused]] const ssize_t read_count = read(fd_, &count, sizeof count);
    triggered_.store(false);
}

}  // namespace vellumark::update
