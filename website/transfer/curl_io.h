// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Where libcurl reads what it sends and puts what it receives: a local file, bytes in memory,
// a bounded buffer and the head of a file.

#include <curl/curl.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace vellumark::website {

// Reads a whole local file's bytes from `offset` on, as CURLOPT_READFUNCTION wants them.
class LocalFileReader {
public:
    explicit LocalFileReader(const std::string& path);
    ~LocalFileReader();
    LocalFileReader(const LocalFileReader&) = delete;
    LocalFileReader& operator=(const LocalFileReader&) = delete;

    bool is_open() const { return fd_ >= 0; }
    std::uint64_t size() const { return size_; }
    bool SeekTo(std::uint64_t offset);
    // Points the handle's read callback at this file, and its seek callback (libcurl seeks to
    // where a resumed upload continues, and back to the start when a request is sent again).
    void Attach(CURL* handle);

private:
    static std::size_t Read(char* buffer, std::size_t size, std::size_t count, void* self);
    static int Seek(void* self, curl_off_t offset, int origin);
    int fd_ = -1;
    std::uint64_t size_ = 0;
};

// Reads bytes held in memory for CURLOPT_READFUNCTION.
class MemoryReader {
public:
    explicit MemoryReader(std::string_view bytes) : bytes_(bytes) {}
    void Attach(CURL* handle);

private:
    static std::size_t Read(char* buffer, std::size_t size, std::size_t count, void* self);
    std::string_view bytes_;
};

// Keeps what libcurl receives, up to a limit: more than `max_bytes` ends the transfer with
// `overflowed` set instead of being cut short quietly.
class BoundedSink {
public:
    explicit BoundedSink(std::uint64_t max_bytes) : max_bytes_(max_bytes) {}
    void Attach(CURL* handle);
    const std::string& bytes() const { return bytes_; }
    std::string& bytes() { return bytes_; }
    bool overflowed() const { return overflowed_; }

private:
    static std::size_t Write(char* data, std::size_t size, std::size_t count, void* self);
    std::uint64_t max_bytes_;
    std::string bytes_;
    bool overflowed_ = false;
};

// Keeps the first bytes of a file: asks the server for just that range, and ends the transfer
// with `full` set should it send more anyway (an HTTP server may ignore a range).
class HeadSink {
public:
    explicit HeadSink(std::uint64_t count) : count_(count) {}
    // Sets the handle's range and write callback; `count` must not be 0.
    void Attach(CURL* handle);
    std::string& bytes() { return bytes_; }
    bool full() const { return bytes_.size() == count_; }

private:
    static std::size_t Write(char* data, std::size_t size, std::size_t count, void* self);
    std::uint64_t count_;
    std::string range_;
    std::string bytes_;
};

}  // namespace vellumark::website
