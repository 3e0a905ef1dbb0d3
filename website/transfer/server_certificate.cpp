// SPDX-License-Identifier: GPL-3.0-or-later
#include "website/transfer/server_certificate.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/sha.h>
#include <openssl/x509.h>

#include <memory>
#include <vector>

namespace vellumark::website {

namespace {

// Turns the certificate a TLS server presented into an identity with a public key pin, and words
// the message for a server that is not trusted. ProbeServerIdentity runs a transfer on the
// caller's handle, IdentityFromCertInfo reads the fields libcurl kept from it, and
// PublicKeyPinOfPem hashes the key in the "Cert" field. CURLOPT_CERTINFO has to be on before the
// transfer, or there are no fields to read. An empty fingerprint means no pin could be made;
// WithTrustProblem and UntrustedMessage both branch on it.
struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
struct X509Free {
    void operator()(X509* certificate) const { X509_free(certificate); }
};

// The value of "Name:value" among a certificate's fields, or "".
std::string FieldOf(const curl_slist* fields, std::string_view name) {
    for (const curl_slist* field = fields; field != nullptr; field = field->next) {
        const std::string_view text(field->data);
        // The strict size test keeps the index of the colon in range, and the colon keeps a name
        // from matching a longer one that starts with it.
        if (text.size() > name.size() && text.starts_with(name) && text[name.size()] == ':')
            return std::string(text.substr(name.size() + 1));
    }
    return {};
}

}  // namespace

std::string PublicKeyPinOfPem(std::string_view pem) {
    // The BIO reads `pem` in place without copying it, so the text has to outlive it.
    const std::unique_ptr<BIO, BioFree> bio(
        BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    if (!bio) return {};
    const std::unique_ptr<X509, X509Free> certificate(
        PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
    if (!certificate) return {};
    // The DER of the SubjectPublicKeyInfo is what the pin hashes.
    const int length = i2d_X509_PUBKEY(X509_get_X509_PUBKEY(certificate.get()), nullptr);
    if (length <= 0) return {};
    std::vector<unsigned char> der(static_cast<std::size_t>(length));
    // i2d_X509_PUBKEY moves the pointer it is given past what it wrote, so it gets a copy and
    // der.data() still marks the start.
    unsigned char* end = der.data();
    if (i2d_X509_PUBKEY(X509_get_X509_PUBKEY(certificate.get()), &end) != length) return {};
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(der.data(), der.size(), digest);
    // 32 digest bytes make 4 * 11 = 44 base64 characters; the extra one is for the NUL that
    // EVP_EncodeBlock writes, which the resize to `written` drops again.
    std::string base64(4 * ((SHA256_DIGEST_LENGTH + 2) / 3) + 1, '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(base64.data()), digest,
                                        SHA256_DIGEST_LENGTH);
    base64.resize(static_cast<std::size_t>(written));
    return "sha256//" + base64;
}

ServerIdentity IdentityFromCertInfo(CURL* handle) {
    curl_certinfo* info = nullptr;
    // libcurl keeps ownership of `info`, so it is not freed here.
    if (curl_easy_getinfo(handle, CURLINFO_CERTINFO, &info) != CURLE_OK || info == nullptr ||
        info->num_of_certs < 1) {
        return {};
    }
    // The first is the server's own certificate; the rest is its chain.
    const curl_slist* fields = info->certinfo[0];
    ServerIdentity identity;
    identity.key_type = "certificate";
    identity.fingerprint = PublicKeyPinOfPem(FieldOf(fields, "Cert"));
    identity.details = "subject " + FieldOf(fields, "Subject") + "; issuer " +
                       FieldOf(fields, "Issuer") + "; valid from " + FieldOf(fields, "Start date") +
                       " to " + FieldOf(fields, "Expire date");
    return identity;
}

ServerIdentity ProbeServerIdentity(CURL* probe) {
    curl_easy_setopt(probe, CURLOPT_CERTINFO, 1L);
    curl_easy_setopt(probe, CURLOPT_SSL_VERIFYPEER, 0L);
    curl_easy_setopt(probe, CURLOPT_SSL_VERIFYHOST, 0L);
    // No key hashes to this, so the handshake ends at the pin check, which libcurl makes right
    // after reading the certificate.
    curl_easy_setopt(probe, CURLOPT_PINNEDPUBLICKEY, "sha256//no-key-has-this-pin");
    // The result is dropped because failure is expected; whether a certificate was recorded is
    // what counts.
    curl_easy_perform(probe);
    return IdentityFromCertInfo(probe);
}

ServerIdentity WithTrustProblem(ServerIdentity seen, bool pinned) {
    // With no fingerprint the problem stays as it came: a server that showed no certificate has
    // not failed a trust check.
    if (!seen.fingerprint.empty())
        seen.problem = pinned ? TrustProblem::kChanged : TrustProblem::kUnknown;
    return seen;
}

std::string UntrustedMessage(std::string_view where, const ServerIdentity& identity, bool pinned) {
    std::string message(where);
    message += pinned ? ": the server's key is not the pinned one"
                      : ": the server's certificate is not vouched for by the system";
    if (identity.fingerprint.empty()) return message + " (no certificate was received)";
    message += " (" + identity.details + "; public key " + identity.fingerprint + ")";
    if (!pinned) message += "; to trust this server, pin that public key";
    return message;
}

}  // namespace vellumark::website
