// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What was read from JPEG files' headers, remembered between runs in a file of the user's
// cache, so that a run over an unchanged folder asks the kernel for each file's status and
// opens nothing. Reading a header costs opening, reading and closing the file; its status is
// one lookup of its name.
//
// A fact is trusted only while the file's status is exactly the one it was read under:
// device, inode, size, modification and change times to the nanosecond. The change time is
// set by the kernel on every write, rename or change of times and cannot be set back, so a
// file changed since gives another status. Files changed in the last seconds before they were
// read are not remembered: a change within the same tick of the file system's clock would
// leave the change time as it was.
//
// The file: a header of 40 bytes (the 16 bytes "vellumark facts\n", then as 64-bit numbers
// the size of an entry, 64, the count of entries and a check of them), then the entries as
// RememberedFacts, ascending by device and inode. The check starts at 0xcbf29ce484222325 and
// takes each 64-bit word of the entries in turn: xor it in, multiply by 0x100000001b3. Numbers
// are in the machine's own byte order: the record is a cache of this machine alone, and a
// record from another fails its check and is read again from the files.

#include <sys/stat.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/read_file.h"
#include "gallery/jpeg_facts.h"

namespace vellumark {

// The status of a file that a remembered fact depends on.
struct FileSignature {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t mtime_ns = 0;
    std::int64_t ctime_ns = 0;

    bool operator==(const FileSignature&) const = default;
};
FileSignature SignatureOf(const struct stat& status);

// One file's remembered facts, as the record file holds it. Captions are never remembered:
// they are text of any length, and reading them needs the file anyway.
struct RememberedFacts {
    FileSignature file;
    std::int64_t date_taken = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint32_t known = 0;  // the bits below
    std::uint32_t reserved = 0;

    static constexpr std::uint32_t kSizeLookedFor = 1;
    static constexpr std::uint32_t kSizeFound = 2;
    static constexpr std::uint32_t kDateLookedFor = 4;
    static constexpr std::uint32_t kDateFound = 8;
    bool Knows(std::uint32_t bit) const { return (known & bit) != 0; }

    // The facts, when those `wanted` were looked for (with a size or date, or without either
    // when the file had none); none when some were not, or a caption is wanted.
    std::optional<JpegFacts> Answer(JpegFactsWanted wanted) const;
};

// What a read gives to remember: `facts` as looked for by `wanted`, for the file of `file`.
RememberedFacts Remember(const FileSignature& file, JpegFactsWanted wanted, const JpegFacts& facts);

// Whether facts read from a file of this status may be remembered: its change time lies at
// least kSettledSeconds before `now_ns` (the clock when its status was taken).
bool IsSettled(const FileSignature& file, std::int64_t now_ns);
inline constexpr std::int64_t kSettledSeconds = 3;
// The wall clock in nanoseconds, as change times count.
std::int64_t WallClockNs();

class JpegFactsRecord {
public:
    // Larger record files are not read: 64 MiB, as for the publishing's hash cache. A folder
    // of more files than this is read from its files on every run.
    static constexpr std::size_t kMostEntries = std::size_t{1024} * 1024;

    JpegFactsRecord() = default;
    JpegFactsRecord(JpegFactsRecord&&) noexcept = default;
    JpegFactsRecord& operator=(JpegFactsRecord&&) noexcept = default;

    // The record at `path`; an empty one when the file is missing, too large, or not a whole
    // record of this program (a damaged one is then replaced by the next Save). The file is
    // mapped rather than read, and its entries used where they lie: Save replaces it by a
    // rename, so the bytes checked are the bytes used.
    static JpegFactsRecord Load(const std::string& path);
    // The same from a file's bytes, copied.
    static JpegFactsRecord Parse(std::string_view bytes);

    // The facts of the file of `file`, when they were remembered under that same status and
    // include those `wanted`; the entry is then kept by Keep. `near` is where the search
    // starts, and is left after the entry found: a listing's files, made one after another,
    // mostly have inodes in that order. May be called from many threads at once.
    std::optional<JpegFacts> Find(const FileSignature& file, JpegFactsWanted wanted,
                                  std::size_t& near) const;
    std::optional<JpegFacts> Find(const FileSignature& file, JpegFactsWanted wanted) const;

    // The record as it will be saved: the entries found since loading, and `learned` (facts
    // read anew). One entry per file, the first kept where a file came twice (hard links):
    // entries of files no longer listed go.
    void Keep(std::vector<RememberedFacts> learned);
    // Whether Keep changed anything since loading.
    bool changed() const { return changed_; }
    std::size_t size() const { return entries_.size(); }

    std::string Bytes() const;
    // Writes the record to `path` through WriteFileAtomically (the old or the new whole record,
    // its folder made for the user alone when missing); false, with `problem`, on a failure.
    bool Save(const std::string& path, std::string& problem) const;

private:
    // Where the entries lie: in the mapped file as loaded, or in owned_ once Keep changed
    // them (or they were parsed from bytes of unknown alignment).
    MappedFile mapped_;
    std::vector<RememberedFacts> owned_;
    std::span<const RememberedFacts> entries_;  // ascending by device, then inode
    // One for each entry, set by Find (from any thread) when it answered from the entry.
    std::unique_ptr<std::atomic<bool>[]> found_;
    bool changed_ = false;
};

// Brings `record` (from `path`) up to date after a run (see Keep) and saves it when that
// changed it: a run that found every entry and read nothing writes nothing. The record only
// saves time: a record that cannot be saved is not reported, and the next run reads the files
// again.
void UpdateJpegFactsRecord(JpegFactsRecord& record, const std::string& path,
                           std::vector<RememberedFacts> learned);

// Where the record of the facts `wanted` of the files of `folder` is kept under
// `records_folder`: named after the folder's device and inode, so that a renamed folder keeps
// its record, and after the facts, so that reading the sizes of a folder's files does not
// drop their dates. Empty when `records_folder` is, when `folder` has no status, when it lies
// on a file system without change times (FAT, exFAT), or when a caption is wanted.
std::string JpegFactsRecordPath(const std::string& records_folder, const std::string& folder,
                                JpegFactsWanted wanted);

// The user's folder of these records: vellumark-script-creator/jpeg-facts in UserXdgFolder's
// cache folder, beside publishing's hash cache.
std::string StandardJpegFactsRecordsFolder();

}  // namespace vellumark
