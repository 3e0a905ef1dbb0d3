// SPDX-License-Identifier: GPL-3.0-or-later
#include "website/transfer/host_key_trust.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "core/file_descriptor.h"
#include "core/read_file.h"

namespace vellumark::website {
namespace {

// A known_hosts file larger than this is not one.
constexpr std::uint64_t kMaxKnownHostsBytes = std::uint64_t{16} * 1024U * 1024U;

// OpenSSL takes unsigned bytes while the views hold char. Only the pointer type changes, and the
// length has to travel separately because a view need not end in a NUL.
const unsigned char* Bytes(std::string_view text) {
    return reinterpret_cast<const unsigned char*>(text.data());
}

std::string Base64(std::string_view bytes) {
    // EVP_EncodeBlock writes four characters for every three bytes begun and then a NUL, hence the
    // extra byte: a 32-byte digest needs 44 + 1. The returned length leaves the NUL out, so the
    // resize below drops it.
    std::string encoded(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()),
                                       Bytes(bytes), static_cast<int>(bytes.size()));
    encoded.resize(static_cast<std::size_t>(length));
    return encoded;
}

// Padded base64 only, as known_hosts writes it; nullopt on anything else.
std::optional<std::string> FromBase64(std::string_view text) {
    // The decoder works on whole groups of four, and text.back() below needs at least one
    // character.
    if (text.empty() || text.size() % 4 != 0) return std::nullopt;
    std::string decoded(text.size() / 4 * 3, '\0');
    const int length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(decoded.data()),
                                       Bytes(text), static_cast<int>(text.size()));
    if (length < 0) return std::nullopt;
    // EVP_DecodeBlock counts the padding as zero bytes.
    std::size_t padding = 0;
    // A 44-character text ending in one '=' decodes to 33 bytes, of which 32 are real. Without
    // this correction no padded key or hash would compare equal.
    if (text.back() == '=') ++padding;
    if (text.size() >= 2 && text[text.size() - 2] == '=') ++padding;
    decoded.resize(static_cast<std::size_t>(length) - padding);
    return decoded;
}

// The cast to unsigned char matters: std::tolower is undefined for negative values, which bytes
// above 0x7F can be where char is signed.
std::string Lowercase(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// OpenSSH's host patterns: '*' any run, '?' any one byte. In one pass that, on a mismatch,
// goes back only to the latest star and lets it take one byte more: the earlier stars need
// never take back what they took, since a later star can cover it as well. So a pattern costs
// at most its length times the name's, whatever a damaged or hostile file lists.
bool MatchesWildcard(std::string_view pattern, std::string_view name) {
    constexpr std::size_t kNoStar = std::string_view::npos;
    std::size_t p = 0;
    std::size_t n = 0;
    std::size_t star = kNoStar;  // the latest star seen, and where in the name its run ends
    std::size_t star_end = 0;
    while (n < name.size()) {
        // The star is tested before the literal comparison, so a '*' in the name cannot use up the
        // pattern's star as an ordinary character. Its run starts out empty.
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            star_end = n;
        } else if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
            ++p;
            ++n;
        } else if (star != kNoStar) {
            // With "*.org" and "a.b.org", the run grows from "" to "a", then "a." and "a.b", each
            // time retrying ".org" from just after the run, until the rest of the name fits.
            p = star + 1;
            n = ++star_end;
        } else {
            return false;
        }
    }
    // The name is used up here, so what is left of the pattern can only match if it is all stars,
    // each taking nothing.
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

// "|1|<salt>|<hash>": the HMAC-SHA1 of the host name, keyed with the salt.
bool MatchesHashedName(std::string_view entry, std::string_view host_name) {
    // The caller has already seen the "|1|" prefix, so the salt starts at offset 3 and this finds
    // the bar that ends it.
    const std::size_t bar = entry.find('|', 3);
    if (bar == std::string_view::npos) return false;
    const std::optional<std::string> salt = FromBase64(entry.substr(3, bar - 3));
    const std::optional<std::string> hash = FromBase64(entry.substr(bar + 1));
    if (!salt || !hash || hash->size() != SHA_DIGEST_LENGTH) return false;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digest_length = 0;
    HMAC(EVP_sha1(), salt->data(), static_cast<int>(salt->size()), Bytes(host_name),
         host_name.size(), digest, &digest_length);
    return digest_length == hash->size() &&
           std::string_view(reinterpret_cast<const char*>(digest), digest_length) == *hash;
}

