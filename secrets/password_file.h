// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A password kept in a file, for runs without anyone at the keyboard (cron, a script).

#include <cstdint>
#include <string>
#include <string_view>

namespace vellumark::secrets {

enum class PasswordFileProblem {
    kNone,
    kCannotOpen,      // missing, no permission
    kNotRegularFile,  // a folder, FIFO or device: it could block or never end
    kTooLarge,        // far more than any password
    kReadFailed,      // an I/O error part way
    kEmpty,           // nothing before the first line end
};

// "cannot be opened", "holds no password"... to follow the file's name in a sentence.
std::string_view ToText(PasswordFileProblem problem);

// A password file holds at most this many bytes.
inline constexpr std::uint64_t kMaxPasswordFileBytes = 4096;

struct PasswordFile {
    std::string password;
    PasswordFileProblem problem = PasswordFileProblem::kNone;
    // A warning for the user, also when the password was read (the file is open to others);
    // empty when there is nothing to say.
    std::string note;

    bool ok() const { return problem == PasswordFileProblem::kNone; }
};

// The first line of the file, without its line end ("\n" or "\r\n").
PasswordFile ReadPasswordFile(const std::string& path);

}  // namespace vellumark::secrets
