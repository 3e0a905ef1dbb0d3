// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/signature/minisign_signature.h"

#include <algorithm>
#include <vector>

#include "update/signature/base64_text.h"

namespace vellumark::update {
namespace {

// Takes the next line (without its LF and one CR before it) off the front of `text`; nothing
// when no LF ends it.
std::optional<std::string_view> TakeLine(std::string_view& text) {
    const std::size_t end = text.find('\n');
    // A last line without its LF counts as missing, so a text cut short is refused; `text` stays
    // as it was.
    if (end == std::string_view::npos) return std::nullopt;
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    text.remove_prefix(end + 1);
    return line;
}

// `line` without `prefix`; nothing when it does not start with it.
std::optional<std::string_view> AfterPrefix(std::optional<std::string_view> line,
                                            std::string_view prefix) {
    // Takes the optional as TakeLine returns it, so a missing line and a wrong prefix end in the
    // same nullopt.
    if (!line || !line->starts_with(prefix)) return std::nullopt;
    return line->substr(prefix.size());
}

}  // namespace

// Each TakeLine call moves `text` on by one line, so the four calls must stay separate statements
// in the order of the file's lines.
std::optional<MinisignSignature> ParseSignatureText(std::string_view text) {
    const std::optional<std::string_view> untrusted =
        AfterPrefix(TakeLine(text), kUntrustedCommentPrefix);
    const std::optional<std::string_view> signature_line = TakeLine(text);
    const std::optional<std::string_view> trusted =
        AfterPrefix(TakeLine(text), kTrustedCommentPrefix);
    const std::optional<std::string_view> global_line = TakeLine(text);
    // One check serves all four lines, and it must come before any of them is dereferenced. Text
    // left over after the fourth line also makes the whole signature malformed.
    if (!untrusted || !signature_line || !trusted || !global_line || !text.empty()) {
        return std::nullopt;
    }

    const std::optional<std::vector<unsigned char>> signature_bytes =
        DecodeBase64(*signature_line, kPrehashedAlgorithm.size() + kKeyIdBytes + kSignatureBytes);
    const std::optional<std::vector<unsigned char>> global_bytes =
        DecodeBase64(*global_line, kSignatureBytes);
    // The null checks come first because std::equal reads the decoded bytes. The comparison is
    // case-sensitive, which is what tells "ED" from the legacy "Ed".
    if (!signature_bytes || !global_bytes ||
        !std::equal(kPrehashedAlgorithm.begin(), kPrehashedAlgorithm.end(),
                    signature_bytes->begin())) {
        return std::nullopt;
    }

    MinisignSignature signature;
    // The views point into the caller's text; assigning them to strings copies them, so the result
    // outlives that text.
    signature.untrusted_comment = *untrusted;
    // Of the 74 decoded bytes, 0 and 1 are the algorithm, 2 to 9 the key id and 10 to 73 the
    // signature.
    auto at = signature_bytes->begin() + kPrehashedAlgorithm.size();
    std::copy_n(at, kKeyIdBytes, signature.key_id.begin());
    std::copy_n(at + kKeyIdBytes, kSignatureBytes, signature.signature.begin());
    signature.trusted_comment = *trusted;
    std::copy_n(global_bytes->begin(), kSignatureBytes, signature.global_signature.begin());
    return signature;
}

// The inverse of ParseSignatureText. A LF inside a comment would make more than four lines, which
// the parser refuses.
std::string FormatSignatureText(const MinisignSignature& signature) {
    std::vector<unsigned char> bytes(kPrehashedAlgorithm.begin(), kPrehashedAlgorithm.end());
    bytes.insert(bytes.end(), signature.key_id.begin(), signature.key_id.end());
    bytes.insert(bytes.end(), signature.signature.begin(), signature.signature.end());
    return std::string(kUntrustedCommentPrefix) + signature.untrusted_comment + "\n" +
           EncodeBase64(bytes) + "\n" + std::string(kTrustedCommentPrefix) +
           signature.trusted_comment + "\n" + EncodeBase64(signature.global_signature) + "\n";
}

std::string GlobalSignedBytes(const MinisignSignature& signature) {
    // Holds the 64 raw bytes, not their base64 text. Zero bytes may be among them, so users must
    // go by size() and not by a terminating NUL.
    std::string bytes(signature.signature.begin(), signature.signature.end());
    bytes += signature.trusted_comment;
    return bytes;
}

}  // namespace vellumark::update
