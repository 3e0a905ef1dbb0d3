// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Other programs timed as processes, for the benchmarks whose baselines are other tools.

#include <string>
#include <vector>

namespace vellumark::bench {

struct Measured {
    double seconds = 0;
    // Peak resident memory of the largest of its processes. The kernel counts a process's
    // memory from its fork, before it starts the program: the peak is never below the
    // private memory the benchmark itself held then (OwnAnonymousKib()).
    long peak_kib = 0;
    int exit_code = -1;  // -1 when it did not exit normally
};

// Runs `arguments` (argv[0] looked up on PATH) with its standard output thrown away and its
// standard error written to `error_log`; times it and takes its peak resident memory. A run
// that fails is reported on standard error, naming the log.
Measured RunTimed(const std::vector<std::string>& arguments, const std::string& error_log);

// The benchmark's own private (anonymous) resident memory now, from /proc/self/status; 0 when
// unknown.
long OwnAnonymousKib();

// `script` for sh -c.
std::vector<std::string> Shell(const std::string& script);
// `text` quoted for sh, whatever bytes it holds.
std::string ShellQuoted(const std::string& text);

double Median(std::vector<double> values);

}  // namespace vellumark::bench
