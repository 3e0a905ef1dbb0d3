// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tests/support/event_log.h"
#include "update/client/destination.h"

namespace vellumark::update::testing_support {

// Ways a FakeDestination misbehaves on purpose.
struct DestinationFaults {
    bool extend_fails = false;
    // Writes fail once this many bytes are written: a disk that fills up.
    std::optional<std::size_t> capacity = std::nullopt;
    // Writes quietly take fewer bytes once this many are written, without failing.
    std::optional<std::size_t> short_after = std::nullopt;
    bool truncate_fails = false;
    bool length_fails = false;
};

// What a FakeDestination saw, kept by the test because the client owns and destroys it.
struct DestinationRecord {
    std::string contents;     // the bytes written, in order
    std::int64_t length = 0;  // the destination's length: claimed space counts, written or not
    std::int64_t largest_length = 0;
    std::vector<std::int64_t> extended_to;
    std::vector<std::int64_t> truncated_to;
    std::size_t bytes_written = 0;
    bool closed = false;
    bool misused = false;  // used after closing
};

// A destination in memory that keeps a record and fails as told.
class FakeDestination final : public Destination {
public:
    FakeDestination(DestinationRecord& record, DestinationFaults faults = {},
                    EventLog* log = nullptr);
    ~FakeDestination() override;
    FakeDestination(const FakeDestination&) = delete;
    FakeDestination& operator=(const FakeDestination&) = delete;

    bool Extend(std::int64_t length) override;
    WriteResult Write(std::span<const char> bytes) override;
    std::optional<std::int64_t> Length() override;
    bool Truncate(std::int64_t length) override;
    void Close() override;

private:
    void SetLength(std::int64_t length);
    template <typename Result>
    Result Misused(Result result) {
        record_.misused = true;
        return result;
    }

    DestinationRecord& record_;
    DestinationFaults faults_;
    EventLog* log_;
};

}  // namespace vellumark::update::testing_support
