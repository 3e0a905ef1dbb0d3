// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/client/update_client.h"

#include <optional>
#include <utility>

#include "core/integer_text.h"
#include "update/client/reply_stream.h"

namespace vellumark::update {
namespace {

std::string RequestLine(std::string_view text) {
    std::string line;
    // Text and line end share one string so that a single SendAll carries both; the 2 is for the
    // CR and LF.
    line.reserve(text.size() + 2);
    line.append(text);
    line.append("\r\n");
    return line;
}

template <typename Outcome, typename Report, typename... Details>
Outcome Tell(const Report& report, Outcome outcome, const Details&... details) {
    // Handing the outcome back lets a caller report and return in one statement. An unset report
    // is skipped and the outcome is still returned.
    if (report) report(outcome, details...);
    return outcome;
}

// A connection error is reported only once the connection is closed.
template <typename Outcome, typename Report, typename... Details>
Outcome CloseAndTell(Socket& socket, const Report& report, Outcome outcome,
                     const Details&... details) {
    socket.Close();
    return Tell(report, outcome, details...);
}

// The destination made by `prepare`, or nullptr when it failed in any way.
std::unique_ptr<Destination> Prepare(const PrepareStep& prepare, std::int32_t size) {
    if (!prepare) return nullptr;
    try {
        return prepare(size);
    } catch (...) {
        return nullptr;
    }
}

// The file conversation from its size line on: parse, prepare, payload, compare, report.
FileOutcome Transfer(ReplyStream& replies, std::string_view size_line, const PrepareStep& prepare,
                     const ProgressStep& progress, const FileReport& report) {
    // Text that does not parse ends the transfer before `prepare` runs, so no destination is made
    // for it.
    const std::optional<std::int32_t> size = ParseIntegerText(size_line);
    if (!size) return Tell(report, FileOutcome::kTransferError);
    std::unique_ptr<Destination> destination = Prepare(prepare, *size);
    if (!destination) return Tell(report, FileOutcome::kTransferError);

    std::optional<std::int64_t> length;
    // The length stays unset both when the payload fails and when the destination cannot tell its
    // length, so the one check below covers both.
    if (ReceivePayload(replies, *destination, *size, progress)) length = destination->Length();
    if (!length) {
        // A failed transfer closes the destination before the report, while a finished one is
        // reported with it still open. A report that touches the file must allow for both.
        destination->Close();
        return Tell(report, FileOutcome::kTransferError);
    }
    // The destination's own length decides, not the bytes received. If 1,000 arrive but writes
    // fall short and only 990 go in, the cut leaves 990 and the outcome is kSizeMismatch. A size
    // of 0 matches an empty destination.
    const FileOutcome outcome = *length == static_cast<std::int64_t>(*size)
                                    ? FileOutcome::kDownloaded
                                    : FileOutcome::kSizeMismatch;
    Tell(report, outcome);
    destination->Close();
    return outcome;
}

}  // namespace

// The settings are all that is kept between conversations; each fetch opens its own socket and
// reply stream.
UpdateClient::UpdateClient(UpdateClientSettings settings) : settings_(std::move(settings)) {}

// Returns a connection on which the whole request has been sent, or nullptr, which each fetch
// reports as kConnectionError. The reply is left for the caller to read.
std::unique_ptr<Socket> UpdateClient::OpenAndRequest(std::string_view host,
                                                     std::string_view command,
                                                     std::string_view argument) const {
    std::unique_ptr<Socket> socket;
    try {
        const ConnectLimits limits{settings_.connect_timeout, settings_.cancel};
        // With no open_socket set, the pointer stays null and counts as a failed connection, just
        // like an opener that throws.
        if (settings_.open_socket) socket = settings_.open_socket(host, settings_.port, limits);
    } catch (...) {
        return nullptr;
    }
    if (!socket) return nullptr;
    // Each line goes in a write of its own.
    for (const std::string_view text : {kGreeting, command, argument}) {
        if (!socket->SendAll(RequestLine(text))) {
            socket->Close();
            return nullptr;
        }
    }
    return socket;
}

// Called once the request is sent, so connecting does not use up the time for reply lines: with a
// line deadline of 60 seconds, a connection that took 8 still leaves 60.
ReplyLimits UpdateClient::LimitsFromNow() const {
    return {std::chrono::steady_clock::now() + settings_.line_deadline, settings_.min_payload_rate,
            settings_.low_speed_window};
}

MessageOutcome UpdateClient::FetchMessage(std::string_view host, std::string_view own_file_name,
                                          const MessageReport& report) const {
    // Handed to the report with every outcome that carries no text, so part of a message is never
    // passed on.
    const std::string no_message;
    const std::unique_ptr<Socket> socket = OpenAndRequest(host, kMessageCommand, own_file_name);
    if (!socket) return Tell(report, MessageOutcome::kConnectionError, no_message);
    // Holds a reference to the socket; declared after it, the stream is destroyed first.
    ReplyStream replies(*socket, settings_.read_timeout, LimitsFromNow());

    const ReplyLine answer = replies.ReadLine();
    // Silence counts as read, so a server that pauses too long is no connection error here; its
    // empty text is compared like any other answer.
    if (!answer.Read()) {
        return CloseAndTell(*socket, report, MessageOutcome::kConnectionError, no_message);
    }
    if (answer.text != kPositiveReply) {
        // Reported while the connection is still open, unlike the connection errors, which close
        // it first.
        Tell(report, MessageOutcome::kNotOffered, no_message);
        socket->Close();
        return MessageOutcome::kNotOffered;
    }

    std::string message;
    // Silence reads as an empty line and so ends the message normally, keeping the lines collected
    // so far. A connection that closes or fails before that drops them all.
    for (;;) {
        const ReplyLine line = replies.ReadLine();
        if (!line.Read()) {
            return CloseAndTell(*socket, report, MessageOutcome::kConnectionError, no_message);
        }
        // The empty line that ends the message adds nothing to it, so it does not count.
        if (line.text.empty()) break;
        // The 1 is for the CR added below. If the limit were 10, the lines "abcd" and "efgh" would
        // just fit, as 5 bytes each.
        if (message.size() + line.text.size() + 1 > kMaxMessageBytes) {
            return CloseAndTell(*socket, report, MessageOutcome::kConnectionError, no_message);
        }
        message.append(line.text);
        // Each line gets a CR, the last one too: "ab" and "c" become "ab\rc\r".
        message.push_back('\r');
    }
    // A collected line adds at least 2 bytes, so the message is empty only when the very first
    // line was.
    const MessageOutcome outcome =
        message.empty() ? MessageOutcome::kEmpty : MessageOutcome::kMessage;
    Tell(report, outcome, message);
    socket->Close();
    return outcome;
}

BuildOutcome UpdateClient::FetchBuild(std::string_view host, std::string_view own_file_name,
                                      std::int32_t own_build, const BuildReport& report) const {
    const std::unique_ptr<Socket> socket = OpenAndRequest(host, kBuildCommand, own_file_name);
    if (!socket) return Tell(report, BuildOutcome::kConnectionError);
    ReplyStream replies(*socket, settings_.read_timeout, LimitsFromNow());

    const ReplyLine answer = replies.ReadLine();
    if (!answer.Read()) return CloseAndTell(*socket, report, BuildOutcome::kConnectionError);
    // Stands when the answer is anything but the positive reply; no build line is read then.
    BuildOutcome outcome = BuildOutcome::kInvalidResponse;
    if (answer.text == kPositiveReply) {
        const ReplyLine build_line = replies.ReadLine();
        if (!build_line.Read()) {
            return CloseAndTell(*socket, report, BuildOutcome::kConnectionError);
        }
        // Silence after the positive reply lands here too and means no update.
        if (build_line.text.empty()) {
            outcome = BuildOutcome::kNoUpdate;
        } else {
            const std::optional<std::int32_t> newest = ParseIntegerText(build_line.text);
            // A build line that is not a number is reported as a connection error, not as
            // kInvalidResponse.
            if (!newest) return CloseAndTell(*socket, report, BuildOutcome::kConnectionError);
            // Only a strictly higher number is an update: for own build 120, 121 is one, while 120
            // and 119 are not.
            outcome =
                *newest > own_build ? BuildOutcome::kUpdateAvailable : BuildOutcome::kNoUpdate;
        }
    }
    Tell(report, outcome);
    socket->Close();
    return outcome;
}

FileOutcome UpdateClient::FetchFile(std::string_view host, const PrepareStep& prepare,
                                    const ProgressStep& progress, const FileReport& report) const {
    const std::unique_ptr<Socket> socket = OpenAndRequest(host, kFileCommand, kInstallerName);
    if (!socket) return Tell(report, FileOutcome::kConnectionError);
    // The line deadline covers the answer and the size line only; the payload is bounded by the
    // read time-out and the minimum rate, so a large file may take longer.
    ReplyStream replies(*socket, settings_.read_timeout, LimitsFromNow());

    const ReplyLine answer = replies.ReadLine();
    if (!answer.Read()) return CloseAndTell(*socket, report, FileOutcome::kConnectionError);
    FileOutcome outcome = FileOutcome::kInvalidResponse;
    if (answer.text == kPositiveReply) {
        const ReplyLine size_line = replies.ReadLine();
        if (!size_line.Read()) return CloseAndTell(*socket, report, FileOutcome::kConnectionError);
        // An empty size line, silence included, means the same as the server's reply that it has
        // no file; `prepare` is not called.
        if (size_line.text.empty() || size_line.text == kNoFileReply) {
            outcome = FileOutcome::kNoSize;
        } else {
            // Transfer has already reported its outcome on every path, so this branch returns by
            // itself; going on to the Tell below would report twice. The socket is still open
            // during that report.
            outcome = Transfer(replies, size_line.text, prepare, progress, report);
            socket->Close();
            return outcome;
        }
    }
    Tell(report, outcome);
    socket->Close();
    return outcome;
}

}  // namespace vellumark::update
