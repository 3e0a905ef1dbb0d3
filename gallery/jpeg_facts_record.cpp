// SPDX-License-Identifier: GPL-3.0-or-later
#include "gallery/jpeg_facts_record.h"

#include <linux/magic.h>
#include <sys/statfs.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <ctime>
#include <span>
#include <tuple>
#include <type_traits>

#include "core/atomic_file.h"
#include "core/program_locations.h"
#include "core/read_file.h"

namespace vellumark {
namespace {

// Remembers facts from JPEG headers in a binary file and answers from it while a file's status is
// unchanged. Load and Parse check the bytes before giving a record; Find then answers from its
// entries and flags those that served, and Keep merges the flagged ones with newly read facts and
// drops the rest. UpdateJpegFactsRecord runs Keep before it decides on Save, because Keep settles
// both changed_ and the count. Lookup rests on entries strictly ascending by device and inode,
// which loading demands and Keep restores.
struct RecordHeader {
    std::array<char, 16> magic;
    std::uint64_t entry_bytes;
    std::uint64_t count;
    std::uint64_t checksum;
};
constexpr std::array<char, 16> kMagic = {'v', 'e', 'l', 'l', 'u', 'm', 'a', 'r',
                                         'k', ' ', 'f', 'a', 'c', 't', 's', '\n'};
// Entries are copied and summed as raw bytes, so there must be no padding: 40 bytes of signature,
// 8 of date, and four 32-bit fields make exactly 64. A new field changes the file's layout, and
// entry_bytes then turns older records away.
static_assert(std::is_trivially_copyable_v<RememberedFacts> && sizeof(RememberedFacts) == 64);
static_assert(std::is_trivially_copyable_v<RecordHeader> && sizeof(RecordHeader) == 40);

constexpr std::uint32_t kAllKnownBits =
    RememberedFacts::kSizeLookedFor | RememberedFacts::kSizeFound |
    RememberedFacts::kDateLookedFor | RememberedFacts::kDateFound;
constexpr std::int32_t kLargestSide = 65535;  // what a JPEG frame header can hold

// A check of the entries' bytes, so that a file damaged on the disk, or cut short by a crash
// of the machine before its blocks were written, is not taken for facts: each 64-bit word in
// turn is xored in, and the sum multiplied.
constexpr std::uint64_t kChecksumStart = 0xcbf29ce484222325ULL;

// The sum is carried from call to call, so adding entries one at a time gives the same result as
// adding them in one run. A tail shorter than 8 bytes would be left out; entries are 64 bytes,
// eight whole words, so none arises.
std::uint64_t AddToChecksum(std::uint64_t sum, std::string_view bytes) {
    for (std::size_t at = 0; at + 8 <= bytes.size(); at += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes.data() + at, sizeof word);
        sum = (sum ^ word) * 0x100000001b3ULL;
    }
    return sum;
}

std::string_view BytesOf(std::span<const RememberedFacts> entries) {
    return {reinterpret_cast<const char*>(entries.data()), entries.size_bytes()};
}

// The tuple holds references into `file`, which must outlive it. It compares device first and then
// inode, the one order that sorting, searching and merging share.
auto Key(const FileSignature& file) {
    return std::tie(file.device, file.inode);
}

// A "found" bit without its "looked for" bit contradicts itself, and so does a found size outside
// 1 to 65535. Known bits of 3 (size looked for and found) pass, while 2 alone fails. Unknown bits
// and a reserved field other than zero fail too.
bool IsWellFormed(const RememberedFacts& entry) {
    if ((entry.known & ~kAllKnownBits) != 0 || entry.reserved != 0) return false;
    if (entry.Knows(RememberedFacts::kSizeFound) && !entry.Knows(RememberedFacts::kSizeLookedFor))
        return false;
    if (entry.Knows(RememberedFacts::kDateFound) && !entry.Knows(RememberedFacts::kDateLookedFor))
        return false;
    if (entry.Knows(RememberedFacts::kSizeFound)) {
        return entry.width >= 1 && entry.width <= kLargestSide && entry.height >= 1 &&
               entry.height <= kLargestSide;
    }
    return true;
}

// The count of entries when `bytes` is a whole record of this program: its header, the entries
// it counts and no more, their check, each entry well formed and the entries in order. One
// pass over the entries, each copied out, so `bytes` may lie anywhere in memory.
std::optional<std::size_t> WholeRecordEntries(std::string_view bytes) {
    RecordHeader header{};
    if (bytes.size() < sizeof header) return std::nullopt;
    std::memcpy(&header, bytes.data(), sizeof header);
    bytes.remove_prefix(sizeof header);
    // The count is held to kMostEntries before it is multiplied, so the product cannot wrap round
    // to match a short file. For 2 entries exactly 128 bytes must follow the header.
    if (header.magic != kMagic || header.entry_bytes != sizeof(RememberedFacts) ||
        header.count > JpegFactsRecord::kMostEntries ||
        bytes.size() != header.count * sizeof(RememberedFacts)) {
        return std::nullopt;
    }
    std::uint64_t sum = kChecksumStart;
    RememberedFacts previous;
    for (std::size_t i = 0; i < header.count; ++i) {
        const std::string_view entry_bytes = bytes.substr(i * sizeof previous, sizeof previous);
        sum = AddToChecksum(sum, entry_bytes);
        RememberedFacts entry;
        std::memcpy(&entry, entry_bytes.data(), sizeof entry);
        // Strictly ascending, so an equal key fails as well: the binary search in Find and the
        // merge in Keep both need one entry per device and inode.
        if (!IsWellFormed(entry) || (i > 0 && !(Key(previous.file) < Key(entry.file))))
            return std::nullopt;
        previous = entry;
    }
    // The sum is complete only after the last entry, so it is compared here, and no count is given
    // before it agrees.
    if (sum != header.checksum) return std::nullopt;
    return static_cast<std::size_t>(header.count);
}

// Seconds are widened to 64 bits before the multiplication: 1 s and 500,000,000 ns give
// 1,500,000,000.
std::int64_t Nanoseconds(const timespec& time) {
    return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

}  // namespace

FileSignature SignatureOf(const struct stat& status) {
    return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
            static_cast<std::uint64_t>(status.st_size), Nanoseconds(status.st_mtim),
            Nanoseconds(status.st_ctim)};
}

