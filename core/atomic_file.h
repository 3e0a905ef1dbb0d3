// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

#include "core/file_descriptor.h"

namespace vellumark {

// Writes a file so that the file at its path is always either the old one or the whole new
// one, also after a crash: the bytes go to a temporary file in the same folder, which Commit
// flushes to the disk and renames over the old one. The folder and its parents are made when
// missing (mode 0700: the files of this program's own). A writer that is not committed leaves
// nothing behind.
class AtomicFileWriter {
public:
    AtomicFileWriter() = default;
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;
    ~AtomicFileWriter();

    // False, with `problem` saying what failed, when the temporary file cannot be made.
    bool Open(const std::string& path, std::string& problem);
    // Appends; a failure is kept for Commit to report.
    void Write(std::string_view bytes);
    // Puts the file in place; false, with `problem`, when any step failed.
    bool Commit(std::string& problem);

private:
    std::string path_;
    std::string temporary_;
    FileDescriptor file_;
    int write_error_ = 0;
};

// The whole of `bytes` at `path` through an AtomicFileWriter.
bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string& problem);

}  // namespace vellumark
