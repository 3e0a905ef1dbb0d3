// SPDX-License-Identifier: GPL-3.0-or-later
#include "publisher/update_conversation.h"

#include "update/protocol/update_protocol.h"

namespace vellumark::update {
namespace {

// Gathers a client's three request lines from bytes as they arrive and answers them with reply
// texts built once per release. To expects a request for which Add has returned kComplete. A Reply
// holds only views, into strings of UpdateReplies or static ones here, so the UpdateReplies object
// must outlive the replies it gives.
const std::string kYesLine = std::string(kPositiveReply) + "\n";
const std::string kErrLine = std::string(kNoFileReply) + "\n";

constexpr std::string_view kRefusedGreeting = "unknown greeting, refused";
constexpr std::string_view kRefusedCommand = "unknown command, refused";
constexpr std::string_view kNoSuchFile = "no such file";
constexpr std::string_view kBusy = "no file for now, every download slot busy";

// Static, so that the views a Reply takes of it stay valid after the call.
const std::string& NoFileHead() {
    static const std::string head = kYesLine + kErrLine;
    return head;
}

}  // namespace

RequestStatus UpdateRequest::Add(std::string_view bytes) {
    while (complete_lines_ < lines_.size()) {
        const std::size_t end = bytes.find('\n');
        const std::size_t taken = end == std::string_view::npos ? bytes.size() : end;
        // The bound counts a CR before the LF, as a line of the limit's length might carry one.
        if (partial_.size() + taken > kMaxRequestLineBytes) return RequestStatus::kTooLong;
        partial_.append(bytes.substr(0, taken));
        if (end == std::string_view::npos) return RequestStatus::kIncomplete;
        // Tested on the gathered line, as the CR may have come in an earlier call: "ab\r" and then
        // "\n" still give "ab".
        if (!partial_.empty() && partial_.back() == '\r') partial_.pop_back();
        lines_[complete_lines_++] = std::move(partial_);
        // A moved-from string has an unspecified value, so it is emptied before the next line.
        partial_.clear();
        bytes.remove_prefix(end + 1);
    }
    return RequestStatus::kComplete;
}

UpdateReplies::UpdateReplies(const UpdateRelease& release) {
    message_head_ = kYesLine;
    for (const std::string& line : release.message_lines)
        message_head_ += line + "\n";
    // The empty line ends the message; without message lines it directly follows the positive
    // reply.
    message_head_ += "\n";
    message_summary_ =
        release.message_lines.empty()
            ? std::string("no message")
            : "message of " + std::to_string(release.message_lines.size()) + " lines";

    build_head_ = kYesLine + std::to_string(release.build) + "\n";
    build_summary_ = "build " + std::to_string(release.build);

    has_installer_ = release.installer != nullptr;
    if (has_installer_) {
        const std::int64_t size = release.installer->size();
        file_head_ = kYesLine + std::to_string(size) + "\n";
        file_summary_ = "installer of " + std::to_string(size) + " bytes";
    }
}

Reply UpdateReplies::To(const UpdateRequest& request) const {
    if (request.Line(0) != kGreeting) return {kErrLine, false, kRefusedGreeting};
    const std::string_view command = request.Line(1);
    if (command == kMessageCommand) return {message_head_, false, message_summary_};
    if (command == kBuildCommand) return {build_head_, false, build_summary_};
    if (command == kFileCommand) {
        // A wrong name and a release without an installer get the same answer; beyond this test
        // file_head_ is filled.
        if (request.Line(2) != kInstallerName || !has_installer_) {
            return {NoFileHead(), false, kNoSuchFile};
        }
        return {file_head_, true, file_summary_};
    }
    return {kErrLine, false, kRefusedCommand};
}

Reply UpdateReplies::Busy() {
    return {NoFileHead(), false, kBusy};
}

std::string Printable(std::string_view text) {
    std::string shown(text.substr(0, 80));
    for (char& c : shown) {
        // Where char is signed, bytes from 0x80 up are negative and meet the first test; where it
        // is unsigned, the second.
        if (c < 0x20 || c > 0x7E) c = '?';
    }
    return shown;
}

}  // namespace vellumark::update
