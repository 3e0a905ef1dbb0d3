// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A helper program (a bus, a keyring daemon, a web server) run for the length of a test: its
// output goes to a file the test can wait on, and it is stopped when the object goes.

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vellumark::testing_support {

struct BackgroundProcessOptions {
    std::vector<std::string> argv{};         // argv[0] is the program's path
    std::vector<std::string> environment{};  // "NAME=value" set on top of the test's own
    std::string input{};                     // written to its standard input, which then closes
    std::string output_path{};               // its standard output and error; "" for /dev/null
};

class BackgroundProcess {
public:
    // Starts the program; throws std::runtime_error when it cannot be started.
    explicit BackgroundProcess(BackgroundProcessOptions options);
    // SIGTERM, then SIGKILL when it has not ended within two seconds.
    ~BackgroundProcess();
    BackgroundProcess(const BackgroundProcess&) = delete;
    BackgroundProcess& operator=(const BackgroundProcess&) = delete;

    pid_t pid() const { return pid_; }
    // False once it has exited (it is then reaped).
    bool Running();
    // Everything it wrote so far.
    std::string Output() const;
    // Waits until its output holds `text`; false when it exits or `deadline` passes first.
    bool WaitForOutput(std::string_view text, std::chrono::milliseconds deadline);

private:
    BackgroundProcessOptions options_;
    pid_t pid_ = -1;
};

// Waits until `ready` holds, checking every 20 ms; false when `deadline` passes first.
bool WaitUntil(const std::function<bool()>& ready, std::chrono::milliseconds deadline);

}  // namespace vellumark::testing_support
