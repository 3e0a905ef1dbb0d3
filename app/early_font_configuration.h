// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <thread>

namespace vellumark {

// Reads the font configuration on a thread of its own while the program goes on starting.
// Fontconfig reads it when a program asks for its first font: a few milliseconds of parsing
// its XML files, during which nothing of the window can be laid out. Begun before the X
// connection is made, it is done by the time the window asks; the configuration is the same
// one, read once. The thread starts on another core than the caller's: on the caller's it took
// turns with making the X connection, and gained little. Wait() (or the destructor) waits for
// it to end. Without a thread to spare, it is read at once, as the first font would have.
class EarlyFontConfiguration {
public:
    EarlyFontConfiguration();
    ~EarlyFontConfiguration();
    EarlyFontConfiguration(const EarlyFontConfiguration&) = delete;
    EarlyFontConfiguration& operator=(const EarlyFontConfiguration&) = delete;

    void Wait();

private:
    std::jthread reader_;
};

}  // namespace vellumark
