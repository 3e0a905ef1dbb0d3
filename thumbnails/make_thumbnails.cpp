// SPDX-License-Identifier: GPL-3.0-or-later
#include "thumbnails/make_thumbnails.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "core/file_descriptor.h"
#include "core/path_parts.h"
#include "core/usable_cores.h"
#include "gallery/find_files.h"
#include "gallery/jpeg_facts_record.h"
#include "thumbnails/thumbnail_freshness.h"

namespace vellumark {
namespace {

// Makes the thumbnails of a folder on several threads and sums up the results. MakeThumbnails
// checks the request and lists both folders, then workers draw picture indices from a shared
// counter and store what MakeOne returns in the slot of that index. Once the workers are joined,
// the slots are tallied in picture order. kNotDone is the starting value, so a slot left that way
// marks the run as cancelled, and stale thumbnails are looked for only when there is none.
enum class Outcome { kNotDone, kMade, kKept, kFailed };

struct PictureOutcome {
    Outcome outcome = Outcome::kNotDone;
    ThumbnailResult result;
};

// Compares device and inode, so two spellings of a path, or a symbolic link and its target, count
// as the same. A path that cannot be examined matches nothing.
bool IsSameFile(const std::string& a, const std::string& b) {
    struct stat first {};
    struct stat second {};
    return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// Size, quality and the pictures folder are checked before mkdir, so a request refused for one of
// them leaves no new folder behind.
ThumbnailRunProblem PrepareFolders(const ThumbnailRequest& request) {
    if (!IsThumbnailSize(request.shape.size)) return ThumbnailRunProblem::kBadSize;
    if (!IsThumbnailQuality(request.shape.quality)) return ThumbnailRunProblem::kBadQuality;
    if (!IsExistingDirectory(request.pictures_folder))
        return ThumbnailRunProblem::kNoPicturesFolder;
    if (!IsExistingDirectory(request.thumbnails_folder) &&
        mkdir(request.thumbnails_folder.c_str(), 0755) != 0) {
        return ThumbnailRunProblem::kCannotMakeThumbnailsFolder;
    }
    // Has to follow the mkdir, since the comparison needs both folders to exist.
    if (IsSameFile(request.pictures_folder, request.thumbnails_folder))
        return ThumbnailRunProblem::kSameFolder;
    return ThumbnailRunProblem::kNone;
}

// Temporary files left by a run that was killed, among `names` of the folder. Only old ones go,
// so that a second run on the same folder at the same time keeps its own.
void RemoveAbandonedTemporaries(const std::string& folder, const std::vector<std::string>& names) {
    constexpr std::time_t kAbandonedAfterSeconds = 3600;
    const std::time_t now = std::time(nullptr);
    for (const std::string& name : names) {
        const std::string path = JoinFolderAndName(folder, name);
        struct stat status {};
        if (lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
            now - status.st_mtime > kAbandonedAfterSeconds) {
            unlink(path.c_str());
        }
    }
}

// The writer of a run, loaded by the first picture that needs it; shared by the workers.
class RunWriter {
public:
    explicit RunWriter(const ThumbnailWriterLoader& load) : load_(load) {}

    // Null when none could be loaded; from then on the run is to stop.
    ThumbnailWriter Get() {
        std::call_once(once_, [this] {
            writer_ = load_ ? load_(problem_) : nullptr;
            if (writer_ == nullptr) missing_ = true;
        });
        return writer_;
    }
    bool missing() const { return missing_; }
    // After the workers are done.
    const std::string& problem() const { return problem_; }

private:
    const ThumbnailWriterLoader& load_;
    std::once_flag once_;
    ThumbnailWriter writer_ = nullptr;
    std::string problem_;
    std::atomic<bool> missing_{false};
};

// The two folders of a run, open for looking names up in them.
struct RunFolders {
    FileDescriptor pictures;
    FileDescriptor thumbnails;

    // The same folders opened again, for a worker of its own: every lookup from a descriptor
    // counts a use of its open file, and workers sharing one wait on each other's counts.
    // Where they cannot be opened again, the shared ones serve.
    RunFolders OwnCopy() const {
        constexpr int kFolder = O_PATH | O_DIRECTORY | O_CLOEXEC;
        RunFolders copy{FileDescriptor(openat(pictures.get(), ".", kFolder)),
                        FileDescriptor(openat(thumbnails.get(), ".", kFolder))};
        if (!copy.pictures.is_open() || !copy.thumbnails.is_open())
            return {FileDescriptor(), FileDescriptor()};
        return copy;
    }
};

PictureOutcome MakeOne(const ThumbnailRequest& request, const RunFolders& folders,
                       const std::string& name, RunWriter& writer, RememberedSizes* remembered,
                       const std::atomic<bool>* cancel) {
    if (!request.force &&
        CheckThumbnail(folders.pictures.get(), folders.thumbnails.get(), name.c_str(),
                       request.shape.size, remembered) == ThumbnailState::kCurrent) {
        return {Outcome::kKept, {}};
    }
    const ThumbnailWriter write = writer.Get();
    if (write == nullptr) return {};
    ThumbnailResult result = write(JoinFolderAndName(request.pictures_folder, name),
                                   request.thumbnails_folder, name, request.shape, cancel);
    // A picture stopped by a cancel is no bad picture: it is left for the next run.
    if (result.failure == ThumbnailFailure::kCancelled) return {};
    const Outcome outcome =
        result.failure == ThumbnailFailure::kNone ? Outcome::kMade : Outcome::kFailed;
    return {outcome, std::move(result)};
}

// Thumbnails whose picture is not among `pictures`. Thumbnails made by this run all have one, so
// the listing taken before the run serves. Both lists are in the order of their folders'
// listing, so one walk along both finds them.
std::vector<std::string> FindStale(const std::vector<std::string>& thumbnails,
                                   const std::vector<std::string>& pictures) {
    std::vector<std::string> stale;
    auto picture = pictures.begin();
    for (const std::string& name : thumbnails) {
        while (picture != pictures.end() && ComesBeforeInFolder(*picture, name))
            ++picture;
        if (picture == pictures.end() || *picture != name) stale.push_back(name);
    }
    return stale;
}

}  // namespace

ThumbnailReport MakeThumbnails(const ThumbnailRequest& request,
                               const ThumbnailWriterLoader& load_writer,
                               const ThumbnailProgress& progress, const std::atomic<bool>* cancel) {
    ThumbnailReport report;
    report.problem = PrepareFolders(request);
    if (report.problem != ThumbnailRunProblem::kNone) return report;
    // Both listings before anything is made: a folder that cannot be listed is not an empty
    // folder, and taking it for one would prune every thumbnail. They are taken side by side,
    // being most of a run with nothing to do.
    // Names alone: a path is made only for a picture that needs a thumbnail.
    std::optional<std::vector<std::string>> listed_pictures;
    std::optional<std::vector<std::string>> thumbnails;
    std::vector<std::string> temporaries;  // in the thumbnails folder
    {
        const HelperPlacement placement;
        const std::jthread pictures_lister =
            placement.Start(1, [&] { listed_pictures = ReadFolderNames(request.pictures_folder); });
        thumbnails = ReadFolderNames(request.thumbnails_folder, [&](std::string_view name) {
            if (name.starts_with(kTemporaryThumbnailPrefix)) temporaries.emplace_back(name);
        });
    }
    if (!listed_pictures) {
        report.problem = ThumbnailRunProblem::kPicturesFolderUnreadable;
        return report;
    }
    if (!thumbnails) {
        report.problem = ThumbnailRunProblem::kThumbnailsFolderUnreadable;
        return report;
    }
    RemoveAbandonedTemporaries(request.thumbnails_folder, temporaries);
    constexpr int kFolder = O_PATH | O_DIRECTORY | O_CLOEXEC;
    const RunFolders folders{FileDescriptor(open(request.pictures_folder.c_str(), kFolder)),
                             FileDescriptor(open(request.thumbnails_folder.c_str(), kFolder))};
    if (!folders.pictures.is_open()) {
        report.problem = ThumbnailRunProblem::kPicturesFolderUnreadable;
        return report;
    }
    if (!folders.thumbnails.is_open()) {
        report.problem = ThumbnailRunProblem::kThumbnailsFolderUnreadable;
        return report;
    }

    // The sizes earlier runs read from these thumbnails, and what this run learns for the next.
    const std::string record_path = JpegFactsRecordPath(request.facts_records_folder,
                                                        request.thumbnails_folder, {.size = true});
    JpegFactsRecord record;
    if (!record_path.empty()) record = JpegFactsRecord::Load(record_path);
    const std::int64_t run_start_ns = WallClockNs();
    std::vector<RememberedFacts> learned;
    std::mutex learned_mutex;

    const std::vector<std::string>& pictures = *listed_pictures;
    std::vector<PictureOutcome> outcomes(pictures.size());
    std::atomic<std::size_t> next{0};
    std::size_t done = 0;
    std::mutex progress_mutex;
    RunWriter writer(load_writer);
    const auto stopped = [cancel, &writer] {
        return (cancel != nullptr && cancel->load()) || writer.missing();
    };
    const auto work = [&] {
        const RunFolders own = folders.OwnCopy();
        const RunFolders& looked_up_in = own.pictures.is_open() ? own : folders;
        std::vector<RememberedFacts> learned_here;
        RememberedSizes remembered{record, run_start_ns, learned_here};
        RememberedSizes* const remembering = record_path.empty() ? nullptr : &remembered;
        for (;;) {
            if (stopped()) break;
            const std::size_t index = next.fetch_add(1);
            if (index >= pictures.size()) break;
            outcomes[index] =
                MakeOne(request, looked_up_in, pictures[index], writer, remembering, cancel);
            if (progress) {
                const std::lock_guard lock(progress_mutex);
                progress(++done, pictures.size());
            }
        }
        const std::lock_guard lock(learned_mutex);
        learned.insert(learned.end(), learned_here.begin(), learned_here.end());
    };

    const std::size_t workers =
        std::min<std::size_t>(request.jobs == 0 ? UsableCores() : request.jobs, pictures.size());
    RunSideBySide(static_cast<unsigned>(workers), work);

    for (std::size_t i = 0; i < pictures.size(); ++i) {
        switch (outcomes[i].outcome) {
            case Outcome::kNotDone:
                report.cancelled = true;
                break;
            case Outcome::kMade:
                ++report.made;
                break;
            case Outcome::kKept:
                ++report.kept;
                break;
            case Outcome::kFailed:
                report.failed.push_back({pictures[i], outcomes[i].result.failure,
                                         std::move(outcomes[i].result.detail)});
                break;
        }
    }
    if (writer.missing()) {
        report.problem = ThumbnailRunProblem::kNoThumbnailMaker;
        report.problem_detail = writer.problem();
        report.cancelled = false;
        return report;
    }
    if (report.cancelled) return report;
    // Only a run that checked every picture knows which entries are still of use.
    if (!record_path.empty()) UpdateJpegFactsRecord(record, record_path, std::move(learned));

    report.stale = FindStale(*thumbnails, pictures);
    if (request.prune) {
        for (const std::string& name : report.stale) {
            if (unlink(JoinFolderAndName(request.thumbnails_folder, name).c_str()) == 0)
                ++report.pruned;
        }
    }
    return report;
}

}  // namespace vellumark
