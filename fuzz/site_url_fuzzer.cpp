// SPDX-License-Identifier: GPL-3.0-or-later
// The URLs a connection hands libcurl, from an arbitrary site address and file path, read back
// by libcurl's own URL parser. Besides not crashing: for every address the site form takes and
// every path the connections take, libcurl finds the address's host and port, no query or
// fragment, and the server path byte for byte: nothing in a name is read as URL syntax, and no
// name climbs out of the site's root.

#include <arpa/inet.h>
#include <curl/curl.h>
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "website/transfer/curl_url.h"
#include "website/transfer/site_address.h"
#include "website/transfer/site_path.h"

namespace {

using Url = std::unique_ptr<CURLU, decltype(&curl_url_cleanup)>;

void Check(bool condition) {
    if (!condition) std::abort();
}

std::optional<std::string> Part(CURLU* url, CURLUPart part, unsigned flags) {
    char* text = nullptr;
    if (curl_url_get(url, part, &text, flags) != CURLUE_OK) return std::nullopt;
    std::string copy(text);
    curl_free(text);
    return copy;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string site = input.ConsumeRandomLengthString(96);
    const std::string path = input.ConsumeRemainingBytesAsString();
    std::string problem;
    const auto address = vellumark::website::ParseSiteAddress(site, true, problem);
    if (!address || !vellumark::website::CheckSitePath(path, false).ok()) return 0;

    const std::string server_path = vellumark::website::JoinSitePath(address->root, path);
    const std::string url = vellumark::website::SiteUrl("sftp", *address, server_path);
    const Url parsed(curl_url(), &curl_url_cleanup);
    // An IPv6 host that inet_pton would refuse is refused here too, and the run fails with
    // libcurl's message: nothing of it reaches a server.
    if (curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
        Check(address->host.find(':') != std::string::npos);
        return 0;
    }
    Check(Part(parsed.get(), CURLUPART_PATH, CURLU_URLDECODE) == server_path);
    Check(!Part(parsed.get(), CURLUPART_QUERY, 0) && !Part(parsed.get(), CURLUPART_FRAGMENT, 0));
    // The host as written, unless it is an address that libcurl writes in its own form: an
    // IPv6 one, or an IPv4 one in an older form ("2130706433", "127.1", "0x7f.1").
    in_addr ipv4{};
    const bool rewritten = address->host.find(':') != std::string::npos ||
                           inet_aton(address->host.c_str(), &ipv4) != 0;
    const std::optional<std::string> found_host = Part(parsed.get(), CURLUPART_HOST, 0);
    Check(found_host && (rewritten || *found_host == address->host));
    Check(Part(parsed.get(), CURLUPART_PORT, 0) == std::to_string(address->port));
    return 0;
}
