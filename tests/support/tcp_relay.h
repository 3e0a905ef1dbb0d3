// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A loopback TCP relay in front of a real server that counts the bytes going each way and can
// misbehave as a bad network or a bad server does: drop a connection mid-transfer, stall it, or
// let it drip. Each connection it accepts gets its own connection to the server and a thread
// that copies both ways until either side closes.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "tests/support/loopback_listener.h"

namespace vellumark::testing_support {

struct RelayFault {
    enum class Kind {
        kNone,
        kDrop,   // close both sides at once
        kStall,  // forward nothing more either way, keeping both sides open
        kDrip,   // forward at most drip_bytes_per_second towards the server
    };
    Kind kind = Kind::kNone;
    // A connection misbehaves once it has carried this many bytes towards the server (so the
    // handshake and the login can go through first).
    std::uint64_t after_bytes = 0;
    // How many connections may misbehave; the ones after them are left alone.
    int times = 1;
    std::uint64_t drip_bytes_per_second = 0;
};

class TcpRelay {
public:
    explicit TcpRelay(std::uint16_t server_port);
    // Stops accepting, ends every copy and waits for the threads.
    ~TcpRelay();
    TcpRelay(const TcpRelay&) = delete;
    TcpRelay& operator=(const TcpRelay&) = delete;

    std::uint16_t port() const { return listener_.port(); }

    // From now on, for connections made and bytes carried from now on.
    void SetFault(const RelayFault& fault);
    // How many connections have misbehaved since the fault was set.
    int FaultsFired() const { return fired_; }

    // Bytes relayed since the last reset, towards the server and back.
    std::uint64_t BytesToServer() const { return to_server_; }
    std::uint64_t BytesToClient() const { return to_client_; }
    void ResetCounts();

private:
    void AcceptLoop();
    void Copy(int client, int server);
    // The fault this connection takes on after carrying `carried` bytes to the server; kNone
    // while it behaves (or when no more connections may misbehave).
    RelayFault::Kind Misbehaviour(std::uint64_t carried, bool& fired_here);

    std::uint16_t server_port_;
    LoopbackListener listener_;
    std::mutex fault_mutex_;
    RelayFault fault_;
    std::atomic<int> fired_{0};
    std::atomic<std::uint64_t> to_server_{0};
    std::atomic<std::uint64_t> to_client_{0};
    std::mutex threads_mutex_;
    std::vector<std::thread> copies_;
    std::thread acceptor_;
};

}  // namespace vellumark::testing_support
