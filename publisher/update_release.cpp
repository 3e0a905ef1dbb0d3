// SPDX-License-Identifier: GPL-3.0-or-later
#include "publisher/update_release.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <filesystem>

#include "core/read_file.h"
#include "update/protocol/update_protocol.h"
#include "update/signature/installer_signature.h"
#include "update/signature/minisign_signature.h"
#include "update/signature/signature_trailer.h"

namespace vellumark::update {
namespace {

std::optional<std::int32_t> ParseBuild(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
    std::int32_t build = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), build);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return build;
}

// A build number and a line end; anything much longer is not a build file.
constexpr std::uint64_t kMaxBuildFileBytes = 64;

std::string Unreadable(std::string_view name, ReadProblem problem) {
    return std::string(name) + " " + std::string(ToText(problem));
}

// The message's lines; a blank line becomes a single space so that it does not end the message.
std::optional<std::vector<std::string>> MessageLines(const std::string& text, std::string& error) {
    std::vector<std::string> lines;
    std::size_t total = 0;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) line = " ";
        if (line.size() > kMaxReplyLineBytes) {
            error = "a line of the message is longer than the client reads";
            return std::nullopt;
        }
        total += line.size() + 1;  // the client keeps a CR after each line
        lines.push_back(std::move(line));
        start = end + 1;
    }
    if (total > kMaxMessageBytes) {
        error = "the message is longer than the client reads";
        return std::nullopt;
    }
    return lines;
}

// Empty when the installer's copy may be served; else why not. The copy is what is checked:
// the bytes checked are the bytes every client gets, whatever happens to the folder meanwhile.
std::string CheckSignature(const PayloadFile& installer, std::int32_t build,
                           const ReleaseRules& rules) {
    const std::optional<std::string> tail = installer.ReadTail(kMaxTrailerBytes);
    if (!tail) return "cannot read the installer";
    const Trailer trailer = FindTrailer(*tail, installer.size());
    if (trailer.status == TrailerStatus::kAbsent) {
        return "the installer is not signed (sign it with vellumark-sign, or pass "
               "--allow-unsigned)";
    }
    const std::optional<MinisignSignature> signature =
        trailer.status == TrailerStatus::kFound ? ParseSignatureText(trailer.signature_text)
                                                : std::nullopt;
    if (!signature) return "the installer's signature is damaged";
    if (signature->trusted_comment != InstallerTrustedComment(build)) {
        return "the installer is signed as \"" + signature->trusted_comment + "\", not as build " +
               std::to_string(build) + " of " + kBuildFileName;
    }
    if (rules.public_key) {
        const std::vector<std::string> keys = {*rules.public_key};
        const SignatureCheck check = VerifyInstallerDescriptor(installer.fd(), keys, build - 1);
        if (check != SignatureCheck::kValid) return std::string(ToText(check));
    }
    return {};
}

// The protocol's size line holds a signed 32-bit number.
constexpr std::int64_t kMaxInstallerBytes = 2147483647;

// The installer at `path`, copied out of the folder; `error` says why not when it cannot be.
std::shared_ptr<const PayloadFile> CopyInstaller(const std::string& path, std::string& error) {
    const std::string name(kInstallerName);
    // O_NONBLOCK: a FIFO under the installer's name must not hold the start-up until someone
    // writes to it; it is refused just below, and a regular file reads the same either way.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error = Unreadable(name, ReadProblem::kCannotOpen);
        return nullptr;
    }
    struct stat status {};
    ReadProblem problem = ReadProblem::kNone;
    if (::fstat(fd, &status) != 0) {
        problem = ReadProblem::kReadFailed;
    } else if (!S_ISREG(status.st_mode)) {
        problem = ReadProblem::kNotRegularFile;
    } else if (status.st_size > kMaxInstallerBytes) {
        problem = ReadProblem::kTooLarge;
    }
    if (problem != ReadProblem::kNone) {
        ::close(fd);
        error = Unreadable(name, problem);
        if (problem == ReadProblem::kTooLarge) error += " for the protocol's 2147483647 bytes";
        return nullptr;
    }
    try {
        auto copy =
            std::make_shared<const PayloadFile>(PayloadFile::CopyOf(fd, kMaxInstallerBytes));
        ::close(fd);
        if (copy->size() > kMaxInstallerBytes) {
            error =
                Unreadable(name, ReadProblem::kTooLarge) + " for the protocol's 2147483647 bytes";
            return nullptr;
        }
        return copy;
    } catch (const std::runtime_error& failure) {
        ::close(fd);
        error = name + ": " + failure.what();
        return nullptr;
    }
}

}  // namespace

LoadedRelease LoadRelease(const std::string& folder, const ReleaseRules& rules) {
    const std::filesystem::path root(folder);
    UpdateRelease release;

    const FileContent build_text = ReadRegularFile(root / kBuildFileName, kMaxBuildFileBytes);
    if (!build_text.ok()) return {std::nullopt, Unreadable(kBuildFileName, build_text.problem)};
    const std::optional<std::int32_t> build = ParseBuild(build_text.bytes);
    if (!build) {
        return {std::nullopt,
                std::string(kBuildFileName) + " must hold a build number from 0 to 2147483647"};
    }
    release.build = *build;

    std::error_code no_throw;
    if (std::filesystem::exists(root / kMessageFileName, no_throw)) {
        // Read whole before its lines are counted, so bounded by what the client reads (each
        // line also gains a CR) with room for the line ends a file may hold beyond that.
        const FileContent text = ReadRegularFile(root / kMessageFileName, 2 * kMaxMessageBytes);
        if (!text.ok()) return {std::nullopt, Unreadable(kMessageFileName, text.problem)};
        std::string error;
        std::optional<std::vector<std::string>> lines = MessageLines(text.bytes, error);
        if (!lines) return {std::nullopt, std::string(kMessageFileName) + ": " + error};
        release.message_lines = std::move(*lines);
    }

    const std::filesystem::path installer_path = root / std::string(kInstallerName);
    if (std::filesystem::exists(installer_path, no_throw)) {
        std::string error;
        std::shared_ptr<const PayloadFile> installer = CopyInstaller(installer_path, error);
        if (!installer) return {std::nullopt, error};
        if (!rules.allow_unsigned) {
            const std::string refusal = CheckSignature(*installer, release.build, rules);
            if (!refusal.empty()) return {std::nullopt, refusal};
        }
        release.installer = std::move(installer);
    }
    return {std::move(release), {}};
}

}  // namespace vellumark::update