// A fact looked for and not found is still an answer. With known bits 7 (size looked for and
// found, date looked for), wanting both gives the size and no date; with bits 3, wanting both
// gives nullopt, and the date has to be read from the file.
std::optional<JpegFacts> RememberedFacts::Answer(JpegFactsWanted wanted) const {
    if (wanted.caption) return std::nullopt;
    if (wanted.size && !Knows(kSizeLookedFor)) return std::nullopt;
    if (wanted.date_taken && !Knows(kDateLookedFor)) return std::nullopt;
    JpegFacts facts;
    if (wanted.size && Knows(kSizeFound)) facts.size = ImageSize{width, height};
    if (wanted.date_taken && Knows(kDateFound)) facts.date_taken = date_taken;
    return facts;
}

RememberedFacts Remember(const FileSignature& file, JpegFactsWanted wanted,
                         const JpegFacts& facts) {
    RememberedFacts entry;
    entry.file = file;
    if (wanted.size) {
        entry.known |= RememberedFacts::kSizeLookedFor;
        // The same bounds as in IsWellFormed: a single entry outside them would make the whole
        // record be refused at the next load.
        if (facts.size && facts.size->width >= 1 && facts.size->width <= kLargestSide &&
            facts.size->height >= 1 && facts.size->height <= kLargestSide) {
            entry.known |= RememberedFacts::kSizeFound;
            entry.width = facts.size->width;
            entry.height = facts.size->height;
        } else if (facts.size) {
            // Not a size a header can give: not remembered, so that it is read as before.
            entry.known &= ~RememberedFacts::kSizeLookedFor;
        }
    }
    if (wanted.date_taken) {
        entry.known |= RememberedFacts::kDateLookedFor;
        if (facts.date_taken) {
            entry.known |= RememberedFacts::kDateFound;
            entry.date_taken = *facts.date_taken;
        }
    }
    return entry;
}

// The limit itself counts as settled: with a change time of 10 s, a clock of 13 s passes and one
// of 12.9 s does not. A change time ahead of the clock does not pass.
bool IsSettled(const FileSignature& file, std::int64_t now_ns) {
    return file.ctime_ns <= now_ns - kSettledSeconds * 1'000'000'000;
}

std::int64_t WallClockNs() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return Nanoseconds(now);
}

