// SPDX-License-Identifier: GPL-3.0-or-later
// A known_hosts file of arbitrary bytes, asked about an arbitrary host and key. Besides not
// crashing or running on: once the host's lines are taken out, the key is at most revoked,
// exactly when it was before, and taking them out again changes nothing; and a line that lists
// the host with the key, added at the end, makes it known unless another line revokes it.

#include <fuzzer/FuzzedDataProvider.h>
#include <openssl/evp.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "website/transfer/host_key_trust.h"

namespace {

using vellumark::website::KnownHostsWithout;
using vellumark::website::KnownHostVerdict;
using vellumark::website::LookUpKnownHost;

void Check(bool condition) {
    if (!condition) std::abort();
}

std::string Base64(std::string_view bytes) {
    std::string encoded(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()),
                                       reinterpret_cast<const unsigned char*>(bytes.data()),
                                       static_cast<int>(bytes.size()));
    encoded.resize(static_cast<std::size_t>(length));
    return encoded;
}

// A host name that stands as a pattern for itself alone in a host field.
bool IsPlainHostName(std::string_view host) {
    return !host.empty() && host.find_first_of(" \t\r\n,!#@|") == std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string host = input.ConsumeRandomLengthString(64);
    const std::string key = input.ConsumeRandomLengthString(128);
    const std::string text = input.ConsumeRemainingBytesAsString();

    const KnownHostVerdict verdict = LookUpKnownHost(text, host, key);
    const std::string without = KnownHostsWithout(text, host);
    const KnownHostVerdict after = LookUpKnownHost(without, host, key);
    Check(after == KnownHostVerdict::kUnknown || after == KnownHostVerdict::kRevoked);
    Check((verdict == KnownHostVerdict::kRevoked) == (after == KnownHostVerdict::kRevoked));
    Check(without.size() <= text.size());
    Check(KnownHostsWithout(without, host) == without);

    if (IsPlainHostName(host) && !key.empty()) {
        std::string listed = text;
        if (!listed.empty() && listed.back() != '\n') listed += '\n';
        listed += host + " ssh-ed25519 " + Base64(key) + "\n";
        const KnownHostVerdict added = LookUpKnownHost(listed, host, key);
        Check(added == KnownHostVerdict::kKnown || added == KnownHostVerdict::kRevoked);
    }
    return 0;
}
