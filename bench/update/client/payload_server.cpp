#include "bench/update/client/payload_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <vector>

namespace vellumark::bench {
namespace {

constexpr std::size_t kSendBlock = 32768;

}  // namespace

PayloadServer::PayloadServer(std::int32_t payload_size) : payload_size_(payload_size) {
    header_.append("YES\r\n");
    header_.append(std::to_string(payload_size));
    header_.append("\r\n");
    listen_fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (listen_fd_ < 0 || bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0 ||
        listen(listen_fd_, 4) != 0 || pipe2(stop_pipe_, O_CLOEXEC) != 0) {
        throw std::runtime_error("cannot listen on loopback");
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread(&PayloadServer::Run, this);
}

PayloadServer::~PayloadServer() {
    const char stop = 's';
    [[maybe_unused]] const ssize_t ignored = write(stop_pipe_[1], &stop, 1);
    thread_.join();
    close(listen_fd_);
    close(stop_pipe_[0]);
    close(stop_pipe_[1]);
}

void PayloadServer::Run() {
    for (;;) {
        pollfd waiting[2] = {{listen_fd_, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
        if (poll(waiting, 2, -1) < 0 && errno != EINTR) return;
        if (waiting[1].revents & POLLIN) return;
        if (waiting[0].revents & POLLIN) {
            const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) Serve(fd);
        }
    }
}

void PayloadServer::Serve(int fd) {
    std::vector<char> block(kSendBlock);
    std::string request;
    while (std::count(request.begin(), request.end(), '\n') < 3) {
        const ssize_t count = recv(fd, block.data(), block.size(), 0);
        if (count <= 0) {
            close(fd);
            return;
        }
        request.append(block.data(), static_cast<std::size_t>(count));
    }
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<char>(i * 31);
    bool sending = send(fd, header_.data(), header_.size(), MSG_NOSIGNAL) >= 0;
    std::int64_t left = payload_size_;
    while (sending && left > 0) {
        const auto size = static_cast<std::size_t>(
            std::min<std::int64_t>(left, static_cast<std::int64_t>(block.size())));
        const ssize_t sent = send(fd, block.data(), size, MSG_NOSIGNAL);
        sending = sent > 0;
        left -= sent;
    }
    // Until the client closes: what it did not read is never sent again.
    while (recv(fd, block.data(), block.size(), 0) > 0) {
    }
    close(fd);
}

}  // namespace vellumark::bench
