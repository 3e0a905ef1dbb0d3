// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A GoogleTest fixture for the connections to the user's site, run once for each protocol
// against a real server started for each test: ProFTPD for FTPS and plain FTP, nginx for
// WebDAV over https and plain http.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <ostream>
#include <string>

#include "tests/support/nginx_dav_server.h"
#include "tests/support/proftpd_server.h"
#include "website/transfer/remote_site.h"

namespace vellumark::website::testing_support {

struct ProtocolRow {
    const char* name;
    SiteProtocol protocol;
};

inline constexpr ProtocolRow kFtpsRow{"Ftps", SiteProtocol::kFtps};
inline constexpr ProtocolRow kPlainFtpRow{"PlainFtp", SiteProtocol::kPlainFtp};
inline constexpr ProtocolRow kWebDavRow{"WebDav", SiteProtocol::kWebDav};
inline constexpr ProtocolRow kPlainWebDavRow{"PlainWebDav", SiteProtocol::kPlainWebDav};

// Success, or a failure that shows the result's kind and message.
::testing::AssertionResult IsOk(const SiteResult& result);

void PrintTo(const ProtocolRow& row, std::ostream* out);

std::string ProtocolRowName(const ::testing::TestParamInfo<ProtocolRow>& info);

class RemoteSiteTest : public ::testing::TestWithParam<ProtocolRow> {
protected:
    void SetUp() override;

    bool uses_tls() const;
    bool is_ftp() const;
    ::vellumark::testing_support::SiteServerRig& server() const;
    // The address of the server under test, built as ParseSiteAddress would build it.
    SiteAddress Address() const;
    // The server's pin as the trust, the right password and short deadlines, unless told.
    SiteTrust PinnedTrust() const;
    std::unique_ptr<RemoteSite> Connect(const SiteTrust& trust, const TransferLimits& limits,
                                        const std::string& password) const;
    std::unique_ptr<RemoteSite> Connect() const;
    // A connection made and opened, failing the test when it does not open.
    std::unique_ptr<RemoteSite> Opened() const;
    // What the server logged of the commands or requests it received.
    std::string ServerLog() const;

    std::atomic<bool> cancel_{false};

private:
    std::unique_ptr<::vellumark::testing_support::ProftpdServer> ftp_;
    std::unique_ptr<::vellumark::testing_support::NginxDavServer> dav_;
};

}  // namespace vellumark::website::testing_support

namespace vellumark::website {

// Let a failed expectation show results as words.
void PrintTo(const SiteResult& result, std::ostream* out);
void PrintTo(SiteFailure failure, std::ostream* out);

}  // namespace vellumark::website
