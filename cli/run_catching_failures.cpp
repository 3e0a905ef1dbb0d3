// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/run_catching_failures.h"

#include <exception>
#include <new>

namespace vellumark {

// Runs the given work and returns its exit code, turning an exception that escapes it into one
// line on err and exit code 1; bad_alloc is caught before its base std::exception.
int RunCatchingFailures(std::string_view program, std::ostream& err,
                        const std::function<int()>& work) {
    try {
        return work();
    } catch (const std::bad_alloc&) {
        err << program << ": out of memory\n";
    } catch (const std::exception& failure) {
        err << program << ": unexpected failure: " << failure.what() << "\n";
    } catch (...) {
        err << program << ": unexpected failure\n";
    }
    err.flush();
    return 1;
}

}  // namespace vellumark