JpegFactsRecord JpegFactsRecord::Load(const std::string& path) {
    // 40 bytes of header and 1,048,576 entries of 64 bytes: 67,108,904 bytes in all.
    constexpr std::size_t kMostBytes =
        sizeof(RecordHeader) + kMostEntries * sizeof(RememberedFacts);
    ReadProblem problem = ReadProblem::kNone;
    MappedFile mapped = MappedFile::Map(path, kMostBytes, problem);
    const std::optional<std::size_t> count = WholeRecordEntries(mapped.bytes());
    if (problem != ReadProblem::kNone || !count) return {};
    // The mapping starts on a page, so the entries after the header are aligned as they must.
    static_assert(sizeof(RecordHeader) % alignof(RememberedFacts) == 0);
    JpegFactsRecord record;
    // The span points into the mapping, and the mapping is moved into the record afterwards, so
    // this relies on the move leaving the mapped address as it is.
    record.entries_ = {
        reinterpret_cast<const RememberedFacts*>(mapped.bytes().data() + sizeof(RecordHeader)),
        *count};
    record.mapped_ = std::move(mapped);
    // The flags start as false: an entry that no Find answers from is dropped by Keep.
    record.found_ = std::make_unique<std::atomic<bool>[]>(record.entries_.size());
    return record;
}

JpegFactsRecord JpegFactsRecord::Parse(std::string_view bytes) {
    const std::optional<std::size_t> count = WholeRecordEntries(bytes);
    if (!count) return {};
    JpegFactsRecord record;
    record.owned_.resize(*count);
    if (*count > 0) {
        std::memcpy(record.owned_.data(), bytes.data() + sizeof(RecordHeader),
                    *count * sizeof(RememberedFacts));
    }
    // The span is taken after the resize and the copy, as a later resize could move the entries.
    // Moving the record keeps it valid, since a moved vector hands over its buffer.
    record.entries_ = record.owned_;
    record.found_ = std::make_unique<std::atomic<bool>[]>(record.entries_.size());
    return record;
}

std::optional<JpegFacts> JpegFactsRecord::Find(const FileSignature& file, JpegFactsWanted wanted,
                                               std::size_t& near) const {
    const auto key = Key(file);
    std::size_t at = near;
    // Tries the place after the last hit before searching: after a hit on entry 4, `near` is 5,
    // and a file with the next inode is found by one comparison. `near` may lie past the end,
    // hence the bounds check first.
    if (at >= entries_.size() || Key(entries_[at].file) != key) {
        const auto found =
            std::lower_bound(entries_.begin(), entries_.end(), key,
                             [](const RememberedFacts& entry, const auto& wanted_key) {
                                 return Key(entry.file) < wanted_key;
                             });
        at = static_cast<std::size_t>(found - entries_.begin());
        if (at == entries_.size() || Key(entries_[at].file) != key) return std::nullopt;
    }
    // Moves on even when the status below differs, since the next file probably still follows this
    // one. A key that is not in the record leaves `near` where it was.
    near = at + 1;
    const RememberedFacts& entry = entries_[at];
    // The same inode with another size or time is a changed file. Its entry stays unflagged, so
    // Keep drops it in favour of what is read now.
    if (!(entry.file == file)) return std::nullopt;
    std::optional<JpegFacts> facts = entry.Answer(wanted);
    // Relaxed order is enough because the flag publishes no other data. Threads finding the same
    // entry all store true.
    if (facts) found_[at].store(true, std::memory_order_relaxed);
    return facts;
}

std::optional<JpegFacts> JpegFactsRecord::Find(const FileSignature& file,
                                               JpegFactsWanted wanted) const {
    std::size_t near = 0;
    return Find(file, wanted, near);
}

