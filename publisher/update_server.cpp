// SPDX-License-Identifier: GPL-3.0-or-later
#include "publisher/update_server.h"

#include <sys/epoll.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <stdexcept>

#include "publisher/update_server_socket.h"

namespace vellumark::update {
namespace {

using Phase = Connection::Phase;

// Marks a listener's event; a connection's event carries its descriptor.
constexpr std::uint64_t kListenerTag = std::uint64_t{1} << 63;
constexpr int kEventBatch = 256;
// Connections accepted from one listener in one turn, so that those under way keep their turn.
constexpr int kAcceptBatch = 256;
constexpr std::size_t kReceiveBytes = 4096;
// Most installer bytes handed to the kernel in one call.
constexpr std::size_t kPayloadPiece = std::size_t{1} << 20;
// How long accepting rests when the system has no descriptor to give and no connection of this
// server ends in the meantime.
constexpr std::chrono::milliseconds kAcceptRest{100};
constexpr ServerClock::time_point kNoTimer = ServerClock::time_point::max();

std::chrono::seconds WholeSeconds(std::chrono::milliseconds time) {
    return std::chrono::ceil<std::chrono::seconds>(time);
}

// "GETBUILD app.exe -> build 7": the request and the reply it gets, for the log.
std::string ConversationText(const Connection& connection) {
    return Printable(connection.request.Line(1)) + " " + Printable(connection.request.Line(2)) +
           " -> " + std::string(connection.reply.summary);
}

}  // namespace

UpdateServer::UpdateServer(const UpdateRelease& release, ServerSettings settings, std::ostream& log)
    : replies_(release),
      settings_(std::move(settings)),
      least_bytes_per_stretch_(std::max<std::uint64_t>(
          1, settings_.limits.min_reply_rate *
                 static_cast<std::uint64_t>(settings_.limits.idle_timeout.count()) / 1000)),
      payload_(release.installer),
      log_(log) {
    listeners_ = ListenOn(settings_.bind_addresses, settings_.port,
                          WholeSeconds(settings_.limits.request_timeout));
    port_ = settings_.port;
    if (!listeners_.empty()) {
        const std::string& address = listeners_.front().address;
        port_ = static_cast<std::uint16_t>(std::stoi(address.substr(address.rfind(':') + 1)));
    }
    // Connections take their buffer sizes over from their listener.
    for (const Listener& listener : listeners_) {
        if (!FixBufferSizes(listener.fd, settings_.send_buffer_bytes,
                            settings_.receive_buffer_bytes)) {
            CloseListeners(listeners_);
            throw std::runtime_error("cannot fix the size of the connections' buffers");
        }
    }
    epoll_fd_ = ::epoll_create1(EPOLL_CLOEXEC);
    if (epoll_fd_ < 0) {
        CloseListeners(listeners_);
        throw std::runtime_error("cannot wait for connections");
    }
    for (std::size_t at = 0; at < listeners_.size(); ++at) {
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.u64 = kListenerTag | at;
        ::epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, listeners_[at].fd, &event);
    }
}

UpdateServer::~UpdateServer() {
    for (std::unique_ptr<Connection>& connection : connections_) {
        if (connection) ::close(connection->fd);
    }
    CloseListeners(listeners_);
    ::close(epoll_fd_);
    log_.Flush();
}

std::string UpdateServer::ListeningText() const {
    std::string text;
    for (const Listener& listener : listeners_)
        text += (text.empty() ? "" : " ") + listener.address;
    return text;
}

