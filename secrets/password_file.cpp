// SPDX-License-Identifier: GPL-3.0-or-later
#include "secrets/password_file.h"

#include <sys/stat.h>

#include "core/read_file.h"

namespace vellumark::secrets {
namespace {

// Takes a password from the first line of a size-limited file and reports failures as values.
// ReadPasswordFile translates the reader's problem here, cuts the line out of the bytes, and
// checks the file's permissions only once it has a password. kEmpty does not come from this
// mapping: it is decided after the line has been cut.
PasswordFileProblem FromReadProblem(ReadProblem problem) {
    switch (problem) {
        case ReadProblem::kNone:
            return PasswordFileProblem::kNone;
        case ReadProblem::kCannotOpen:
            return PasswordFileProblem::kCannotOpen;
        case ReadProblem::kNotRegularFile:
            return PasswordFileProblem::kNotRegularFile;
        case ReadProblem::kTooLarge:
            return PasswordFileProblem::kTooLarge;
        case ReadProblem::kReadFailed:
            return PasswordFileProblem::kReadFailed;
    }
    return PasswordFileProblem::kReadFailed;
}

// A warning when others than the owner may read the file: the password is as safe as the file.
std::string OpenToOthersNote(const std::string& path) {
    struct stat status {};
    // Without a status there is no warning; the password already read still stands.
    if (::stat(path.c_str(), &status) != 0) return {};
    // Only the read bits of group and others count: mode 0640 gives the note, 0600 does not.
    if ((status.st_mode & (S_IRGRP | S_IROTH)) == 0) return {};
    return "the password file " + path +
           " can be read by other users; make it readable by its owner alone (chmod 600)";
}

}  // namespace

std::string_view ToText(PasswordFileProblem problem) {
    switch (problem) {
        case PasswordFileProblem::kNone:
            return "was read";
        case PasswordFileProblem::kCannotOpen:
            return "cannot be opened";
        case PasswordFileProblem::kNotRegularFile:
            return "is not a regular file";
        case PasswordFileProblem::kTooLarge:
            return "is too large to hold a password";
        case PasswordFileProblem::kReadFailed:
            return "could not be read";
        case PasswordFileProblem::kEmpty:
            return "holds no password on its first line";
    }
    return "could not be read";
}

PasswordFile ReadPasswordFile(const std::string& path) {
    FileContent content = ReadRegularFile(path, kMaxPasswordFileBytes);
    PasswordFile result;
    result.problem = FromReadProblem(content.problem);
    // On a read problem the password and note stay empty.
    if (!content.ok()) return result;

    std::string& bytes = content.bytes;
    const std::size_t line_end = bytes.find('\n');
    // A file without a line end is taken whole.
    if (line_end != std::string::npos) bytes.resize(line_end);
    // Must follow the cut, which brings the '\r' of a "\r\n" to the end: "abc\r\nx" becomes
    // "abc\r", then "abc". Spaces are kept as part of the password.
    if (!bytes.empty() && bytes.back() == '\r') bytes.pop_back();
    // A blank first line counts as empty even when later lines hold text.
    if (bytes.empty()) {
        result.problem = PasswordFileProblem::kEmpty;
        return result;
    }
    result.password = std::move(bytes);
    // The note leaves `problem` at kNone, so ok() stays true with a warning present.
    result.note = OpenToOthersNote(path);
    return result;
}

}  // namespace vellumark::secrets
