// SPDX-License-Identifier: GPL-3.0-or-later
#include "website/session/host_key_removal.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>

#include "core/atomic_file.h"
#include "core/read_file.h"
#include "website/transfer/host_key_trust.h"

namespace vellumark::website {

// Drops one host's keys from a known_hosts file by reading it whole, filtering out the entries
// under the name built from host and port, and replacing the file.
bool RemoveKnownHostKeys(const std::string& known_hosts_path, const std::string& host, int port,
                         std::string& problem) {
    constexpr std::uint64_t kMaxBytes = std::uint64_t{16} * 1024U * 1024U;
    struct stat status {};
    // A missing file holds no keys, which counts as success. Other stat errors are left for the
    // read to report.
    if (::stat(known_hosts_path.c_str(), &status) != 0 && errno == ENOENT) return true;
    const FileContent text = ReadRegularFile(known_hosts_path, kMaxBytes);
    if (!text.ok()) {
        problem = "\"" + known_hosts_path + "\" " + std::string(ToText(text.problem));
        return false;
    }
    const std::string kept = KnownHostsWithout(text.bytes, KnownHostName(host, port));
    // Nothing matched, so the file is not rewritten.
    if (kept == text.bytes) return true;
    return WriteFileAtomically(known_hosts_path, kept, problem);
}

}  // namespace vellumark::website
