// SPDX-License-Identifier: GPL-3.0-or-later
#include "bench/support/run_discarding_output.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

// POSIX leaves declaring it to the program; glibc does so only under _GNU_SOURCE.
extern char** environ;  // NOLINT(readability-redundant-declaration)

namespace vellumark::bench {
namespace {

// posix_spawn file actions, released however the run ends.
class OutputToDevNull {
public:
    OutputToDevNull() {
        posix_spawn_file_actions_init(&actions_);
        // Carried out in the child before the program starts, so the parent's own output and the
        // child's standard error are left as they were.
        posix_spawn_file_actions_addopen(&actions_, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    }
    ~OutputToDevNull() { posix_spawn_file_actions_destroy(&actions_); }
    OutputToDevNull(const OutputToDevNull&) = delete;
    OutputToDevNull& operator=(const OutputToDevNull&) = delete;

    const posix_spawn_file_actions_t* get() const { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
};

}  // namespace

int RunDiscardingOutput(const std::vector<std::string>& arguments) {
    if (arguments.empty()) return -1;
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    // The entries point into the caller's strings, which must stay alive and unchanged until the
    // spawn call returns.
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    const OutputToDevNull actions;
    pid_t child = 0;
    // The error number is returned rather than set in errno, so anything but 0 is a failure.
    if (posix_spawnp(&child, argv[0], actions.get(), nullptr, argv.data(), environ) != 0) {
        return -1;
    }
    int status = 0;
    // A signal can interrupt the wait; trying again keeps the child from being left unreaped.
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    // A child that calls exit(3) gives 3; one killed by a signal has no exit status and gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace vellumark::bench
