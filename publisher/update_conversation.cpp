#include "publisher/update_conversation.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <optional>
#include <string_view>

#include "update/protocol/update_protocol.h"

namespace vellumark::update {
namespace {

enum class RequestStatus { kRead, kIdle, kClosed, kTooLong, kBroken };

std::string_view ToText(RequestStatus status) {
    switch (status) {
        case RequestStatus::kRead:
            return "read";
        case RequestStatus::kIdle:
            return "client idle, dropped";
        case RequestStatus::kClosed:
            return "client closed before its request was complete";
        case RequestStatus::kTooLong:
            return "request line too long, dropped";
        case RequestStatus::kBroken:
            return "connection failed";
    }
    return "unknown";
}

// Reads request lines (ended by LF, one CR before it dropped) from a socket.
class RequestReader {
public:
    RequestReader(int fd, std::chrono::milliseconds idle) : fd_(fd), idle_(idle) {}

    RequestStatus ReadLine(std::string& line) {
        while (true) {
            const std::size_t end = pending_.find('\n');
            if (end != std::string::npos) {
                if (end > kMaxRequestLineBytes) return RequestStatus::kTooLong;
                line = pending_.substr(0, end);
                if (!line.empty() && line.back() == '\r') line.pop_back();
                pending_.erase(0, end + 1);
                return RequestStatus::kRead;
            }
            if (pending_.size() > kMaxRequestLineBytes) return RequestStatus::kTooLong;
            pollfd wait{fd_, POLLIN, 0};
            const int ready = ::poll(&wait, 1, static_cast<int>(idle_.count()));
            if (ready < 0 && errno == EINTR) continue;
            if (ready < 0) return RequestStatus::kBroken;
            if (ready == 0) return RequestStatus::kIdle;
            std::array<char, 4096> buffer;
            const ssize_t count = ::recv(fd_, buffer.data(), buffer.size(), 0);
            if (count < 0 && errno == EINTR) continue;
            if (count < 0) return RequestStatus::kBroken;
            if (count == 0) return RequestStatus::kClosed;
            pending_.append(buffer.data(), static_cast<std::size_t>(count));
        }
    }

private:
    int fd_;
    std::chrono::milliseconds idle_;
    std::string pending_;
};

// Sends all of `bytes`; false when the client is gone or stopped taking bytes for the send
// time-out set on the socket.
bool SendAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

// Ends the reply gracefully: whatever the client still sends is read and dropped until it
// closes (or stays idle), so that closing does not reset the connection under bytes it has not
// read yet.
void FinishReply(int fd, std::chrono::milliseconds idle) {
    ::shutdown(fd, SHUT_WR);
    std::array<char, 4096> buffer;
    while (true) {
        pollfd wait{fd, POLLIN, 0};
        const int ready = ::poll(&wait, 1, static_cast<int>(idle.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        const ssize_t count = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) break;
    }
}

struct Reply {
    std::string head;          // the reply lines
    std::string_view payload;  // raw bytes after them
    std::string summary;       // for the log
};

Reply ReplyTo(std::string_view greeting, std::string_view command, std::string_view argument,
              const UpdateRelease& release) {
    const std::string yes = std::string(kPositiveReply) + "\n";
    const std::string no = std::string(kNoFileReply) + "\n";
    if (greeting != kGreeting) return {no, {}, "unknown greeting, refused"};
    if (command == kMessageCommand) {
        std::string head = yes;
        for (const std::string& line : release.message_lines)
            head += line + "\n";
        head += "\n";
        return {head,
                {},
                release.message_lines.empty()
                    ? std::string("no message")
                    : "message of " + std::to_string(release.message_lines.size()) + " lines"};
    }
    if (command == kBuildCommand) {
        return {yes + std::to_string(release.build) + "\n",
                {},
                "build " + std::to_string(release.build)};
    }
    if (command == kFileCommand) {
        if (argument != kInstallerName || !release.installer) return {yes + no, {}, "no such file"};
        const std::string& bytes = *release.installer;
        return {yes + std::to_string(bytes.size()) + "\n", bytes,
                "installer of " + std::to_string(bytes.size()) + " bytes"};
    }
    return {no, {}, "unknown command, refused"};
}

// `text` with bytes outside printable ASCII shown as "?", so that a log line stays one line.
std::string Printable(std::string_view text) {
    std::string shown(text.substr(0, 80));
    for (char& c : shown) {
        if (c < 0x20 || c > 0x7E) c = '?';
    }
    return shown;
}

}  // namespace

std::string ServeConversation(int fd, const UpdateRelease& release, ConversationLimits limits) {
    timeval send_timeout{};
    send_timeout.tv_sec = limits.idle_timeout.count() / 1000;
    send_timeout.tv_usec = (limits.idle_timeout.count() % 1000) * 1000;
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &send_timeout, sizeof send_timeout);

    RequestReader reader(fd, limits.idle_timeout);
    std::array<std::string, 3> request;
    for (std::string& line : request) {
        const RequestStatus status = reader.ReadLine(line);
        if (status != RequestStatus::kRead) return std::string(ToText(status));
    }
    const Reply reply = ReplyTo(request[0], request[1], request[2], release);
    const bool sent = SendAll(fd, reply.head) && SendAll(fd, reply.payload);
    FinishReply(fd, limits.idle_timeout);
    return Printable(request[1]) + " " + Printable(request[2]) + " -> " + reply.summary +
           (sent ? "" : " (client stopped taking it)");
}

}  // namespace vellumark::update
