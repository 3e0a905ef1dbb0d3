// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The site's record of what was published, read and written through a copy kept on this
// machine. The record of a large gallery is megabytes; a run that finds the site holding the
// record this machine last wrote or read (same size, same first bytes, and so the same run)
// uses the copy and reads only the record's head from the server.

#include <optional>
#include <string>

#include "website/model/publish_record.h"
#include "website/transfer/remote_site.h"

namespace vellumark::website {

// Where the copy of a site's record is kept: a file in `folder` named after the site's
// protocol, login name, host, port and root.
std::string RecordCopyPath(const std::string& folder, const SiteAddress& site);

struct SiteRecordRead {
    std::optional<PublishRecord> record;  // none: the site has no usable record
    SiteResult failed;                    // the connection failed: the run cannot go on
    std::string warning;                  // a record that is there but not usable, and why
    bool from_copy = false;               // the site's record was recognised, not downloaded
};

// Reads the site's record; `copy_path` may be empty (no copy kept).
SiteRecordRead ReadSiteRecord(RemoteSite& site, const std::string& copy_path);

// Writes `record` under a new run: under a partial name, renamed into place, so that a reader
// never finds half of it. Then keeps the copy; a copy that cannot be kept goes to `warning`
// (the next run reads the whole record again).
SiteResult WriteSiteRecord(RemoteSite& site, PublishRecord record, const std::string& copy_path,
                           std::string& warning);

}  // namespace vellumark::website
