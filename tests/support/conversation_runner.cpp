// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/conversation_runner.h"

#include <fstream>
#include <iterator>
#include <sstream>

#include "update/client/file_destination.h"

namespace vellumark::update::testing_support {
namespace {

// Runs one message, build or file conversation through a freshly made UpdateClient and gathers
// what its callbacks saw in a ConversationResult. Note, called from the report callbacks, counts
// each report and keeps the last outcome as text. Check then compares that text with the outcome
// the client call returned. The callbacks hold the result by reference, so it stays in
// RunConversation's frame until the call is over.
template <typename Outcome>
void Note(ConversationResult& result, Outcome reported) {
    ++result.reports;
    result.outcome = ToText(reported);
}

// The client call is an argument here, so the reports it makes while running are counted before
// this body starts. No report, or a second one, makes `agrees` false even when the outcome names
// match.
template <typename Outcome>
void Check(ConversationResult& result, Outcome returned) {
    result.agrees = result.reports == 1 && result.outcome == ToText(returned);
}

}  // namespace

std::ostream& operator<<(std::ostream& out, Conversation conversation) {
    switch (conversation) {
        case Conversation::kMessage:
            return out << "Message";
        case Conversation::kBuild:
            return out << "Build";
        case Conversation::kFile:
            return out << "File";
    }
    // Reached only by a value outside the three enumerators, since each of those returns above.
    return out << "?";
}

// Sets only the port and read timeout; the other settings keep the defaults of
// UpdateClientSettings.
ConversationResult RunConversation(Conversation conversation, std::uint16_t port,
                                   std::chrono::milliseconds wait,
                                   const std::string& destination_path, std::int32_t own_build) {
    return RunConversation(conversation, {.port = port, .read_timeout = wait}, "127.0.0.1",
                           destination_path, own_build);
}

ConversationResult RunConversation(Conversation conversation, const UpdateClientSettings& settings,
                                   std::string_view host, const std::string& destination_path,
                                   std::int32_t own_build) {
    const UpdateClient client(settings);
    ConversationResult result;
    switch (conversation) {
        case Conversation::kMessage:
            Check(result, client.FetchMessage(host, kOwnFileName,
                                              [&](MessageOutcome outcome, const std::string& text) {
                                                  Note(result, outcome);
                                                  result.message = text;
                                              }));
            break;
        case Conversation::kBuild:
            Check(result, client.FetchBuild(host, kOwnFileName, own_build,
                                            [&](BuildOutcome outcome) { Note(result, outcome); }));
            break;
        case Conversation::kFile:
            // The destination is created inside the prepare step, so `prepared` stays false and
            // `announced` empty when the client never calls it. Both are set before Create runs
            // and so do not depend on its result.
            Check(result, client.FetchFile(
                              host,
                              [&](std::int32_t size) -> std::unique_ptr<Destination> {
                                  result.prepared = true;
                                  result.announced = size;
                                  return FileDestination::Create(destination_path);
                              },
                              [&](std::int64_t total) { result.progress.push_back(total); },
                              [&](FileOutcome outcome) { Note(result, outcome); }));
            break;
    }
    return result;
}

}  // namespace vellumark::update::testing_support
