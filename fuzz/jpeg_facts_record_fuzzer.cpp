// SPDX-License-Identifier: GPL-3.0-or-later
// The record of remembered sizes and dates read from arbitrary bytes: as they come, and with
// the header's check made to fit, so that the entries reach the reader's own checks. Besides
// not reading out of bounds: a record read is written back byte for byte, answers only with
// sizes a frame header can hold, and keeps its entries when kept unchanged.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "gallery/jpeg_facts_record.h"

namespace {

using vellumark::JpegFactsRecord;
using vellumark::RememberedFacts;

constexpr std::size_t kHeaderBytes = 40;

// `bytes` with the header the record's documented layout gives its entries.
std::string WithFittingHeader(std::string_view bytes) {
    std::string fitted(bytes.substr(0, std::min(bytes.size(), kHeaderBytes)));
    fitted.resize(kHeaderBytes, '\0');
    std::string entries(bytes.substr(fitted.size() < bytes.size() ? kHeaderBytes : bytes.size()));
    entries.resize(entries.size() / sizeof(RememberedFacts) * sizeof(RememberedFacts));
    std::memcpy(fitted.data(), "vellumark facts\n", 16);
    std::uint64_t check = 0xcbf29ce484222325ULL;
    for (std::size_t at = 0; at < entries.size(); at += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, entries.data() + at, 8);
        check = (check ^ word) * 0x100000001b3ULL;
    }
    const std::uint64_t numbers[] = {sizeof(RememberedFacts),
                                     entries.size() / sizeof(RememberedFacts), check};
    std::memcpy(fitted.data() + 16, numbers, sizeof numbers);
    return fitted + entries;
}

void Check(std::string_view bytes) {
    JpegFactsRecord record = JpegFactsRecord::Parse(bytes);
    if (record.size() == 0) return;
    if (record.Bytes() != bytes) std::abort();
    RememberedFacts entries[64];
    const std::size_t count = std::min<std::size_t>(record.size(), 64);
    std::memcpy(entries, bytes.data() + kHeaderBytes, count * sizeof(RememberedFacts));
    for (std::size_t i = 0; i < count; ++i) {
        const auto facts = record.Find(entries[i].file, {.size = true, .date_taken = true});
        if (facts && facts->size &&
            (facts->size->width < 1 || facts->size->width > 65535 || facts->size->height < 1 ||
             facts->size->height > 65535)) {
            std::abort();
        }
    }
    record.Keep({});
    if (JpegFactsRecord::Parse(record.Bytes()).size() != record.size()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    Check(bytes);
    Check(WithFittingHeader(bytes));
    return 0;
}
