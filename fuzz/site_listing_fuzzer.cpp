// SPDX-License-Identifier: GPL-3.0-or-later
// The folder listings a server sends, from arbitrary bytes: an "ls -l" listing (SFTP, and FTP
// without MLSD), an FTP MLSD listing and a WebDAV Multi-Status body of an arbitrary folder.
// Besides not crashing: no entry is nameless; the line-based listings give no name with a line
// break in it, nor a folder's own entry or its parent's; a WebDAV name is one path part; and
// folders have no size but in an "ls -l" listing.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "website/transfer/long_listing.h"
#include "website/transfer/mlsd_listing.h"
#include "website/transfer/multistatus_listing.h"

namespace {

using vellumark::website::RemoteEntry;

void Check(bool condition) {
    if (!condition) std::abort();
}

// `folders_sized`: whether a folder's size may be the server's (an "ls -l" listing gives the
// size of the folder's own list of names).
void CheckEntries(const std::vector<RemoteEntry>& entries, bool from_webdav, bool folders_sized) {
    for (const RemoteEntry& entry : entries) {
        Check(!entry.name.empty());
        if (!folders_sized) Check(!entry.is_folder || entry.size == 0);
        if (from_webdav) {
            // A decoded href may hold any byte but the one that separates path parts.
            Check(entry.name.find('/') == std::string::npos);
        } else {
            Check(entry.name.find('\n') == std::string::npos);
            Check(entry.name != "." && entry.name != "..");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const int kind = input.ConsumeIntegralInRange(0, 2);
    const std::string folder = input.ConsumeRandomLengthString(32);
    const std::string listing = input.ConsumeRemainingBytesAsString();
    if (kind == 0) {
        CheckEntries(vellumark::website::ParseLongListing(listing), false, true);
    } else if (kind == 1) {
        if (const auto entries = vellumark::website::ParseMlsdListing(listing))
            CheckEntries(*entries, false, false);
    } else if (const auto read = vellumark::website::ParseMultistatus(listing, folder)) {
        CheckEntries(read->entries, true, false);
        if (read->folder_itself) Check(read->folder_itself->name.empty());
    }
    return 0;
}