// Replaces the entries and the flags, so no Find may run at the same time.
void JpegFactsRecord::Keep(std::vector<RememberedFacts> learned) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (found_[i].load(std::memory_order_relaxed)) ++kept;
    }
    // Nothing new and nothing to drop: changed_ stays as it was and no save follows. An empty
    // record with nothing learned ends here too.
    if (learned.empty() && kept == entries_.size()) return;
    // Stable, so that of two learned entries for one file the earlier stays in front and survives
    // the removal of duplicates.
    std::stable_sort(learned.begin(), learned.end(),
                     [](const RememberedFacts& a, const RememberedFacts& b) {
                         return Key(a.file) < Key(b.file);
                     });
    std::vector<RememberedFacts> merged;
    merged.reserve(kept + learned.size());
    auto next_learned = learned.begin();
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (!found_[i].load(std::memory_order_relaxed)) continue;
        // Stops at an equal key, so a found entry goes in before a learned one for the same file
        // and is the one kept.
        for (; next_learned != learned.end() && Key(next_learned->file) < Key(entries_[i].file);
             ++next_learned) {
            merged.push_back(*next_learned);
        }
        merged.push_back(entries_[i]);
    }
    merged.insert(merged.end(), next_learned, learned.end());
    // Sorted now; a file found and read too, or read twice, keeps its first entry.
    const auto twice = std::unique(merged.begin(), merged.end(),
                                   [](const RememberedFacts& a, const RememberedFacts& b) {
                                       return Key(a.file) == Key(b.file);
                                   });
    merged.erase(twice, merged.end());
    changed_ = true;
    // `merged` holds copies, so the old entries, in owned_ or in the mapping, can be let go from
    // here on. The span must be set anew before anything reads it.
    owned_ = std::move(merged);
    entries_ = owned_;
    mapped_ = MappedFile();
    found_ = std::make_unique<std::atomic<bool>[]>(entries_.size());
    // What was merged counts as found; otherwise a second Keep would throw it all away.
    for (std::size_t i = 0; i < entries_.size(); ++i)
        found_[i].store(true, std::memory_order_relaxed);
}

std::string JpegFactsRecord::Bytes() const {
    // Sums the entries in the order they are written, as loading does. With no entries the check
    // is kChecksumStart itself and the result is the 40-byte header.
    RecordHeader header{kMagic, sizeof(RememberedFacts), entries_.size(),
                        AddToChecksum(kChecksumStart, BytesOf(entries_))};
    std::string bytes(sizeof header + entries_.size() * sizeof(RememberedFacts), '\0');
    std::memcpy(bytes.data(), &header, sizeof header);
    if (!entries_.empty()) {
        std::memcpy(bytes.data() + sizeof header, entries_.data(),
                    entries_.size() * sizeof(RememberedFacts));
    }
    return bytes;
}

bool JpegFactsRecord::Save(const std::string& path, std::string& problem) const {
    return WriteFileAtomically(path, Bytes(), problem);
}

void UpdateJpegFactsRecord(JpegFactsRecord& record, const std::string& path,
                           std::vector<RememberedFacts> learned) {
    // Comes first, because changed() and size() below must describe the merged record. When that
    // is too large, the file at `path` is left as it is.
    record.Keep(std::move(learned));
    // A record too large to be read again would only cost the time of writing it.
    std::string ignored;
    if (record.changed() && record.size() <= JpegFactsRecord::kMostEntries)
        static_cast<void>(record.Save(path, ignored));
}

namespace {

// FAT and exFAT keep no change time: the kernel gives their modification time for it, which
// a program may set back after writing a file in place.
bool KeepsChangeTimes(const std::string& folder) {
    struct statfs file_system {};
    // A file system that cannot be asked counts as one without change times, so its files are read
    // on each run.
    if (statfs(folder.c_str(), &file_system) != 0) return false;
    return file_system.f_type != MSDOS_SUPER_MAGIC && file_system.f_type != EXFAT_SUPER_MAGIC;
}

}  // namespace

std::string JpegFactsRecordPath(const std::string& records_folder, const std::string& folder,
                                JpegFactsWanted wanted) {
    struct stat status {};
    // `status` is filled by the stat in this condition, so the name below may use it only once the
    // whole test has passed.
    if (records_folder.empty() || wanted.caption || (!wanted.size && !wanted.date_taken) ||
        stat(folder.c_str(), &status) != 0 || !KeepsChangeTimes(folder)) {
        return {};
    }
    // Device 2049 and inode 77 give "2049-77-sizes" for sizes alone and "2049-77-sizes-dates" for
    // both, so each combination has its own file.
    return records_folder + "/" + std::to_string(status.st_dev) + "-" +
           std::to_string(status.st_ino) + (wanted.size ? "-sizes" : "") +
           (wanted.date_taken ? "-dates" : "");
}

std::string StandardJpegFactsRecordsFolder() {
    return UserXdgFolder("XDG_CACHE_HOME", ".cache") + "/vellumark-script-creator/jpeg-facts";
}

}  // namespace vellumark
