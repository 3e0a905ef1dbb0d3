// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/background_process.h"

#include <fcntl.h>
#include <signal.h>  // NOLINT(modernize-deprecated-headers): POSIX kill, not in <csignal>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

// POSIX leaves declaring it to the program; glibc does so only under _GNU_SOURCE.
extern char** environ;  // NOLINT(readability-redundant-declaration)

namespace vellumark::testing_support {
namespace {

// The test's environment with `changes` ("NAME=value") put over it.
std::vector<std::string> MergedEnvironment(const std::vector<std::string>& changes) {
    std::vector<std::string> merged;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        const std::string_view name = text.substr(0, text.find('='));
        bool replaced = false;
        for (const std::string& change : changes)
            replaced = replaced || change.substr(0, change.find('=')) == name;
        if (!replaced) merged.emplace_back(text);
    }
    merged.insert(merged.end(), changes.begin(), changes.end());
    return merged;
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    pointers.reserve(texts.size() + 1);
    for (std::string& text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

BackgroundProcess::BackgroundProcess(BackgroundProcessOptions options)
    : options_(std::move(options)) {
    int input_pipe[2];
    if (::pipe2(input_pipe, O_CLOEXEC) != 0) throw std::runtime_error("cannot make a pipe");
    std::vector<std::string> argv = options_.argv;
    std::vector<std::string> environment = MergedEnvironment(options_.environment);
    std::vector<char*> argv_pointers = Pointers(argv);
    std::vector<char*> environment_pointers = Pointers(environment);
    const std::string output =
        options_.output_path.empty() ? std::string("/dev/null") : options_.output_path;

    // fork and exec rather than posix_spawn, for PR_SET_PDEATHSIG: should the test die without
    // its destructors running (an abort), its bus, keyring or web server goes with it instead
    // of living on. Between fork and exec the child makes async-signal-safe calls only.
    const pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(127);
        const int output_fd =
            ::open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (output_fd < 0 || ::dup2(input_pipe[0], 0) < 0 || ::dup2(output_fd, 1) < 0 ||
            ::dup2(output_fd, 2) < 0)
            ::_exit(127);
        ::execve(argv_pointers[0], argv_pointers.data(), environment_pointers.data());
        ::_exit(127);
    }
    const int forked_errno = errno;
    ::close(input_pipe[0]);
    if (pid_ < 0) {
        ::close(input_pipe[1]);
        pid_ = -1;
        throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(forked_errno));
    }
    // Small inputs (a password) fit the pipe's buffer; a program that never reads is no wait.
    std::string_view input = options_.input;
    while (!input.empty()) {
        const ssize_t count = ::write(input_pipe[1], input.data(), input.size());
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) break;
        input.remove_prefix(static_cast<std::size_t>(count));
    }
    ::close(input_pipe[1]);
}

BackgroundProcess::~BackgroundProcess() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::kill(pid_, SIGCONT);  // a stopped program acts on SIGTERM only once it runs again
    if (!WaitUntil([this] { return !Running(); }, std::chrono::seconds(2))) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
}

bool BackgroundProcess::Running() {
    if (pid_ <= 0) return false;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == 0) return true;
    pid_ = -1;
    return false;
}

std::string BackgroundProcess::Output() const {
    if (options_.output_path.empty()) return {};
    std::ifstream file(options_.output_path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

bool BackgroundProcess::WaitForOutput(std::string_view text, std::chrono::milliseconds deadline) {
    return WaitUntil([&] { return Output().find(text) != std::string::npos || !Running(); },
                     deadline) &&
           Output().find(text) != std::string::npos;
}

bool WaitUntil(const std::function<bool()>& ready, std::chrono::milliseconds deadline) {
    const auto give_up = std::chrono::steady_clock::now() + deadline;
    for (;;) {
        if (ready()) return true;
        if (std::chrono::steady_clock::now() >= give_up) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace vellumark::testing_support
