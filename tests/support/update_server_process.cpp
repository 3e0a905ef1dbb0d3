// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/update_server_process.h"

#include <fcntl.h>
#include <signal.h>  // NOLINT(modernize-deprecated-headers): POSIX kill, not in <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

// POSIX leaves declaring it to the program; glibc does so only under _GNU_SOURCE.
extern char** environ;  // NOLINT(readability-redundant-declaration)

namespace vellumark::update::testing_support {

// Starts the server with posix_spawn and learns its port from the first line it prints, so the
// constructor returns only once the server has announced itself. Standard output goes to a pipe
// for that line, and standard error to a file in the temporary folder, which Log and WaitForLog
// read afresh on each call.
UpdateServerProcess::UpdateServerProcess(const std::string& server_program,
                                         const std::string& folder,
                                         const std::vector<std::string>& options) {
    int ready_pipe[2];
    // Close-on-exec keeps both pipe ends out of the server; the copy that adddup2 makes as its
    // standard output does not carry the flag.
    if (::pipe2(ready_pipe, O_CLOEXEC) != 0) throw std::runtime_error("cannot make a pipe");
    std::vector<std::string> argv = {server_program, "--port", "0"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(folder);
    std::vector<char*> args;
    // These pointers lead into the strings of argv, which must stay unchanged until the spawn.
    args.reserve(argv.size() + 1);
    for (std::string& arg : argv)
        args.push_back(arg.data());
    args.push_back(nullptr);

    const std::string log_path = capture_.Child("log");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, ready_pipe[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, log_path.c_str(), O_WRONLY | O_CREAT, 0600);
    const int spawned = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(ready_pipe[1]);
    // posix_spawn returns the error number itself rather than setting errno.
    if (spawned != 0) {
        ::close(ready_pipe[0]);
        throw std::runtime_error("cannot start " + server_program);
    }

    // The first line says "listening on ADDRESS:PORT"; the pipe ends early if the server exits.
    std::string line;
    char byte = 0;
    // An early exit ends this loop because the parent has closed its own write end; with that
    // still open, the read would wait forever.
    while (::read(ready_pipe[0], &byte, 1) == 1 && byte != '\n')
        line += byte;
    ::close(ready_pipe[0]);
    const std::size_t colon = line.rfind(':');
    if (!line.starts_with("listening on ") || colon == std::string::npos) {
        // The destructor does not run when a constructor throws, so the child is reaped here.
        // Waiting for its exit also means its messages are complete when Log reads them.
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        throw std::runtime_error("the update server did not start: " + Log());
    }
    port_ = static_cast<std::uint16_t>(std::stoi(line.substr(colon + 1)));
}

UpdateServerProcess::~UpdateServerProcess() {
    // A pid of -1 must not reach kill, which would take it as every process the user may signal.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    // The wait is repeated when a signal interrupts it, so no zombie is left.
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
}

std::string UpdateServerProcess::Log() const {
    std::ifstream file(capture_.Child("log"), std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Searches the whole log every 10 ms. The first search comes before any look at the clock, so text
// that is already there returns at once.
bool UpdateServerProcess::WaitForLog(std::string_view text) const {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (Log().find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() > give_up) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}  // namespace vellumark::update::testing_support
