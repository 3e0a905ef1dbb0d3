// SPDX-License-Identifier: GPL-3.0-or-later
#include "bench/support/timed_process.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace vellumark::bench {

// Runs another program as a child process and measures it, beside small helpers for shell
// commands, memory and medians. RunTimed forks, and the child redirects its output before becoming
// the program; the parent waits, then fills a Measured from the clock and wait4's results. A
// failed fork returns the defaults, exit_code -1.
Measured RunTimed(const std::vector<std::string>& arguments, const std::string& error_log) {
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));  // execvp does not write them
    argv.push_back(nullptr);

    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        const int null = open("/dev/null", O_WRONLY);
        const int log = open(error_log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // _exit skips the stdio buffers copied from the parent, which exit would flush a second
        // time.
        if (null < 0 || log < 0 || dup2(null, 1) < 0 || dup2(log, 2) < 0) _exit(127);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    Measured measured;
    if (child < 0) return measured;
    int status = 0;
    rusage usage{};
    // A signal can interrupt the wait, so it is retried until the child is reaped.
    while (wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    measured.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    measured.peak_kib = usage.ru_maxrss;
    measured.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (measured.exit_code != 0) {
        std::fprintf(stderr, "%s: exit %d, signal %d; standard error in %s\n",
                     arguments.front().c_str(), measured.exit_code,
                     WIFSIGNALED(status) ? WTERMSIG(status) : 0, error_log.c_str());
    }
    return measured;
}

long OwnAnonymousKib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // 8 is the length of "RssAnon:"; strtol skips the blanks and stops at the unit.
        if (line.starts_with("RssAnon:")) return std::strtol(line.c_str() + 8, nullptr, 10);
    }
    return 0;
}

std::vector<std::string> Shell(const std::string& script) {
    return {"sh", "-c", script};
}

std::string ShellQuoted(const std::string& text) {
    std::string quoted = "'";
    // A single quote cannot be escaped inside single quotes, so it closes them, adds \' and
    // reopens: it's becomes 'it'\''s'.
    for (const char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    // An even count averages the middle two: 1, 2, 3, 4 gives 2.5.
    return n % 2 != 0 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace vellumark::bench
