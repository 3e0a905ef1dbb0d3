// SPDX-License-Identifier: GPL-3.0-or-later
// The URLs the connections hand libcurl, read back by libcurl's own URL parser: every path
// byte must come back as it was.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "website/transfer/curl_url.h"

namespace vellumark::website {
namespace {

using Url = std::unique_ptr<CURLU, decltype(&curl_url_cleanup)>;

// Gives one part of `url` as libcurl parses it. Errors come back as marker texts instead of
// stopping the test, so a failed comparison shows which step went wrong.
std::string Part(const std::string& url, CURLUPart part, unsigned flags) {
    const Url parsed(curl_url(), &curl_url_cleanup);
    if (curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return "<refused>";
    char* text = nullptr;
    if (curl_url_get(parsed.get(), part, &text, flags) != CURLUE_OK) return "<no part>";
    // libcurl allocates the text, so it is copied before curl_free releases it.
    std::string copy(text);
    curl_free(text);
    return copy;
}

TEST(SiteUrlTest, LibcurlReadsBackEveryPathByte) {
    const SiteAddress address{SiteProtocol::kSftp, "u", "example.org", 2222, "/srv"};
    // A raw "?" or "#" would end the path, and the "%25" here is literal text: its "%" must itself
    // be escaped, or decoding would shorten it to "%".
    const std::vector<std::string> paths = {
        "/plain/path.jpg", "/with space/x", "/100%25 and %",  "/a?b#c",
        "/caf\xe9.jpg",    "/quote\"'\\",   "/semi;colon=&+", "/~tilde/x",
        "/[brackets]@:",   "/\xff\xfe\x80", "/folder/",       "/",
    };
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        const std::string url = SiteUrl("sftp", address, path);
        EXPECT_EQ(Part(url, CURLUPART_PATH, CURLU_URLDECODE), path) << url;
        EXPECT_EQ(Part(url, CURLUPART_HOST, 0), "example.org");
        EXPECT_EQ(Part(url, CURLUPART_PORT, 0), "2222");
    }
}

// Without brackets the colons of "::1" would clash with the one before the port. The port is asked
// for without CURLU_DEFAULT_PORT, so the URL must spell out 22 although it is sftp's default.
TEST(SiteUrlTest, Ipv6HostGoesInBrackets) {
    const SiteAddress address{SiteProtocol::kSftp, "u", "::1", 22, ""};
    const std::string url = SiteUrl("sftp", address, "/x");
    EXPECT_EQ(Part(url, CURLUPART_HOST, 0), "[::1]") << url;
    EXPECT_EQ(Part(url, CURLUPART_PORT, 0), "22");
}

}  // namespace
}  // namespace vellumark::website
