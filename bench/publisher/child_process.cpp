// SPDX-License-Identifier: GPL-3.0-or-later
#include "bench/publisher/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <fstream>
#include <stdexcept>
#include <thread>

// POSIX leaves declaring it to the program; glibc does so only under _GNU_SOURCE.
extern char** environ;  // NOLINT(readability-redundant-declaration)

namespace vellumark::bench {

// The pid and the read end of the pipe are the object's whole state: ReadLine consumes the pipe,
// while Running and Stop reap the child and put pid_ back to -1, so a pid already waited for is
// not signalled again.
ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::string& error_path) {
    int output[2];
    // Close-on-exec keeps both pipe ends out of the new program; the copy that dup2 makes on
    // descriptor 1 does not inherit the flag and stays open.
    if (::pipe2(output, O_CLOEXEC) != 0) throw std::runtime_error("cannot make a pipe");
    std::vector<std::string> copies = argv;
    std::vector<char*> args;
    args.reserve(copies.size() + 1);
    for (std::string& arg : copies)
        args.push_back(arg.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, error_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    const int spawned = ::posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(output[1]);
    // The destructor does not run when a constructor throws, so the read end must be closed here.
    if (spawned != 0) {
        ::close(output[0]);
        pid_ = -1;
        throw std::runtime_error("cannot start " + argv[0]);
    }
    output_fd_ = output[0];
}

ChildProcess::~ChildProcess() {
    Stop();
    if (output_fd_ >= 0) ::close(output_fd_);
}

std::string ChildProcess::ReadLine(std::chrono::milliseconds wait) {
    std::string line;
    const auto give_up = std::chrono::steady_clock::now() + wait;
    while (std::chrono::steady_clock::now() < give_up) {
        pollfd ready{output_fd_, POLLIN, 0};
        // Waiting in slices of 50 ms lets the loop look at the deadline again; a silent child can
        // overrun it by about one slice.
        if (::poll(&ready, 1, 50) <= 0) continue;
        char byte = 0;
        // One byte at a time, so that nothing after the LF is taken from the next call. End of
        // file leaves the loop too, and an unfinished line is dropped.
        if (::read(output_fd_, &byte, 1) != 1) break;
        if (byte == '\n') return line;
        line += byte;
    }
    return {};
}

// Also reaps: the call that finds the child ended collects its status, after which pid_ is -1.
bool ChildProcess::Running() {
    if (pid_ <= 0) return false;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
    }
    return true;
}

void ChildProcess::Stop() {
    if (!Running()) return;
    ::kill(pid_, SIGTERM);
    // 100 turns of 50 ms make the five seconds; Running in the condition ends the wait as soon as
    // the child is reaped.
    for (int turn = 0; turn < 100 && Running(); ++turn)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (!Running()) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
}

long long ProcessStatusKib(pid_t pid, const std::string& key) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        // stoll skips the blanks after the key and stops at the unit, so "VmRSS:   1234 kB" gives
        // 1234.
        if (line.starts_with(key)) return std::stoll(line.substr(key.size()));
    }
    return -1;
}

}  // namespace vellumark::bench
