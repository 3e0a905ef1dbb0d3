// SPDX-License-Identifier: GPL-3.0-or-later
// The record of what was published, read from whatever the site holds under its name. Besides
// not crashing or running on: a record read lists each path once, in byte order, each one the
// program would publish to, and writing it out reads back as the same record.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "website/model/percent_bytes.h"
#include "website/model/publish_record.h"

namespace {

using vellumark::website::ParsePublishRecord;
using vellumark::website::PublishRecord;

void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string problem;
    const std::optional<PublishRecord> record = ParsePublishRecord(text, problem);
    if (!record) {
        Check(!problem.empty());
        return 0;
    }
    for (std::size_t i = 0; i < record->files.size(); ++i) {
        std::string fault;
        Check(vellumark::website::IsSiteRelativePath(record->files[i].path, fault));
        if (i > 0) Check(record->files[i - 1].path < record->files[i].path);
    }
    std::string again_problem;
    const std::optional<PublishRecord> again =
        ParsePublishRecord(vellumark::website::PublishRecordText(*record), again_problem);
    Check(again.has_value() && *again == *record);
    return 0;
}