void UpdateServer::Run() {
    std::array<epoll_event, kEventBatch> events;
    while (true) {
        log_.Flush();
        const int count = ::epoll_wait(epoll_fd_, events.data(), kEventBatch, WaitMilliseconds());
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return;
        for (int at = 0; at < count; ++at) {
            const std::uint64_t tag = events[static_cast<std::size_t>(at)].data.u64;
            if ((tag & kListenerTag) != 0) {
                if (!Accept(listeners_[tag & ~kListenerTag].fd)) {
                    log_.Flush();
                    return;
                }
                continue;
            }
            // An earlier event of this batch may have closed it (and its descriptor may already
            // serve a newer connection, which then only finds nothing to do).
            const auto fd = static_cast<std::size_t>(tag);
            if (fd >= connections_.size() || !connections_[fd]) continue;
            Connection& connection = *connections_[fd];
            switch (connection.phase) {
                case Phase::kRequest:
                    ReadRequest(connection);
                    break;
                case Phase::kQueued:
                    ReadWhileWaiting(connection);
                    break;
                case Phase::kReply:
                    SendReply(connection);
                    break;
                case Phase::kDrain:
                    ReadAfterReply(connection);
                    break;
            }
        }
        const ServerClock::time_point now = ServerClock::now();
        if (accepting_paused_ && now >= resume_accepting_at_) ResumeAccepting();
        // Turns freed in this round go to waiting downloads before their wait can run out, and
        // turns freed by the timers go to them after.
        StartWaitingDownloads();
        ExpireTimers(now);
        StartWaitingDownloads();
    }
}

