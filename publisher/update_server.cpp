#include "publisher/update_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <thread>

namespace vellumark::update {
namespace {

std::string PeerText(const sockaddr_in& address) {
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
    return std::string(text) + ":" + std::to_string(ntohs(address.sin_port));
}

std::string UtcNow() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    ::gmtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

}  // namespace

UpdateServer::UpdateServer(UpdateRelease release, ServerSettings settings, std::ostream& log)
    : release_(std::move(release)), settings_(std::move(settings)), log_(log) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(settings_.port);
    if (::inet_pton(AF_INET, settings_.bind_address.c_str(), &address.sin_addr) != 1) {
        throw std::runtime_error("not an IPv4 address: " + settings_.bind_address);
    }
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listen_fd_ < 0) throw std::runtime_error("cannot make a socket");
    const int reuse = 1;
    ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    socklen_t size = sizeof address;
    if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listen_fd_, SOMAXCONN) != 0 ||
        ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        const std::string reason = std::strerror(errno);
        ::close(listen_fd_);
        throw std::runtime_error("cannot listen on " + settings_.bind_address + ":" +
                                 std::to_string(settings_.port) + ": " + reason);
    }
    port_ = ntohs(address.sin_port);
}

UpdateServer::~UpdateServer() {
    ::close(listen_fd_);
    // Conversations still running hold references to this object: wait for them.
    std::unique_lock lock(mutex_);
    slot_free_.wait(lock, [this] { return active_ == 0; });
}

void UpdateServer::Run() {
    while (true) {
        {
            std::unique_lock lock(mutex_);
            slot_free_.wait(lock, [this] { return active_ < settings_.max_connections; });
        }
        sockaddr_in peer{};
        socklen_t size = sizeof peer;
        const int fd =
            ::accept4(listen_fd_, reinterpret_cast<sockaddr*>(&peer), &size, SOCK_CLOEXEC);
        if (fd < 0) {
            // A connection that failed before it was accepted is the client's problem only.
            if (errno == EINTR || errno == ECONNABORTED || errno == EPROTO) continue;
            // Out of descriptors or memory for now: wait for conversations to end.
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                continue;
            }
            return;
        }
        {
            std::lock_guard lock(mutex_);
            ++active_;
        }
        std::thread(&UpdateServer::Serve, this, fd, PeerText(peer)).detach();
    }
}

void UpdateServer::Serve(int fd, std::string peer) {
    const std::string what = ServeConversation(fd, release_, settings_.limits);
    Log(peer, what);
    ::close(fd);
    std::lock_guard lock(mutex_);
    --active_;
    slot_free_.notify_all();
}

void UpdateServer::Log(const std::string& peer, const std::string& what) {
    std::lock_guard lock(mutex_);
    log_ << UtcNow() << " " << peer << " " << what << std::endl;
}

}  // namespace vellumark::update
