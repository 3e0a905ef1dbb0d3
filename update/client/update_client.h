// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The client side of the update protocol. Each Fetch... operation is one conversation on a fresh
// connection: it connects, sends three request lines, reads and judges the reply, hands exactly
// one outcome to the caller's report step and closes the connection before it returns. Nothing
// is thrown for a network or file failure; every one ends in an outcome.
//
// The report step runs while the connection is still open, except for a connection error, which
// is reported once the connection is closed. The operations block the calling thread, but no
// server can hold it for long: connecting has a deadline of its own, each wait for the server's
// bytes lasts up to the read time-out, all reply lines must have arrived by the line deadline
// (later they read as silence), and a payload that crawls below the minimum rate fails. A
// triggered cancel signal ends any wait at once; the conversation then ends as a connection or
// transfer error.
//
// A prepare or progress step that throws ends the download as a transfer error. A report step
// that throws is the caller's own failure: it reaches the caller, with everything closed.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "update/client/cancel_signal.h"
#include "update/client/destination.h"
#include "update/client/posix_socket.h"
#include "update/client/receive_payload.h"
#include "update/client/socket.h"
#include "update/protocol/fetch_outcomes.h"
#include "update/protocol/update_protocol.h"

namespace vellumark::update {

// Told how the message conversation ended; `message` is the text for kMessage and empty otherwise.
using MessageReport = std::function<void(MessageOutcome outcome, const std::string& message)>;
// Told how the build conversation ended.
using BuildReport = std::function<void(BuildOutcome outcome)>;
// Told how the file conversation ended.
using FileReport = std::function<void(FileOutcome outcome)>;
// Given the announced size, returns a newly created, empty destination; nullptr (or a throw)
// when it cannot, which ends the file conversation as a transfer error.
using PrepareStep = std::function<std::unique_ptr<Destination>(std::int32_t announced_size)>;

struct UpdateClientSettings {
    std::uint16_t port = kUpdatePort;
    // Longest single wait for the server's bytes.
    std::chrono::milliseconds read_timeout = kDefaultReadTimeout;
    // How connections are made: real TCP over IPv4 or IPv6, unless a test puts its own sockets
    // here.
    OpenSocket open_socket = &PosixSocket::Connect;
    // Longest a connection attempt may take.
    std::chrono::milliseconds connect_timeout{10'000};
    // Longest the reply lines of one conversation may take, from the request on.
    std::chrono::milliseconds line_deadline{30'000};
    // The payload fails when it arrives slower than this many bytes a second over a whole
    // `low_speed_window`; 0: never.
    std::int64_t min_payload_rate = 1024;
    std::chrono::milliseconds low_speed_window{30'000};
    // Stops the conversation under way when triggered; may be null. Must outlive the client.
    const CancelSignal* cancel = nullptr;
};

class UpdateClient {
public:
    explicit UpdateClient(UpdateClientSettings settings = {});

    // Asks `host` for a message to the user, naming this program by `own_file_name`. A message
    // is the reply's lines up to an empty line (or a pause of the server), each followed by a CR.
    // Returns the outcome it reported.
    MessageOutcome FetchMessage(std::string_view host, std::string_view own_file_name,
                                const MessageReport& report) const;

    // Asks `host` for the newest build and compares it with `own_build`. Returns the outcome it
    // reported.
    BuildOutcome FetchBuild(std::string_view host, std::string_view own_file_name,
                            std::int32_t own_build, const BuildReport& report) const;

    // Downloads the installer from `host` into the destination that `prepare` makes for the
    // announced size, telling `progress` (when set) the bytes written after each block. For
    // kDownloaded and kSizeMismatch the report runs while the destination is still open, which
    // is closed afterwards; for kTransferError the destination is closed (keeping the bytes
    // written) before the report. Returns the outcome it reported.
    FileOutcome FetchFile(std::string_view host, const PrepareStep& prepare,
                          const ProgressStep& progress, const FileReport& report) const;

private:
    // A connection to `host` over which the three request lines went; nullptr when connecting
    // or sending failed (any connection is closed by then).
    std::unique_ptr<Socket> OpenAndRequest(std::string_view host, std::string_view command,
                                           std::string_view argument) const;
    // The bounds on a reply whose request has just gone out.
    ReplyLimits LimitsFromNow() const;

    UpdateClientSettings settings_;
};

}  // namespace vellumark::update
