// SPDX-License-Identifier: GPL-3.0-or-later
#include "website/transfer/ssh_key_file.h"

#include <openssl/evp.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/read_file.h"

namespace vellumark::website {
namespace {

constexpr std::uint64_t kMaxKeyFileBytes = std::uint64_t{1024} * 1024U;
constexpr std::string_view kOpenSshBegin = "-----BEGIN OPENSSH PRIVATE KEY-----";
constexpr std::string_view kOpenSshEnd = "-----END OPENSSH PRIVATE KEY-----";
constexpr std::string_view kOpenSshMagic{"openssh-key-v1\0", 15};

// Reads SSH strings (a 4-byte big-endian length, then the bytes) one after another.
class SshReader {
public:
    explicit SshReader(std::string_view bytes) : rest_(bytes) {}
    std::optional<std::uint32_t> Number() {
        if (rest_.size() < 4) return std::nullopt;
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < 4; ++i)
            value = (value << 8U) | static_cast<unsigned char>(rest_[i]);
        rest_.remove_prefix(4);
        return value;
    }
    std::optional<std::string_view> String() {
        const std::optional<std::uint32_t> length = Number();
        if (!length || *length > rest_.size()) return std::nullopt;
        const std::string_view text = rest_.substr(0, *length);
        rest_.remove_prefix(*length);
        return text;
    }

private:
    std::string_view rest_;
};

std::optional<std::string> DecodeBase64Lines(std::string_view text) {
    std::string compact;
    for (const char c : text) {
        if (c != '\n' && c != '\r' && c != ' ' && c != '\t') compact.push_back(c);
    }
    if (compact.empty() || compact.size() % 4 != 0) return std::nullopt;
    std::string decoded(compact.size() / 4 * 3, '\0');
    const int length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(decoded.data()),
                                       reinterpret_cast<const unsigned char*>(compact.data()),
                                       static_cast<int>(compact.size()));
    if (length < 0) return std::nullopt;
    decoded.resize(static_cast<std::size_t>(length));
    return decoded;
}

// The type of the first public key in an OpenSSH private key file ("ssh-ed25519").
std::optional<std::string> OpenSshKeyType(std::string_view file) {
    const std::size_t begin = file.find(kOpenSshBegin);
    const std::size_t end = file.find(kOpenSshEnd);
    if (begin == std::string_view::npos || end == std::string_view::npos || end < begin) {
        return std::nullopt;
    }
    const std::size_t body = begin + kOpenSshBegin.size();
    const std::optional<std::string> decoded = DecodeBase64Lines(file.substr(body, end - body));
    if (!decoded || !decoded->starts_with(kOpenSshMagic)) {
        return std::nullopt;
    }
    SshReader reader(std::string_view(*decoded).substr(kOpenSshMagic.size()));
    // cipher name, kdf name, kdf options, number of keys, then the first public key.
    if (!reader.String() || !reader.String() || !reader.String() || !reader.Number()) {
        return std::nullopt;
    }
    const std::optional<std::string_view> public_key = reader.String();
    if (!public_key) return std::nullopt;
    SshReader key(*public_key);
    const std::optional<std::string_view> type = key.String();
    if (!type) return std::nullopt;
    return std::string(*type);
}

}  // namespace

bool IsRsaKeyFile(const std::string& path) {
    const std::optional<std::string> file = ReadRegularFileBytes(path, kMaxKeyFileBytes);
    if (file) {
        if (file->find("-----BEGIN RSA PRIVATE KEY-----") != std::string::npos) return true;
        if (const std::optional<std::string> type = OpenSshKeyType(*file)) {
            return *type == "ssh-rsa";
        }
    }
    const std::optional<std::string> public_file =
        ReadRegularFileBytes(path + ".pub", kMaxKeyFileBytes);
    return public_file && public_file->starts_with("ssh-rsa ");
}

}  // namespace vellumark::website
