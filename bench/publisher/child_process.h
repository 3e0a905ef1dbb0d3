// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A program run as a child of the benchmark, stopped when the object goes out of scope.

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace vellumark::bench {

class ChildProcess {
public:
    // Starts `argv` (argv[0] a path) with no standard input, standard error sent to
    // `error_path`, and standard output read through a pipe. Throws std::runtime_error when it
    // cannot be started.
    ChildProcess(const std::vector<std::string>& argv, const std::string& error_path);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    // The next line of its standard output, without the LF; empty when it closed its output or
    // wrote nothing within `wait`.
    std::string ReadLine(std::chrono::milliseconds wait);
    // True while it runs.
    bool Running();
    // SIGTERM, then SIGKILL when it has not ended within five seconds.
    void Stop();

private:
    pid_t pid_ = -1;
    int output_fd_ = -1;
};

// The figure after `key` in /proc/PID/status ("VmRSS:", "VmHWM:"), in KiB; -1 when unknown.
long long ProcessStatusKib(pid_t pid, const std::string& key);

}  // namespace vellumark::bench