int UpdateServer::WaitMilliseconds() const {
    ServerClock::time_point next = timers_.empty() ? kNoTimer : timers_.begin()->first;
    if (accepting_paused_) next = std::min(next, resume_accepting_at_);
    if (next == kNoTimer) return -1;
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - ServerClock::now());
    return static_cast<int>(std::clamp<std::int64_t>(wait.count(), 0, 60'000));
}

bool UpdateServer::Accept(int listener) {
    for (int turn = 0; turn < kAcceptBatch; ++turn) {
        if (settings_.max_connections != 0 && open_ >= settings_.max_connections && !MakeRoom()) {
            PauseAccepting(ServerClock::now() + kAcceptRest);
            return true;
        }
        sockaddr_storage peer{};
        socklen_t size = sizeof peer;
        const int fd = ::accept4(listener, reinterpret_cast<sockaddr*>(&peer), &size,
                                 SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0) {
            Start(fd, peer);
            continue;
        }
        switch (errno) {
            case EAGAIN:
                return true;
            case EINTR:
            case ECONNABORTED:
            case EPROTO:
            case EPERM:
                continue;  // that connection failed before it was ours: the client's problem
            case EMFILE:
            case ENFILE:
            case ENOBUFS:
            case ENOMEM:
                if (MakeRoom()) continue;
                PauseAccepting(ServerClock::now() + kAcceptRest);
                return true;
            default:
                return false;
        }
    }
    return true;
}

// Honest clients send their request at once; the one that has been sending for longest is the
// one least likely to be honest.
bool UpdateServer::MakeRoom() {
    Connection* oldest = waiting_.Oldest();
    if (oldest == nullptr) return false;
    Finish(*oldest, "dropped to make room for another client");
    return true;
}

void UpdateServer::PauseAccepting(ServerClock::time_point until) {
    resume_accepting_at_ = until;
    if (accepting_paused_) return;
    accepting_paused_ = true;
    for (std::size_t at = 0; at < listeners_.size(); ++at) {
        epoll_event event{};
        event.data.u64 = kListenerTag | at;
        ::epoll_ctl(epoll_fd_, EPOLL_CTL_MOD, listeners_[at].fd, &event);
    }
}

void UpdateServer::ResumeAccepting() {
    accepting_paused_ = false;
    for (std::size_t at = 0; at < listeners_.size(); ++at) {
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.u64 = kListenerTag | at;
        ::epoll_ctl(epoll_fd_, EPOLL_CTL_MOD, listeners_[at].fd, &event);
    }
}

void UpdateServer::Start(int fd, const sockaddr_storage& peer) {
    const auto index = static_cast<std::size_t>(fd);
    if (index >= connections_.size()) connections_.resize(std::max(index + 1, 2 * index));
    connections_[index] = std::make_unique<Connection>();
    Connection& connection = *connections_[index];
    ++open_;
    connection.fd = fd;
    connection.peer = peer;
    connection.accepted = connection.last_heard = ServerClock::now();
    waiting_.PushNewest(connection);
    // The listener hands over a connection once its first bytes are in, so the request is
    // usually complete already: read it before asking the event loop.
    ReadRequest(connection);
}

void UpdateServer::ReadRequest(Connection& connection) {
    std::array<char, kReceiveBytes> buffer;
    while (true) {
        const ssize_t count = ::recv(connection.fd, buffer.data(), buffer.size(), 0);
        if (count > 0) {
            connection.last_heard = ServerClock::now();
            switch (connection.request.Add({buffer.data(), static_cast<std::size_t>(count)})) {
                case RequestStatus::kTooLong:
                    return Finish(connection, "request line too long, dropped");
                case RequestStatus::kComplete:
                    return StartReply(connection);
                case RequestStatus::kIncomplete:
                    break;
            }
            if (static_cast<std::size_t>(count) == buffer.size()) continue;
            break;  // all there was; the event loop tells when more comes
        }
        if (count == 0) return Finish(connection, "client closed before its request was complete");
        if (errno == EINTR) continue;
        if (errno == EAGAIN) break;
        return Finish(connection, "connection failed");
    }
    if (!Watch(connection, EPOLLIN)) return Finish(connection, "connection failed");
    if (connection.timer == kNoTimer) {
        Schedule(connection, std::min(connection.accepted + settings_.limits.request_timeout,
                                      connection.last_heard + settings_.limits.idle_timeout));
    }
}

void UpdateServer::StartReply(Connection& connection) {
    waiting_.Remove(connection);
    Unschedule(connection);
    connection.reply = replies_.To(connection.request);
    connection.with_payload =
        connection.reply.with_installer && payload_ != nullptr && payload_->size() > 0;
    connection.log_text = ConversationText(connection);
    if (connection.with_payload) {
        if (downloads_ >= settings_.max_downloads) return WaitForDownloadTurn(connection);
        connection.downloading = true;
        ++downloads_;
    }
    StartSending(connection);
}

// Each installer being sent holds up to a send buffer of kernel memory however slowly its
// client reads, so only so many are sent at once.
void UpdateServer::WaitForDownloadTurn(Connection& connection) {
    connection.phase = Phase::kQueued;
    connection.queued_at = ServerClock::now();
    downloads_waiting_.PushNewest(connection);
    // Told when the client goes away meanwhile.
    if (!Watch(connection, EPOLLIN | EPOLLRDHUP)) return Finish(connection, "connection failed");
    Schedule(connection, connection.queued_at + settings_.download_wait);
}

void UpdateServer::ReadWhileWaiting(Connection& connection) {
    std::array<char, kReceiveBytes> ignored;
    while (true) {
        const ssize_t count = ::recv(connection.fd, ignored.data(), ignored.size(), 0);
        if (count > 0) continue;  // beyond its request: nothing to act on
        if (count < 0 && errno == EINTR) continue;
        if (count < 0 && errno == EAGAIN) return;
        return Finish(connection, connection.log_text + " (client left while waiting its turn)");
    }
}

// Runs once per turn of the event loop, rather than from Finish, so that a download that ends
// at once does not start the next one from inside the last.
void UpdateServer::StartWaitingDownloads() {
    while (downloads_ < settings_.max_downloads) {
        Connection* next = downloads_waiting_.Oldest();
        if (next == nullptr) return;
        downloads_waiting_.Remove(*next);
        Unschedule(*next);
        next->downloading = true;
        ++downloads_;
        StartSending(*next);
    }
}

void UpdateServer::RefuseBusyDownload(Connection& connection) {
    downloads_waiting_.Remove(connection);
    connection.reply = UpdateReplies::Busy();
    connection.with_payload = false;
    connection.log_text = ConversationText(connection);
    StartSending(connection);
}

void UpdateServer::StartSending(Connection& connection) {
    connection.phase = Phase::kReply;
    connection.stretch_started = ServerClock::now();
    connection.taken_at_stretch_start = 0;
    SendReply(connection);
}

void UpdateServer::SendReply(Connection& connection) {
    const std::string_view head = connection.reply.head;
    const bool with_payload = connection.with_payload;
    while (connection.head_sent < head.size()) {
        const ssize_t sent = ::send(connection.fd, head.data() + connection.head_sent,
                                    head.size() - connection.head_sent,
                                    MSG_NOSIGNAL | (with_payload ? MSG_MORE : 0));
        if (sent >= 0) {
            connection.head_sent += static_cast<std::size_t>(sent);
            continue;
        }
        if (errno == EINTR) continue;
        if (errno == EAGAIN) return WaitToSend(connection);
        return Finish(connection, connection.log_text + " (client stopped taking it)");
    }
    while (with_payload && connection.payload_sent < payload_->size()) {
        const std::size_t piece = static_cast<std::size_t>(
            std::min<std::int64_t>(kPayloadPiece, payload_->size() - connection.payload_sent));
        const ssize_t sent =
            ::sendfile(connection.fd, payload_->fd(), &connection.payload_sent, piece);
        if (sent > 0) continue;
        if (sent < 0 && errno == EINTR) continue;
        if (sent < 0 && errno == EAGAIN) return WaitToSend(connection);
        return Finish(connection, connection.log_text + " (client stopped taking it)");
    }
    AllHandedOver(connection);
}

// The connection ends in order only once the client has taken everything: closed earlier, the
// kernel would keep the rest, and its memory, for a client that may never read it.
void UpdateServer::AllHandedOver(Connection& connection) {
    const std::optional<std::uint64_t> untaken = UnacknowledgedBytes(connection.fd);
    if (!untaken) return Finish(connection, connection.log_text + " (connection failed)");
    if (*untaken == 0) return Finish(connection, connection.log_text, Ending::kOrderly);
    // The end of the reply follows its last byte, for clients that read until the server closes.
    ::shutdown(connection.fd, SHUT_WR);
    connection.phase = Phase::kDrain;
    if (!Watch(connection, EPOLLIN | EPOLLRDHUP)) {
        return Finish(connection, connection.log_text + " (connection failed)");
    }
    if (connection.timer == kNoTimer) {
        Schedule(connection, connection.stretch_started + settings_.limits.idle_timeout);
    }
}

// Clients close once they have their reply; whatever else they send is ignored.
void UpdateServer::ReadAfterReply(Connection& connection) {
    std::array<char, kReceiveBytes> ignored;
    bool closed = false;
    while (true) {
        const ssize_t count = ::recv(connection.fd, ignored.data(), ignored.size(), 0);
        if (count > 0) continue;
        if (count < 0 && errno == EINTR) continue;
        if (count < 0 && errno != EAGAIN) {
            return Finish(connection, connection.log_text + " (connection failed)");
        }
        closed = count == 0;
        break;
    }
    const std::optional<std::uint64_t> untaken = Untaken(connection);
    if (untaken && *untaken == 0) return Finish(connection, connection.log_text, Ending::kOrderly);
    if (closed || !untaken) {
        Finish(connection, connection.log_text + " (client closed before taking it all)");
    }
}

// Reply bytes with the kernel that the client has not taken yet; the FIN that ends a drained
// reply is not one of them.
std::optional<std::uint64_t> UpdateServer::Untaken(const Connection& connection) const {
    std::optional<std::uint64_t> untaken = UnacknowledgedBytes(connection.fd);
    if (untaken && connection.phase == Phase::kDrain && *untaken > 0) --*untaken;
    return untaken;
}

void UpdateServer::WaitToSend(Connection& connection) {
    if (!Watch(connection, EPOLLOUT)) {
        return Finish(connection, connection.log_text + " (connection failed)");
    }
    if (connection.timer == kNoTimer) {
        Schedule(connection, connection.stretch_started + settings_.limits.idle_timeout);
    }
}

bool UpdateServer::Watch(Connection& connection, std::uint32_t events) {
    if (connection.watched && connection.watched_events == events) return true;
    epoll_event event{};
    event.events = events;
    event.data.u64 = static_cast<std::uint64_t>(connection.fd);
    const int operation = connection.watched ? EPOLL_CTL_MOD : EPOLL_CTL_ADD;
    if (::epoll_ctl(epoll_fd_, operation, connection.fd, &event) != 0) return false;
    connection.watched = true;
    connection.watched_events = events;
    return true;
}

void UpdateServer::Schedule(Connection& connection, ServerClock::time_point when) {
    Unschedule(connection);
    timers_.emplace(when, connection.fd);
    connection.timer = when;
}

void UpdateServer::Unschedule(Connection& connection) {
    if (connection.timer == kNoTimer) return;
    timers_.erase({connection.timer, connection.fd});
    connection.timer = kNoTimer;
}

// A timer runs at the earliest moment its connection could be overdue; a request that was
// heard from since then gets a new one.
void UpdateServer::ExpireTimers(ServerClock::time_point now) {
    const ConversationLimits& limits = settings_.limits;
    while (!timers_.empty() && timers_.begin()->first <= now) {
        Connection& connection = *connections_[static_cast<std::size_t>(timers_.begin()->second)];
        Unschedule(connection);
        if (connection.phase == Phase::kRequest) {
            const ServerClock::time_point request_end =
                connection.accepted + limits.request_timeout;
            const ServerClock::time_point idle_end = connection.last_heard + limits.idle_timeout;
            if (request_end <= now) {
                Finish(connection, "request not complete within " +
                                       std::to_string(limits.request_timeout.count()) +
                                       " ms, dropped");
            } else if (idle_end <= now) {
                Finish(connection, "client idle, dropped");
            } else {
                Schedule(connection, std::min(request_end, idle_end));
            }
        } else if (connection.phase == Phase::kQueued) {
            RefuseBusyDownload(connection);
        } else {
            ReplyStretchEnds(connection, now);
        }
    }
}

// The rate counts the bytes the client has acknowledged, not those handed to the kernel, which
// a client that reads nothing would otherwise be credited with up to its buffers' size.
void UpdateServer::ReplyStretchEnds(Connection& connection, ServerClock::time_point now) {
    const std::optional<std::uint64_t> untaken = Untaken(connection);
    if (!untaken) return Finish(connection, connection.log_text + " (connection failed)");
    if (connection.phase == Phase::kDrain && *untaken == 0) {
        return Finish(connection, connection.log_text, Ending::kOrderly);
    }
    const std::uint64_t taken = connection.Sent() - std::min(connection.Sent(), *untaken);
    if (taken - connection.taken_at_stretch_start < least_bytes_per_stretch_) {
        return Finish(connection, connection.log_text + " (client took it too slowly, dropped)");
    }
    connection.stretch_started = now;
    connection.taken_at_stretch_start = taken;
    Schedule(connection, now + settings_.limits.idle_timeout);
}

void UpdateServer::Finish(Connection& connection, std::string_view what, Ending ending) {
    log_.Add(connection.peer, what);
    Unschedule(connection);
    if (connection.phase == Phase::kQueued) {
        downloads_waiting_.Remove(connection);
    } else {
        waiting_.Remove(connection);
    }
    if (connection.downloading) --downloads_;
    const int fd = connection.fd;
    // Either also takes it out of the event loop.
    if (ending == Ending::kOrderly) {
        ::close(fd);
    } else {
        ResetAndClose(fd);
    }
    connections_[static_cast<std::size_t>(fd)].reset();
    --open_;
    if (accepting_paused_) ResumeAccepting();
}

}  // namespace vellumark::update
