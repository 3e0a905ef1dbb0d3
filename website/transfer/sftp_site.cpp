// SPDX-License-Identifier: GPL-3.0-or-later
#include "website/transfer/sftp_site.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include "website/transfer/curl_io.h"
#include "website/transfer/curl_url.h"
#include "website/transfer/long_listing.h"
#include "website/transfer/site_path.h"
#include "website/transfer/ssh_key_file.h"

namespace vellumark::website {
namespace {

// A folder listing longer than this is not read to its end.
constexpr std::uint64_t kMaxListingBytes = std::uint64_t{64} * 1024U * 1024U;

constexpr long kFileMode = 0644;  // also in Replace's chmod command, written in octal there
constexpr long kFolderMode = 0755;
constexpr long kUploadBufferBytes = 512L * 1024;

// libcurl reads the path arguments of its SFTP quote commands itself (Curl_get_pathname in
// lib/curl_path.c): an unquoted path ends at the first blank, and one that starts with "/~/"
// is taken from the home folder. Within double quotes it reads every byte as it is up to the
// closing quote, with \" and \\ as its only escapes. So every path goes quoted, with those two
// escaped: spaces, quotes, backslashes, a leading '-', ';' and bytes that are not UTF-8 all
// arrive as part of the one name. (Control bytes never get here: CheckSitePath refuses them.)
std::string Quoted(std::string_view path) {
    std::string quoted = "\"";
    for (const char c : path) {
        if (c == '"' || c == '\\') quoted.push_back('\\');
        quoted.push_back(c);
    }
    quoted.push_back('"');
    return quoted;
}

CurlList MakeCommandList(const std::vector<std::string>& commands) {
    CurlList list;
    for (const std::string& command : commands)
        list.Append(command);
    return list;
}

// SSH logs in as someone: the local user when the address names nobody, as ssh does.
std::string UserOrLocalUser(std::string user) {
    if (!user.empty()) return user;
    passwd entry{};
    passwd* found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(::geteuid(), &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr) {
        return found->pw_name;
    }
    return {};
}

}  // namespace

SftpSite::SftpSite(SiteAddress address, SiteLogin login, const SiteTrust& trust,
                   const TransferLimits& limits, const std::atomic<bool>& cancel)
    : address_(std::move(address)),
      login_(std::move(login)),
      host_keys_(trust, address_.host, address_.port),
      // libcurl closes an SSH connection that broke; one that answered "no such file" (the
      // most common failure here) is kept for the next operation.
      connection_(limits, cancel, CurlConnection::AfterFailure::kKeepConnection) {
    address_.user = UserOrLocalUser(std::move(address_.user));
}

SiteResult SftpSite::ServerPath(const std::string& path, bool root_allowed,
                                std::string& server_path) {
    SiteResult checked = CheckSitePath(path, root_allowed);
    if (!checked.ok()) return checked;
    server_path = JoinSitePath(address_.root, path);
    // libcurl reads a URL path that starts with "/~/" as one inside the home folder.
    if (server_path == "/~" || server_path.starts_with("/~/")) {
        return SiteFailed(SiteFailure::kBadName,
                          "\"" + path +
                              "\" cannot be sent: a top folder named ~ would be read "
                              "as the home folder");
    }
    return SiteOk();
}

void SftpSite::Prepare(const std::string& server_path, bool folder, const SentBytes& sent) {
    std::string url_path = server_path;
    if (folder && url_path.back() != '/') url_path += '/';
    connection_.Start(SiteUrl("sftp", address_, url_path), sent);
    CURL* curl = connection_.handle();
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "sftp");
    curl_easy_setopt(curl, CURLOPT_USERNAME, address_.user.c_str());

    long auth_types = CURLSSH_AUTH_NONE;
    if (!login_.identity_file.empty()) {
        auth_types |= CURLSSH_AUTH_PUBLICKEY;
        curl_easy_setopt(curl, CURLOPT_SSH_PRIVATE_KEYFILE, login_.identity_file.c_str());
        // With no public key file next to it, libssh2 derives the public key from the private.
        const std::string public_file = login_.identity_file + ".pub";
        struct stat info {};
        const bool has_public_file = ::stat(public_file.c_str(), &info) == 0;
        curl_easy_setopt(curl, CURLOPT_SSH_PUBLIC_KEYFILE,
                         has_public_file ? public_file.c_str() : "");
        curl_easy_setopt(curl, CURLOPT_KEYPASSWD, login_.password.c_str());
    } else if (!login_.password.empty()) {
        auth_types |= CURLSSH_AUTH_PASSWORD | CURLSSH_AUTH_KEYBOARD;
        curl_easy_setopt(curl, CURLOPT_PASSWORD, login_.password.c_str());
    }
    if (login_.use_agent) auth_types |= CURLSSH_AUTH_AGENT;
    curl_easy_setopt(curl, CURLOPT_SSH_AUTH_TYPES, auth_types);

