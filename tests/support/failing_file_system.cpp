// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/failing_file_system.h"

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstddef>

namespace vellumark::testing_support {
namespace {

constexpr int kSetUpFailed = 3;

// The architecture a filter lets through (every other is killed); 0 where none is known.
#ifdef __x86_64__
constexpr std::uint32_t kArchitecture = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr std::uint32_t kArchitecture = AUDIT_ARCH_AARCH64;
#else
constexpr std::uint32_t kArchitecture = 0;
#endif

// Puts `filter` in force for this process and the ones it starts.
bool InstallFilter(sock_filter* filter, std::size_t count) {
    const sock_fprog program{static_cast<unsigned short>(count), filter};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// A seccomp filter that answers open() and openat() with O_TMPFILE in their flags by EOPNOTSUPP
// and lets every other call through.
bool RefuseUnnamedFiles() {
    if (kArchitecture == 0) return false;
    // O_TMPFILE includes O_DIRECTORY; __O_TMPFILE is the bit of its own.
    constexpr std::uint32_t kTmpfileBit = O_TMPFILE & ~O_DIRECTORY;
    const auto flags_of = [](int argument) {
        return static_cast<std::uint32_t>(offsetof(seccomp_data, args) +
                                          argument * sizeof(std::uint64_t));
    };
    sock_filter filter[] = {
        /* 0 */ BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        /* 1 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArchitecture, 1, 0),
        /* 2 */ BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
        /* 3 */ BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        /* 4 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_openat, 0, 2),
        // openat(dirfd, path, flags, mode): its flags to 9.
        /* 5 */ BPF_STMT(BPF_LD | BPF_W | BPF_ABS, flags_of(2)),
        /* 6 */ BPF_JUMP(BPF_JMP | BPF_JA, 2, 0, 0),
#ifdef SYS_open
        /* 7 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_open, 0, 3),
#else
        /* 7 */ BPF_JUMP(BPF_JMP | BPF_JA, 3, 0, 0),
#endif
        // open(path, flags, mode)
        /* 8 */ BPF_STMT(BPF_LD | BPF_W | BPF_ABS, flags_of(1)),
        /* 9 */ BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, kTmpfileBit, 0, 1),
        /* 10 */ BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EOPNOTSUPP),
        /* 11 */ BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    return InstallFilter(filter, sizeof filter / sizeof filter[0]);
}

// A seccomp filter that answers the system call `number` by `error` and lets every other call
// through.
bool RefuseCall(std::uint32_t number, int error) {
    if (kArchitecture == 0) return false;
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArchitecture, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, number, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | static_cast<std::uint32_t>(error)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    return InstallFilter(filter, sizeof filter / sizeof filter[0]);
}

bool LimitFileSize(std::uint64_t bytes) {
    // Past the limit write() fails with EFBIG instead of the process being killed.
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{bytes, bytes};
    return setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

}  // namespace

bool HoldsWhenFilesFail(const FileSystemFailures& failures, const std::function<bool()>& check) {
    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        if (failures.largest_file != 0 && !LimitFileSize(failures.largest_file))
            _exit(kSetUpFailed);
        if (failures.no_unnamed_files && !RefuseUnnamedFiles()) _exit(kSetUpFailed);
        if (failures.no_io_uring && !RefuseCall(SYS_io_uring_setup, EPERM)) _exit(kSetUpFailed);
        if (failures.failing_positioned_reads && !RefuseCall(SYS_pread64, EIO)) _exit(kSetUpFailed);
        _exit(check() ? 0 : 1);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace vellumark::testing_support
