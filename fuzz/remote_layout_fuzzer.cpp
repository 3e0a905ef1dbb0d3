// SPDX-License-Identifier: GPL-3.0-or-later
// Where a gallery's files go on the site, from an arbitrary web address, aliases, page path and
// picture name. Besides not crashing: every place a layout gives, the page's included, is a
// path under the site's root (never empty, absolute, or holding an empty, "." or ".." part)
// that is not the record's own, its address holds no blank or control byte, and a picture or
// thumbnail lands in a folder under its own name.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "website/model/gallery_page.h"
#include "website/model/percent_bytes.h"
#include "website/model/publish_record.h"
#include "website/model/remote_layout.h"

namespace {

using vellumark::website::FilePlace;

void Check(bool condition) {
    if (!condition) std::abort();
}

void CheckPlace(const FilePlace& place) {
    std::string problem;
    Check(vellumark::website::IsSiteRelativePath(place.remote_path, problem));
    Check(place.remote_path != vellumark::website::kPublishRecordPath);
    Check(place.check_address.starts_with("http://") ||
          place.check_address.starts_with("https://"));
    Check(std::none_of(place.check_address.begin(), place.check_address.end(),
                       [](char c) { return static_cast<unsigned char>(c) <= ' ' || c == '\x7f'; }));
}

// A name the gallery's folder listings give: a JPEG's, not hidden, with no control byte.
bool IsPictureName(std::string_view name) {
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
    return !name.starts_with('.') && (lower.ends_with(".jpg") || lower.ends_with(".jpeg")) &&
           name.find('/') == std::string_view::npos &&
           std::none_of(name.begin(), name.end(), [](char c) {
               return vellumark::website::IsControlByte(static_cast<unsigned char>(c));
           });
}

void CheckFile(const FilePlace& place, std::string_view name) {
    CheckPlace(place);
    Check(place.remote_path.ends_with(name));
    const std::size_t folder_length = place.remote_path.size() - name.size();
    Check(folder_length == 0 || place.remote_path[folder_length - 1] == '/');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string web_address = input.ConsumeRandomLengthString(64);
    const std::string picture_alias = input.ConsumeRandomLengthString(64);
    const std::string thumbnail_alias = input.ConsumeRandomLengthString(64);
    const std::string page_path = input.ConsumeRandomLengthString(64);
    const bool php = input.ConsumeBool();
    const std::string name = input.ConsumeRemainingBytesAsString();

    std::string problem;
    const auto layout = vellumark::website::RemoteLayout::Make(web_address, picture_alias,
                                                               thumbnail_alias, problem);
    if (!layout) {
        Check(!problem.empty());
        return 0;
    }
    const std::string usual = "x.jpg";
    CheckFile(layout->Picture(usual), usual);
    CheckFile(layout->Thumbnail(usual), usual);
    if (IsPictureName(name)) {
        CheckFile(layout->Picture(name), name);
        CheckFile(layout->Thumbnail(name), name);
    }
    if (const auto page = vellumark::website::MakeGalleryPage(*layout, page_path, "A title", "<p>",
                                                              php, problem)) {
        CheckPlace({page->file.remote_path, page->file.check_address});
    }
    return 0;
}
