// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "tests/support/file_contents.h"
#include "tests/support/temp_folder.h"
#include "update/client/update_client.h"

namespace vellumark::update::testing_support {

using ::vellumark::testing_support::TempFolder;

// Waits for the client in tests against a real server: short where a test provokes the server's
// silence (the test then lasts about this long), long where none is expected.
inline constexpr std::chrono::milliseconds kSilenceWait{400};
inline constexpr std::chrono::milliseconds kPatientWait{10'000};

// The program name and build that the tests' client gives the server.
inline constexpr std::string_view kOwnFileName = "vellumark-script-creator";
inline constexpr std::int32_t kOwnBuild = 7;

enum class Conversation { kMessage, kBuild, kFile };

std::ostream& operator<<(std::ostream& out, Conversation conversation);

// A test name for a table row held as one conversation, from a (row, conversation) parameter:
// the row's name, then the conversation's ("SilenceForFirstLineMessage").
template <typename RowAndConversation>
std::string RowAndConversationName(const RowAndConversation& param) {
    std::ostringstream name;
    name << std::get<0>(param).name << std::get<1>(param);
    return name.str();
}

// What one conversation ended in, as its caller saw it.
struct ConversationResult {
    std::string outcome;                    // the outcome's name
    int reports = 0;                        // how often the report step ran
    bool agrees = true;                     // the returned outcome is the one reported
    std::string message;                    // the text reported with a message outcome
    bool prepared = false;                  // the file conversation's prepare step ran
    std::optional<std::int32_t> announced;  // the size the prepare step was given
    std::vector<std::int64_t> progress;     // what the progress step was told, in order
};

// Holds one conversation of kind `conversation` with `port` on 127.0.0.1, waiting at most `wait`
// for each arrival. The file conversation downloads to `destination_path`.
ConversationResult RunConversation(Conversation conversation, std::uint16_t port,
                                   std::chrono::milliseconds wait,
                                   const std::string& destination_path = {},
                                   std::int32_t own_build = kOwnBuild);

// The same with the client's settings and the host given whole.
ConversationResult RunConversation(Conversation conversation, const UpdateClientSettings& settings,
                                   std::string_view host, const std::string& destination_path = {},
                                   std::int32_t own_build = kOwnBuild);

using ::vellumark::testing_support::ReadWholeFile;

}  // namespace vellumark::update::testing_support
