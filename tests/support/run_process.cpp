// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/run_process.h"

#include <fcntl.h>
#include <signal.h>  // NOLINT(modernize-deprecated-headers): POSIX kill, not in <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

#include "tests/support/file_contents.h"
#include "tests/support/temp_folder.h"

// POSIX leaves declaring it to the program; glibc does so only under _GNU_SOURCE.
extern char** environ;  // NOLINT(readability-redundant-declaration)

namespace vellumark::testing_support {

ProcessResult RunProcess(const std::vector<std::string>& argv, std::chrono::milliseconds deadline) {
    // The child writes into files rather than pipes, so a large output cannot fill a pipe
    // while we wait for the child.
    const TempFolder capture;
    const std::string out_path = capture.Child("out");
    const std::string err_path = capture.Child("err");

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT, 0600);

    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) throw std::runtime_error("cannot start " + argv[0]);

    ProcessResult result;
    const auto give_up = std::chrono::steady_clock::now() + deadline;
    int status = 0;
    while (true) {
        const pid_t ended = waitpid(pid, &status, WNOHANG);
        if (ended == pid) break;
        if (ended < 0 && errno != EINTR) throw std::runtime_error("cannot wait for " + argv[0]);
        if (!result.timed_out && std::chrono::steady_clock::now() > give_up) {
            kill(pid, SIGKILL);
            result.timed_out = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = ReadWholeFile(out_path).value_or("");
    result.err = ReadWholeFile(err_path).value_or("");
    return result;
}

}  // namespace vellumark::testing_support