    curl_easy_setopt(curl, CURLOPT_SSH_HOSTKEYFUNCTION, &SftpSite::OnHostKey);
    curl_easy_setopt(curl, CURLOPT_SSH_HOSTKEYDATA, this);
    curl_easy_setopt(curl, CURLOPT_NEW_FILE_PERMS, kFileMode);
    curl_easy_setopt(curl, CURLOPT_NEW_DIRECTORY_PERMS, kFolderMode);
    // libssh2 keeps as many SFTP write requests in flight as the buffer it is handed holds:
    // libcurl's default of 64 KiB leaves a fast link waiting on acknowledgements.
    curl_easy_setopt(curl, CURLOPT_UPLOAD_BUFFERSIZE, kUploadBufferBytes);
}

int SftpSite::OnHostKey(void* self, int /*key_type*/, const char* key, std::size_t length) {
    // libcurl calls this after the key exchange and before any login is tried: refusing here
    // ends the connection before a password or key signature leaves.
    auto* site = static_cast<SftpSite*>(self);
    site->host_key_checked_ = true;
    site->host_key_result_ = site->host_keys_.Check(std::string_view(key, length));
    return site->host_key_result_.ok() ? CURLKHMATCH_OK : CURLKHMATCH_MISMATCH;
}

SiteResult SftpSite::Run(std::string_view what) {
    host_key_checked_ = false;
    host_key_result_ = SiteOk();
    const CURLcode code = connection_.Perform();
    last_code_ = code;
    if (code == CURLE_OK) return SiteOk();
    if (host_key_checked_ && !host_key_result_.ok()) return host_key_result_;
    SiteResult result = connection_.ResultOf(code, what);
    // libssh2 reports a public key the server would not verify as the peer failing
    // verification; the host key was trusted, so it is the login that failed.
    if (result.failure == SiteFailure::kUntrusted && host_key_checked_) {
        result.failure = SiteFailure::kAuthentication;
    }
    if (result.failure == SiteFailure::kAuthentication && !login_.identity_file.empty() &&
        IsRsaKeyFile(login_.identity_file)) {
        result.message = std::string(what) + ": \"" + login_.identity_file +
                         "\" is an RSA key. RSA keys are not supported by this SSH library; "
                         "use an Ed25519 or ECDSA key";
    }
    return result;
}

SiteResult SftpSite::ReadListing(const std::string& server_folder, std::string& listing) {
    BoundedSink sink(kMaxListingBytes);
    sink.Attach(connection_.handle());
    SiteResult result = Run("cannot read the folder \"" + server_folder + "\" on " + address_.host);
    listing = std::move(sink.bytes());
    if (sink.overflowed()) {
        return SiteFailed(SiteFailure::kRefused, "the folder \"" + server_folder + "\" on " +
                                                     address_.host + " lists too many entries");
    }
    return result;
}

SiteResult SftpSite::RunCommands(const std::vector<std::string>& commands, std::string_view what) {
    Prepare(JoinSitePath(address_.root, ""), true);
    const CurlList list = MakeCommandList(commands);
    curl_easy_setopt(connection_.handle(), CURLOPT_QUOTE, list.get());
    // No transfer after the commands: libcurl stops before it would list the folder.
    curl_easy_setopt(connection_.handle(), CURLOPT_NOBODY, 1L);
    return Run(what);
}

SiteResult SftpSite::Open() {
    const std::string root = JoinSitePath(address_.root, "");
    Prepare(root, true);
    std::string listing;
    return ReadListing(root, listing);
}

SiteResult SftpSite::MakeFolders(const std::string& folder) {
    std::string server_folder;
    SiteResult checked = ServerPath(folder, true, server_folder);
    if (!checked.ok()) return checked;
    // One mkdir for each level, each allowed to fail (most already exist); the listing of the
    // folder after them says whether it is there.
    std::vector<std::string> commands;
    for (std::size_t slash = folder.find('/'); slash != std::string::npos;
         slash = folder.find('/', slash + 1)) {
        commands.push_back("*mkdir " +
                           Quoted(JoinSitePath(address_.root, folder.substr(0, slash))));
    }
    if (!folder.empty()) commands.push_back("*mkdir " + Quoted(server_folder));
    Prepare(server_folder, true);
    const CurlList list = MakeCommandList(commands);
    curl_easy_setopt(connection_.handle(), CURLOPT_QUOTE, list.get());
    std::string listing;
    return ReadListing(server_folder, listing);
}

