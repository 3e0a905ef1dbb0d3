// SPDX-License-Identifier: GPL-3.0-or-later
#include "bench/publisher/conversation_load.h"

#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <thread>
#include <utility>
#include <vector>

namespace vellumark::bench {
namespace {

using Clock = std::chrono::steady_clock;

// Port and address are stored in network byte order, hence the conversions.
sockaddr_in Loopback(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// One conversation slot of the load: connect, send, read to the end, start again.
struct Slot {
    int fd = -1;
    // Tells Advance which half the conversation is in: false while waiting to connect and send,
    // true while collecting the reply.
    bool sent = false;
    std::string reply;
};

class LoadThread {
public:
    LoadThread(std::uint16_t port, std::string_view request, std::string_view expected, int slots)
        : address_(Loopback(port)), request_(request), expected_(expected), slots_(slots) {}

    LoadResult Run(Clock::time_point until) {
        epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
        for (std::size_t index = 0; index < slots_.size(); ++index)
            Begin(index);
        std::array<epoll_event, 256> events;
        while (Clock::now() < until) {
            // The 10 ms limit bounds how late the deadline is noticed when no socket has news, and
            // how long idle slots wait for their next try.
            const int count = ::epoll_wait(epoll_, events.data(), events.size(), 10);
            for (int at = 0; at < count; ++at)
                Advance(events[at].data.u32);
            // Slots whose connection failed at once start again here, not from inside Begin.
            std::vector<std::size_t> idle;
            // The swap empties idle_ first: a slot that fails again in Begin is queued for the
            // next round, after another look at the deadline, instead of growing the list being
            // walked.
            idle.swap(idle_);
            for (const std::size_t index : idle)
                Begin(index);
        }
        // Conversations still open at the deadline are cut off and count as neither correct nor
        // failed.
        for (Slot& slot : slots_) {
            if (slot.fd >= 0) ::close(slot.fd);
        }
        ::close(epoll_);
        return result_;
    }

private:
    void Begin(std::size_t index) {
        Slot& slot = slots_[index];
        slot.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        slot.sent = false;
        slot.reply.clear();
        const int connected =
            ::connect(slot.fd, reinterpret_cast<const sockaddr*>(&address_), sizeof address_);
        // EINPROGRESS is the normal answer of a non-blocking connect. Any other error queues the
        // slot, since calling Begin again from here could recurse without end while the server
        // refuses.
        if (connected != 0 && errno != EINPROGRESS) {
            ++result_.failed;
            ::close(slot.fd);
            slot.fd = -1;
            idle_.push_back(index);
            return;
        }
        epoll_event event{};
        // The socket turns writable once connected. A failed connect raises an event as well, and
        // the send in Advance then reports it.
        event.events = EPOLLOUT;
        event.data.u32 = static_cast<std::uint32_t>(index);
        ::epoll_ctl(epoll_, EPOLL_CTL_ADD, slot.fd, &event);
    }

    void Advance(std::size_t index) {
        Slot& slot = slots_[index];
        if (!slot.sent) {
            const ssize_t sent = ::send(slot.fd, request_.data(), request_.size(), MSG_NOSIGNAL);
            if (sent < 0 && errno == EAGAIN) return;
            if (std::cmp_not_equal(sent, request_.size())) return Fail(index);
            slot.sent = true;
            epoll_event event{};
            event.events = EPOLLIN;
            event.data.u32 = static_cast<std::uint32_t>(index);
            ::epoll_ctl(epoll_, EPOLL_CTL_MOD, slot.fd, &event);
            return;
        }
        char buffer[4096];
        while (true) {
            const ssize_t count = ::recv(slot.fd, buffer, sizeof buffer, 0);
            if (count > 0) {
                slot.reply.append(buffer, static_cast<std::size_t>(count));
                continue;
            }
            if (count < 0 && errno == EAGAIN) return;
            if (count < 0 && errno == EINTR) continue;
            if (count < 0 || slot.reply != expected_) return Fail(index);
            ++result_.correct;
            return Restart(index);
        }
    }

    void Fail(std::size_t index) {
        ++result_.failed;
        Restart(index);
    }

    // Closing the only descriptor of the socket also removes it from the epoll set, so the slot
    // can be registered afresh.
    void Restart(std::size_t index) {
        ::close(slots_[index].fd);
        Begin(index);
    }

    const sockaddr_in address_;
    const std::string request_;
    const std::string expected_;
    std::vector<Slot> slots_;
    std::vector<std::size_t> idle_;
    int epoll_ = -1;
    LoadResult result_;
};

}  // namespace

double LoadResult::PerSecond() const {
    const double seconds = std::chrono::duration<double>(took).count();
    return seconds > 0 ? static_cast<double>(correct) / seconds : 0;
}

TimedConversation Converse(std::uint16_t port, std::string_view request,
                           std::string_view expected) {
    const Clock::time_point start = Clock::now();
    TimedConversation result;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        result.took = Clock::now() - start;
        return result;
    }
    timeval guard{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &guard, sizeof guard);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &guard, sizeof guard);
    const sockaddr_in address = Loopback(port);
    std::string reply;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
            static_cast<ssize_t>(request.size())) {
        char buffer[4096];
        while (true) {
            const ssize_t count = ::recv(fd, buffer, sizeof buffer, 0);
            if (count > 0) {
                reply.append(buffer, static_cast<std::size_t>(count));
                continue;
            }
            if (count < 0 && errno == EINTR) continue;
            result.correct = count == 0 && reply == expected;
            break;
        }
    }
    ::close(fd);
    result.took = Clock::now() - start;
    return result;
}

LoadResult RunLoad(std::uint16_t port, std::string_view request, std::string_view expected,
                   int concurrency, int threads, std::chrono::milliseconds duration) {
    const Clock::time_point start = Clock::now();
    const Clock::time_point until = start + duration;
    std::vector<LoadResult> results(static_cast<std::size_t>(threads));
    std::vector<std::thread> workers;
    for (int index = 0; index < threads; ++index) {
        // The remainder goes to the first threads: 10 conversations on 4 threads are split 3, 3,
        // 2, 2.
        const int slots = concurrency / threads + (index < concurrency % threads ? 1 : 0);
        // index and slots are copied because they change with each turn of the loop; the rest
        // outlives the workers, which are joined below. Each worker writes only its own element of
        // results.
        workers.emplace_back([&, index, slots] {
            LoadThread load(port, request, expected, slots);
            results[static_cast<std::size_t>(index)] = load.Run(until);
        });
    }
    for (std::thread& worker : workers)
        worker.join();
    LoadResult total;
    // Measured rather than copied from `duration`, so PerSecond divides by the time that really
    // passed, thread start and join included.
    total.took = Clock::now() - start;
    for (const LoadResult& result : results) {
        total.correct += result.correct;
        total.failed += result.failed;
    }
    return total;
}

}  // namespace vellumark::bench
