// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/unprivileged.h"

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

namespace vellumark::testing_support {

// Evaluates a check in a forked child that first gives up root, so the parent keeps its own
// rights. The answer comes back as the exit status; a check that changes variables changes the
// child's copies alone.
bool HoldsWithoutPrivileges(const std::function<bool()>& check) {
    const pid_t child = fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        // The user id goes last: once it is dropped, the process may no longer change its groups.
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(kUnprivilegedId) != 0 ||
                               setuid(kUnprivilegedId) != 0)) {
            _exit(2);
        }
        // _exit skips the exit handlers and static destructors inherited from the test program.
        _exit(check() ? 0 : 1);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child) throw std::runtime_error("waitpid failed");
    // A child ended by a signal, or one that exits with 2, counts as false.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::vector<std::string> WithoutPrivileges(std::vector<std::string> argv) {
    if (geteuid() != 0) return argv;
    const std::string id = std::to_string(kUnprivilegedId);
    argv.insert(argv.begin(),
                {"/usr/bin/setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups"});
    return argv;
}

void OpenToOthers(const std::string& folder) {
    if (chmod(folder.c_str(), 0755) != 0) throw std::runtime_error("cannot open " + folder);
}

}  // namespace vellumark::testing_support