// Whether the host field of a line names the host: a hashed name, or a list of patterns where
// a negated one ("!pattern") that matches rules the line out.
bool HostFieldMatches(std::string_view field, std::string_view host_name) {
    if (field.starts_with("|1|")) return MatchesHashedName(field, host_name);
    const std::string name = Lowercase(host_name);
    bool matched = false;
    std::size_t start = 0;
    // The "<=" admits the empty piece after a trailing comma, and the loop still ends because
    // start moves past the size: "a,b" gives starts 0, 2 and then 4.
    while (start <= field.size()) {
        std::size_t end = field.find(',', start);
        if (end == std::string_view::npos) end = field.size();
        std::string_view pattern = field.substr(start, end - start);
        const bool negated = !pattern.empty() && pattern.front() == '!';
        if (negated) pattern.remove_prefix(1);
        if (MatchesWildcard(Lowercase(pattern), name)) {
            // A negated match settles the line wherever it stands in the list:
            // "*.example.org,!old.example.org" does not name old.example.org, although the first
            // pattern matched. A list of negated patterns alone names no host.
            if (negated) return false;
            matched = true;
        }
        start = end + 1;
    }
    return matched;
}

// The fields are views into the caller's text and must not outlive it. A blank line gives an empty
// vector.
std::vector<std::string_view> Fields(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t'))
            ++at;
        const std::size_t start = at;
        while (at < line.size() && line[at] != ' ' && line[at] != '\t')
            ++at;
        // Trailing blanks leave nothing between start and at. Skipping that keeps every field
        // non-empty, which the callers' fields.front().front() relies on.
        if (at > start) fields.push_back(line.substr(start, at - start));
    }
    return fields;
}

// The order of the arguments does not matter and kUnknown changes nothing, so verdicts can be
// folded line by line starting from kUnknown, and then across the two files.
KnownHostVerdict Combine(KnownHostVerdict a, KnownHostVerdict b) {
    // A revoked key stays revoked; a match anywhere wins over a stale entry elsewhere.
    for (const KnownHostVerdict verdict :
         {KnownHostVerdict::kRevoked, KnownHostVerdict::kKnown, KnownHostVerdict::kChanged}) {
        if (a == verdict || b == verdict) return verdict;
    }
    return KnownHostVerdict::kUnknown;
}

// No path, or a read that gives no value, counts as a file without entries, so the verdict then
// rests on the other file.
std::string ReadKnownHosts(const std::string& path) {
    if (path.empty()) return {};
    return ReadRegularFileBytes(path, kMaxKnownHostsBytes).value_or("");
}

// Makes the missing folders above `path`, for the user alone.
void MakeParentFolders(const std::string& path) {
    // Starting at 1 skips the leading slash of an absolute path: "/home/a/known_hosts" makes
    // "/home" and "/home/a", never the last part. Results are ignored because existing folders
    // fail too; a folder that is really missing shows up when Record opens the file.
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        ::mkdir(path.substr(0, slash).c_str(), 0700);
    }
}

}  // namespace

// Lookups and the line Record writes share this form, so a plain "example.org" entry does not
// match the same host on port 2222.
std::string KnownHostName(std::string_view host, int port) {
    if (port == 22) return std::string(host);
    return "[" + std::string(host) + "]:" + std::to_string(port);
}

std::string Sha256Fingerprint(std::string_view key_blob) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(Bytes(key_blob), key_blob.size(), digest);
    std::string encoded =
        Base64(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest));
    // 32 bytes encode to 44 characters with one '=', leaving 43. Check compares the fingerprint
    // with the accepted one as text, so the form has to be exact.
    while (!encoded.empty() && encoded.back() == '=')
        encoded.pop_back();
    return "SHA256:" + encoded;
}