SiteResult SftpSite::SizeOf(const std::string& path, std::optional<std::uint64_t>& size) {
    size.reset();
    std::string server_path;
    SiteResult checked = ServerPath(path, false, server_path);
    if (!checked.ok()) return checked;
    Prepare(server_path, false);
    // Opens and stats the file without reading it.
    curl_easy_setopt(connection_.handle(), CURLOPT_NOBODY, 1L);
    SiteResult result = Run("cannot find the size of \"" + server_path + "\"");
    // A missing file is an answer, not a failure.
    if (last_code_ == CURLE_REMOTE_FILE_NOT_FOUND) return SiteOk();
    if (!result.ok()) return result;
    curl_off_t length = -1;
    curl_easy_getinfo(connection_.handle(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    // libcurl reports an empty file's size as unknown (-1).
    size = length > 0 ? static_cast<std::uint64_t>(length) : 0;
    return SiteOk();
}

SiteResult SftpSite::Upload(const std::string& local_path, const std::string& path,
                            std::uint64_t resume_from, const SentBytes& sent) {
    std::string server_path;
    SiteResult checked = ServerPath(path, false, server_path);
    if (!checked.ok()) return checked;
    LocalFileReader file(local_path);
    if (!file.is_open()) {
        return SiteFailed(SiteFailure::kRefused, "cannot read \"" + local_path + "\"");
    }
    const std::uint64_t size = file.size();
    if (resume_from > size) {
        return SiteFailed(SiteFailure::kRefused, "cannot continue sending \"" + local_path +
                                                     "\": the copy on the server is longer");
    }
    Prepare(server_path, false, sent);
    CURL* curl = connection_.handle();
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    file.Attach(curl);
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(size));
    // libcurl opens the server's file for appending and seeks as far into ours.
    if (resume_from > 0) {
        curl_easy_setopt(curl, CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(resume_from));
    }
    return Run("cannot send \"" + local_path + "\" to \"" + server_path + "\"");
}

SiteResult SftpSite::UploadBytes(std::string_view bytes, const std::string& path) {
    std::string server_path;
    SiteResult checked = ServerPath(path, false, server_path);
    if (!checked.ok()) return checked;
    Prepare(server_path, false);
    MemoryReader source(bytes);
    CURL* curl = connection_.handle();
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    source.Attach(curl);
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(bytes.size()));
    return Run("cannot write \"" + server_path + "\"");
}

SiteResult SftpSite::Replace(const std::string& from, const std::string& to) {
    std::string server_from;
    std::string server_to;
    SiteResult checked = ServerPath(from, false, server_from);
    if (checked.ok()) checked = ServerPath(to, false, server_to);
    if (!checked.ok()) return checked;
    if (server_from == server_to) return SiteOk();
    // An SFTP rename (protocol version 3, all libssh2 speaks) will not replace a file, so the
    // old one goes first, in the same round of commands to keep the gap short. The chmod comes
    // before it: it fails when the new file is missing, so the old one is never removed for
    // nothing, and it gives the new one its mode whatever the server's umask.
    return RunCommands({"chmod 644 " + Quoted(server_from), "*rm " + Quoted(server_to),
                        "rename " + Quoted(server_from) + " " + Quoted(server_to)},
                       "cannot move \"" + server_from + "\" into place as \"" + server_to + "\"");
}

SiteResult SftpSite::Remove(const std::string& path) {
    std::string server_path;
    SiteResult checked = ServerPath(path, false, server_path);
    if (!checked.ok()) return checked;
    return RunCommands({"rm " + Quoted(server_path)}, "cannot remove \"" + server_path + "\"");
}

SiteResult SftpSite::List(const std::string& folder, std::vector<RemoteEntry>& entries) {
    entries.clear();
    std::string server_folder;
    SiteResult checked = ServerPath(folder, true, server_folder);
    if (!checked.ok()) return checked;
    Prepare(server_folder, true);
    std::string listing;
    SiteResult result = ReadListing(server_folder, listing);
    if (result.ok()) entries = ParseLongListing(listing);
    return result;
}

SiteResult SftpSite::Download(const std::string& path, std::uint64_t max_bytes,
                              std::string& bytes) {
    bytes.clear();
    std::string server_path;
    SiteResult checked = ServerPath(path, false, server_path);
    if (!checked.ok()) return checked;
    Prepare(server_path, false);
    BoundedSink sink(max_bytes);
    sink.Attach(connection_.handle());
    SiteResult result = Run("cannot read \"" + server_path + "\"");
    if (sink.overflowed()) {
        return SiteFailed(SiteFailure::kRefused, "\"" + server_path + "\" is larger than " +
                                                     std::to_string(max_bytes) + " bytes");
    }
    if (result.ok()) bytes = std::move(sink.bytes());
    return result;
}

SiteResult SftpSite::DownloadHead(const std::string& path, std::uint64_t count,
                                  std::string& bytes) {
    bytes.clear();
    std::string server_path;
    SiteResult checked = ServerPath(path, false, server_path);
    if (!checked.ok()) return checked;
    Prepare(server_path, false);
    HeadSink sink(count);
    sink.Attach(connection_.handle());
    SiteResult result = Run("cannot read \"" + server_path + "\"");
    if (!result.ok() && !sink.full()) return result;
    bytes = std::move(sink.bytes());
    return SiteOk();
}

}  // namespace vellumark::website
