// SPDX-License-Identifier: GPL-3.0-or-later
#include "website/transfer/curl_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace vellumark::website {

// Feeds uploads to libcurl from a file or from memory, and collects downloads under a size limit.
// Each class registers its static callback and itself through Attach, so the object must stay in
// place until the transfer is over. The callbacks steer libcurl by the count they return: 0 from a
// reader ends the upload, and a short count from a sink ends the transfer.
LocalFileReader::LocalFileReader(const std::string& path)
    : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    struct stat info {};
    // Opening a directory read-only succeeds, so the type is checked too; the size is the one at
    // opening time.
    if (fd_ >= 0 && ::fstat(fd_, &info) == 0 && S_ISREG(info.st_mode)) {
        size_ = static_cast<std::uint64_t>(info.st_size);
    } else if (fd_ >= 0) {
        ::close(fd_);
        // Keeps the destructor from closing the descriptor a second time.
        fd_ = -1;
    }
}

LocalFileReader::~LocalFileReader() {
    if (fd_ >= 0) ::close(fd_);
}

bool LocalFileReader::SeekTo(std::uint64_t offset) {
    // An offset equal to the size is accepted and leaves nothing to read; without an open file
    // lseek fails.
    return offset <= size_ && ::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) >= 0;
}

void LocalFileReader::Attach(CURL* handle) {
    curl_easy_setopt(handle, CURLOPT_READFUNCTION, &LocalFileReader::Read);
    curl_easy_setopt(handle, CURLOPT_READDATA, this);
    // Lets libcurl rewind the file when it has to send the data again.
    curl_easy_setopt(handle, CURLOPT_SEEKFUNCTION, &LocalFileReader::Seek);
    curl_easy_setopt(handle, CURLOPT_SEEKDATA, this);
}

int LocalFileReader::Seek(void* self, curl_off_t offset, int origin) {
    const auto* reader = static_cast<LocalFileReader*>(self);
    return ::lseek(reader->fd_, static_cast<off_t>(offset), origin) >= 0 ? CURL_SEEKFUNC_OK
                                                                         : CURL_SEEKFUNC_FAIL;
}

std::size_t LocalFileReader::Read(char* buffer, std::size_t size, std::size_t count, void* self) {
    auto* reader = static_cast<LocalFileReader*>(self);
    while (true) {
        const ssize_t got = ::read(reader->fd_, buffer, size * count);
        if (got >= 0) return static_cast<std::size_t>(got);
        // A read interrupted by a signal is tried again; any other error aborts the transfer.
        if (errno != EINTR) return CURL_READFUNC_ABORT;
    }
}

void MemoryReader::Attach(CURL* handle) {
    curl_easy_setopt(handle, CURLOPT_READFUNCTION, &MemoryReader::Read);
    curl_easy_setopt(handle, CURLOPT_READDATA, this);
}

std::size_t MemoryReader::Read(char* buffer, std::size_t size, std::size_t count, void* self) {
    auto* reader = static_cast<MemoryReader*>(self);
    // With 10 bytes left and room for 4, successive calls give 4, 4, 2 and then 0.
    const std::size_t taken = std::min(size * count, reader->bytes_.size());
    std::copy_n(reader->bytes_.data(), taken, buffer);
    reader->bytes_.remove_prefix(taken);
    return taken;
}

void BoundedSink::Attach(CURL* handle) {
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &BoundedSink::Write);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, this);
}

std::size_t BoundedSink::Write(char* data, std::size_t size, std::size_t count, void* self) {
    auto* sink = static_cast<BoundedSink*>(self);
    const std::size_t length = size * count;
    // A block that would cross the limit is dropped whole: with 8 of 10 bytes held, 2 more fit,
    // but 3 are refused.
    if (sink->bytes_.size() + length > sink->max_bytes_) {
        sink->overflowed_ = true;
        return 0;  // anything short of `length` makes libcurl end the transfer
    }
    sink->bytes_.append(data, length);
    return length;
}

void HeadSink::Attach(CURL* handle) {
    // Both ends of a range are inclusive, so a count of 512 asks for "0-511".
    range_ = "0-" + std::to_string(count_ - 1);
    curl_easy_setopt(handle, CURLOPT_RANGE, range_.c_str());
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &HeadSink::Write);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, this);
}

std::size_t HeadSink::Write(char* data, std::size_t size, std::size_t count, void* self) {
    auto* sink = static_cast<HeadSink*>(self);
    const std::size_t length = size * count;
    // A server may ignore the range and send everything: with 90 of 100 bytes held, a block of 30
    // adds only 10.
    const std::size_t wanted = std::min<std::uint64_t>(length, sink->count_ - sink->bytes_.size());
    sink->bytes_.append(data, wanted);
    return wanted;  // short once the head is complete: libcurl ends the transfer
}

}  // namespace vellumark::website