std::string KeyTypeOfBlob(std::string_view key_blob) {
    // The blob starts with its type as an SSH string: a 4-byte big-endian length, then text.
    if (key_blob.size() < 4) return {};
    std::size_t length = 0;
    // The bytes 00 00 00 0b give 11, the length of "ssh-ed25519". The cast keeps bytes above 0x7F
    // from being sign-extended.
    for (std::size_t i = 0; i < 4; ++i)
        length = (length << 8U) | static_cast<unsigned char>(key_blob[i]);
    // The size is known to be at least 4, so the subtraction cannot wrap, and a length claiming
    // more than the blob holds is refused before the copy.
    if (length == 0 || length > 64 || length > key_blob.size() - 4) return {};
    return std::string(key_blob.substr(4, length));
}

// Reads the text to its end instead of stopping at the first match, since a later @revoked line
// overrules an earlier one that lists the key.
KnownHostVerdict LookUpKnownHost(std::string_view known_hosts_text, std::string_view host_name,
                                 std::string_view key_blob) {
    const std::string key_type = KeyTypeOfBlob(key_blob);
    KnownHostVerdict verdict = KnownHostVerdict::kUnknown;
    std::size_t start = 0;
    while (start < known_hosts_text.size()) {
        std::size_t end = known_hosts_text.find('\n', start);
        if (end == std::string_view::npos) end = known_hosts_text.size();
        std::vector<std::string_view> fields = Fields(known_hosts_text.substr(start, end - start));
        start = end + 1;
        if (fields.empty() || fields.front().front() == '#') continue;
        bool revoked_line = false;
        if (fields.front().front() == '@') {
            // Certificate authorities vouch for certificates, which this program does not use.
            if (fields.front() != "@revoked") continue;
            revoked_line = true;
            // With the marker gone, the host, key type and key sit at indexes 0 to 2, as on an
            // unmarked line.
            fields.erase(fields.begin());
        }
        if (fields.size() < 3 || !HostFieldMatches(fields[0], host_name)) continue;
        // A line whose key does not decode is skipped, so it counts neither as a match nor as a
        // changed key.
        const std::optional<std::string> listed_key = FromBase64(fields[2]);
        if (!listed_key) continue;
        const bool same_key = *listed_key == key_blob;
        KnownHostVerdict line_verdict = KnownHostVerdict::kUnknown;
        // A revoked line speaks only of its own key; for a different key it must not suggest that
        // the host's key changed.
        if (revoked_line) {
            if (same_key) line_verdict = KnownHostVerdict::kRevoked;
        } else if (same_key) {
            line_verdict = KnownHostVerdict::kKnown;
        } else if (fields[1] == key_type) {
            // Only a key of the same type counts as changed. A host listed with ssh-ed25519 that
            // shows an ECDSA key stays kUnknown on this line.
            line_verdict = KnownHostVerdict::kChanged;
        }
        verdict = Combine(verdict, line_verdict);
    }
    return verdict;
}

// Lines are kept or dropped whole, so one that lists several hosts goes entirely when any of its
// patterns names this one.
std::string KnownHostsWithout(std::string_view known_hosts_text, std::string_view host_name) {
    std::string kept;
    kept.reserve(known_hosts_text.size());
    std::size_t start = 0;
    while (start < known_hosts_text.size()) {
        std::size_t end = known_hosts_text.find('\n', start);
        // Here the end includes the newline, so kept lines are copied with it and a last line
        // without one gains none. The newline is cut off again before splitting, or it would stick
        // to the last field.
        end = end == std::string_view::npos ? known_hosts_text.size() : end + 1;
        const std::string_view line = known_hosts_text.substr(start, end - start);
        start = end;
        const std::vector<std::string_view> fields = Fields(line.substr(0, line.find('\n')));
        const bool listed = fields.size() >= 3 && fields.front().front() != '#' &&
                            fields.front().front() != '@' &&
                            HostFieldMatches(fields.front(), host_name);
        if (!listed) kept += line;
    }
    return kept;
}

