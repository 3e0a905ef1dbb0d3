// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/fake_destination.h"

#include <algorithm>
#include <utility>

namespace vellumark::update::testing_support {

// Stands in for a file being written, keeping the accepted bytes and the requested lengths in a
// DestinationRecord for the test to inspect. DestinationFaults makes chosen calls fail or fall
// short, and calls made after Close go to Misused. Extend and Truncate record each request before
// applying a fault, so refused requests show up too.
FakeDestination::FakeDestination(DestinationRecord& record, DestinationFaults faults, EventLog* log)
    : record_(record), faults_(faults), log_(log) {}

// Close acts only once, so an earlier explicit Close leaves no second log entry.
FakeDestination::~FakeDestination() {
    Close();
}

void FakeDestination::SetLength(std::int64_t length) {
    record_.length = length;
    record_.largest_length = std::max(record_.largest_length, length);
}

// Never shrinks the length: extending to 50 when it is 80 leaves 80.
bool FakeDestination::Extend(std::int64_t length) {
    if (record_.closed) return Misused(false);
    record_.extended_to.push_back(length);
    if (faults_.extend_fails) return false;
    if (length < 0) return Misused(false);
    SetLength(std::max(record_.length, length));
    return true;
}

WriteResult FakeDestination::Write(std::span<const char> bytes) {
    if (record_.closed) return Misused(WriteResult{0, false});
    std::size_t take = bytes.size();
    bool ok = true;
    // With a capacity of 10 and 8 bytes written, a write of 5 takes 2 and reports failure. A
    // short_after of 10 would also take 2 but leave ok true. The min keeps the unsigned
    // subtraction from wrapping.
    if (faults_.capacity && record_.bytes_written + take > *faults_.capacity) {
        take = *faults_.capacity - std::min(*faults_.capacity, record_.bytes_written);
        ok = false;
    }
    if (faults_.short_after && record_.bytes_written + take > *faults_.short_after) {
        take = *faults_.short_after - std::min(*faults_.short_after, record_.bytes_written);
    }
    record_.contents.append(bytes.data(), take);
    record_.bytes_written += take;
    SetLength(std::max(record_.length, static_cast<std::int64_t>(record_.bytes_written)));
    return {take, ok};
}

std::optional<std::int64_t> FakeDestination::Length() {
    if (record_.closed) return Misused(std::optional<std::int64_t>());
    if (faults_.length_fails) return std::nullopt;
    return record_.length;
}

bool FakeDestination::Truncate(std::int64_t length) {
    if (record_.closed) return Misused(false);
    record_.truncated_to.push_back(length);
    if (faults_.truncate_fails) return false;
    if (length < 0) return Misused(false);
    // After Extend the length can exceed the stored bytes, so contents are cut only when longer.
    if (std::cmp_less(length, record_.contents.size())) {
        record_.contents.resize(static_cast<std::size_t>(length));
    }
    record_.length = length;
    return true;
}

void FakeDestination::Close() {
    if (record_.closed) return;
    record_.closed = true;
    if (log_ != nullptr) log_->emplace_back("destination closed");
}

}  // namespace vellumark::update::testing_support