// known_name_ is built from host_, not from the moved-from parameter, so host_ must stay declared
// before it.
HostKeyTrust::HostKeyTrust(SiteTrust trust, std::string host, int port)
    : trust_(std::move(trust)), host_(std::move(host)), known_name_(KnownHostName(host_, port)) {}

SiteResult HostKeyTrust::Check(std::string_view key_blob) {
    // Clears the previous result, so an old problem or file name cannot survive into this one.
    identity_ = {};
    identity_.key_type = KeyTypeOfBlob(key_blob);
    identity_.fingerprint = Sha256Fingerprint(key_blob);
    const std::string shown = identity_.key_type + " key " + identity_.fingerprint;

    // The two verdicts are kept apart until the switch because a changed key must be reported with
    // the file that lists it; the program's own file is named first when both do.
    const KnownHostVerdict own =
        LookUpKnownHost(ReadKnownHosts(trust_.own_known_hosts), known_name_, key_blob);
    const KnownHostVerdict users =
        LookUpKnownHost(ReadKnownHosts(trust_.user_known_hosts), known_name_, key_blob);
    switch (Combine(own, users)) {
        case KnownHostVerdict::kKnown:
            return SiteOk();
        case KnownHostVerdict::kRevoked:
            identity_.problem = TrustProblem::kRevoked;
            return SiteFailed(SiteFailure::kUntrusted,
                              host_ + " showed the revoked " + shown + ": not connecting");
        case KnownHostVerdict::kChanged:
            identity_.problem = TrustProblem::kChanged;
            identity_.listed_in = own == KnownHostVerdict::kChanged ? trust_.own_known_hosts
                                                                    : trust_.user_known_hosts;
            return SiteFailed(SiteFailure::kUntrusted,
                              "the host key of " + host_ + " has CHANGED: it now shows the " +
                                  shown +
                                  ". Someone may be listening in. If the server's administrator "
                                  "changed it, remove the old key from the known_hosts file");
        // Only an unknown key gets past the switch, so accept_host_key can never overrule a
        // changed or revoked one.
        case KnownHostVerdict::kUnknown:
            break;
    }
    // Set ahead of both refusals below and cleared only once the accepted fingerprint matches.
    identity_.problem = TrustProblem::kUnknown;
    if (trust_.accept_host_key.empty()) {
        return SiteFailed(SiteFailure::kUntrusted,
                          host_ + " is not known; it shows the " + shown +
                              ". If the server's administrator confirms this fingerprint, "
                              "accept it to go on");
    }
    if (trust_.accept_host_key != identity_.fingerprint) {
        return SiteFailed(
            SiteFailure::kUntrusted,
            host_ + " shows the " + shown + ", not the accepted key " + trust_.accept_host_key);
    }
    identity_.problem = TrustProblem::kNone;
    return Record(key_blob);
}

// Needs the key type Check has just put in identity_. Acceptance counts only once it is written
// down: an empty path, a failed open or a short write all end in kUntrusted.
SiteResult HostKeyTrust::Record(std::string_view key_blob) const {
    const std::string& path = trust_.own_known_hosts;
    const std::string line = known_name_ + ' ' + identity_.key_type + ' ' + Base64(key_blob) + '\n';
    if (!path.empty()) {
        MakeParentFolders(path);
        // O_APPEND leaves the existing entries in place, and a newly created file is readable and
        // writable by its owner only.
        const FileDescriptor file(
            ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
        if (file.is_open() &&
            ::write(file.get(), line.data(), line.size()) == static_cast<ssize_t>(line.size())) {
            return SiteOk();
        }
    }
    return SiteFailed(SiteFailure::kUntrusted, "the accepted host key of " + host_ +
                                                   " cannot be recorded in \"" + path + "\"");
}

}  // namespace vellumark::website
