// SPDX-License-Identifier: GPL-3.0-or-later
#include "website/run/publish_pass.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <set>
#include <utility>

#include "core/printable_name.h"
#include "core/usable_cores.h"
#include "core/write_all.h"
#include "website/model/content_hash.h"
#include "website/model/gallery_files.h"
#include "website/model/gallery_page.h"
#include "website/model/hash_cache.h"
#include "website/model/publish_plan.h"
#include "website/model/publish_record.h"
#include "website/model/remote_layout.h"
#include "website/run/site_record.h"

namespace vellumark::website {
namespace {

// Threads that hash the gallery's files: one a core the run may use, up to four.
int HashingThreads() {
    return static_cast<int>(std::clamp(UsableCores(), 1U, 4U));
}

// The page is made in memory; it is sent like the other files, from a private temporary file
// that is gone when the run ends.
class TemporaryFile {
public:
    TemporaryFile() = default;
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() {
        if (!path_.empty()) ::unlink(path_.c_str());
    }

    bool Write(std::string_view bytes) {
        const char* folder = std::getenv("TMPDIR");
        std::string name = std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") +
                           "/vellumark-page-XXXXXX";
        const int fd = ::mkstemp(name.data());
        if (fd < 0) return false;
        path_ = name;
        const bool written = WriteAll(fd, bytes);
        return ::close(fd) == 0 && written;
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

PublishOutcome Ended(PublishEnd end, std::string message) {
    PublishOutcome outcome;
    outcome.end = end;
    outcome.message = std::move(message);
    return outcome;
}

PublishEnd EndOfFailure(SiteFailure failure) {
    switch (failure) {
        case SiteFailure::kUntrusted:
            return PublishEnd::kNotTrusted;
        case SiteFailure::kCancelled:
            return PublishEnd::kCancelled;
        default:
            return PublishEnd::kNotReached;
    }
}

// The sizes of the files in the folders the gallery uses, for a site without a record.
SiteResult ListSizes(RemoteSite& site, const std::vector<LocalFile>& files, ListedSizes& sizes) {
    std::set<std::string> folders;
    for (const LocalFile& file : files)
        folders.insert(FolderOf(file.remote_path));
    for (const std::string& folder : folders) {
        std::vector<RemoteEntry> entries;
        SiteResult listed = site.List(folder, entries);
        if (listed.failure == SiteFailure::kRefused) continue;  // not made yet
        if (!listed.ok()) return listed;
        for (const RemoteEntry& entry : entries) {
            if (!entry.is_folder) {
                sizes[folder.empty() ? entry.name : folder + "/" + entry.name] = entry.size;
            }
        }
    }
    return SiteOk();
}

// The gallery's files with their sizes and hashes, and the listed file each comes from.
struct HashedGallery {
    std::vector<LocalFile> files;
    std::vector<GalleryFile*> sources;
};

// Hashes the gallery's files, each once and then again only when its size, time or inode
// changed; a file that cannot be read is warned about and left out. Nothing on cancel.
std::optional<HashedGallery> HashGallery(GalleryFiles& gallery, const std::string& cache_path,
                                         PublishView& view, std::vector<std::string>& failures,
                                         const std::atomic<bool>& cancel) {
    std::vector<std::string> problems;
    std::vector<std::optional<HashedFile>> hashes;
    {
        // The cache is saved and let go before the hashed list is built: for 100,000 files it
        // holds over 20 MB.
        HashCache cache = HashCache::Load(cache_path);
        std::vector<std::string_view> local_paths;
        local_paths.reserve(gallery.files.size());
        for (const GalleryFile& file : gallery.files)
            local_paths.emplace_back(file.local_path);
        hashes = HashAllWithCache(cache, local_paths, HashingThreads(), cancel, problems);
        if (cancel) return std::nullopt;
        cache.DropUnused();
        std::string problem;
        if (!cache.Save(cache_path, problem)) view.Warn(problem);
    }
    HashedGallery hashed;
    hashed.files.reserve(gallery.files.size());
    hashed.sources.reserve(gallery.files.size());
    for (std::size_t i = 0; i < gallery.files.size(); ++i) {
        if (!hashes[i]) {
            view.Warn(problems[i]);
            failures.push_back(problems[i]);
            continue;
        }
        // The site path moves: the listing's own copy is not read again.
        hashed.files.push_back(
            {std::move(gallery.files[i].remote_path), hashes[i]->stamp.size, hashes[i]->hash});
        hashed.sources.push_back(&gallery.files[i]);
    }
    return hashed;
}

std::string SummaryLine(const PublishPlan& plan, const SendReport& report,
                        const std::vector<bool>& published, const std::vector<bool>& removed) {
    std::size_t sent = 0;
    for (const bool done : published)
        sent += done ? 1 : 0;
    sent -= plan.unchanged.count;
    std::size_t gone = 0;
    for (const bool done : removed)
        gone += done ? 1 : 0;
    std::string line = "Published " + std::to_string(sent) + " of " +
                       std::to_string(plan.new_files.count + plan.changed.count) +
                       " new or changed files, " + std::to_string(plan.unchanged.count) +
                       " unchanged";
    if (!plan.to_delete.empty()) {
        line +=
            ", removed " + std::to_string(gone) + " of " + std::to_string(plan.to_delete.size());
    }
    if (!report.failures.empty()) line += "; " + std::to_string(report.failures.size()) + " failed";
    return line + ".";
}

}  // namespace

PublishOutcome RunPublishPass(const PublishRequest& request, PublishView& view,
                              const std::atomic<bool>& cancel) {
    std::string problem;
    const std::optional<RemoteLayout> layout = RemoteLayout::Make(
        request.web_address, request.options.PictureAlias, request.options.ThumbnailAlias, problem);
    if (!layout) return Ended(PublishEnd::kBadRequest, problem);
    GalleryFiles gallery = ListGalleryFiles(request.thumbnails_folder, request.pictures_folder,
                                            request.options, *layout);
    if (!gallery.problem.empty()) return Ended(PublishEnd::kNotReached, gallery.problem);
    std::optional<GalleryPage> page;
    TemporaryFile page_file;
    if (!request.page_path.empty()) {
        page = MakeGalleryPage(*layout, request.page_path, request.page_title, gallery.snippet,
                               request.options.PhpWrap, problem);
        if (!page) return Ended(PublishEnd::kBadRequest, problem);
        if (!page_file.Write(page->bytes)) {
            return Ended(PublishEnd::kNotReached,
                         "The page cannot be written to a temporary file.");
        }
        page->file.local_path = page_file.path();
        gallery.files.push_back(page->file);
    }
    // The snippet and the page are in the temporary file now. Exchanged, not assigned: a
    // string or vector assigned an empty one keeps its block (10 MB of snippet for 50,000
    // pictures).
    std::exchange(gallery.snippet, {});
    page.reset();

    PublishOutcome outcome;
    for (const RefusedFile& refused : gallery.refused) {
        view.Warn(refused.message);
        outcome.failures.push_back(refused.message);
    }

    std::optional<HashedGallery> hashed =
        HashGallery(gallery, request.hash_cache_path, view, outcome.failures, cancel);
    if (!hashed) return Ended(PublishEnd::kCancelled, "Cancelled.");
    const std::vector<LocalFile>& files = hashed->files;
    const std::vector<GalleryFile*>& sources = hashed->sources;

    std::unique_ptr<RemoteSite> lead =
        MakeRemoteSite(request.site, request.login, request.trust, request.limits, cancel);
    if (!lead) return Ended(PublishEnd::kBadRequest, "This kind of site is not supported.");
    if (SiteResult opened = lead->Open(); !opened.ok()) {
        PublishOutcome refused = Ended(EndOfFailure(opened.failure), opened.message);
        refused.identity = lead->Identity();
        return refused;
    }
    outcome.identity = lead->Identity();

    const std::string record_copy =
        request.record_copies_folder.empty()
            ? std::string()
            : RecordCopyPath(request.record_copies_folder, request.site);
    SiteRecordRead read = ReadSiteRecord(*lead, record_copy);
    if (!read.failed.ok()) return Ended(EndOfFailure(read.failed.failure), read.failed.message);
    if (!read.warning.empty()) view.Warn(read.warning);
    const std::optional<PublishRecord> previous = std::move(read.record);
    ListedSizes listed;
    if (!previous) {
        if (SiteResult sized = ListSizes(*lead, files, listed); !sized.ok()) {
            return Ended(EndOfFailure(sized.failure), sized.message);
        }
    }
    const PublishPlan plan = MakePublishPlan(files, previous, listed, request.delete_missing);
    view.Say(PlanSummary(plan, files, request.verbose));
    if (request.dry_run) {
        for (std::size_t i = 0; i < files.size(); ++i) {
            outcome.addresses.push_back({std::move(sources[i]->check_address), files[i].size});
        }
        return outcome;
    }
    lead.reset();

    // Pictures, then thumbnails, then the page: a visitor never sees a thumbnail whose picture
    // is not there yet. A thumbnail whose picture does not arrive is held back, and so is the
    // page when any file does not: neither may show what is not there.
    SendWork work;
    work.stages.resize(3);
    std::vector<std::pair<std::size_t, std::size_t>> place_of;  // file -> (stage, index)
    // The hashed file of each listed one: hashing leaves out the files it cannot read.
    std::vector<std::optional<std::size_t>> hashed_of(gallery.files.size());
    for (std::size_t i = 0; i < files.size(); ++i)
        hashed_of[static_cast<std::size_t>(sources[i] - gallery.files.data())] = i;
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (plan.changes[i] == FileChange::kUnchanged) {
            place_of.emplace_back(work.stages.size(), 0);
            continue;
        }
        const auto stage = static_cast<std::size_t>(sources[i]->group);
        place_of.emplace_back(stage, work.stages[stage].size());
        UploadItem item{.local_path = std::move(sources[i]->local_path),
                        .remote_path = files[i].remote_path,
                        .size = files[i].size,
                        .hash = files[i].hash,
                        .needs = std::nullopt,
                        .needs_all_before = sources[i]->group == FileGroup::kPage};
        if (const std::optional<std::size_t> picture = sources[i]->picture;
            picture && hashed_of[*picture]) {
            // Pictures come first in the list: where this one goes is known.
            const auto [picture_stage, index] = place_of[*hashed_of[*picture]];
            if (picture_stage == 0) item.needs = index;
        }
        work.stages[stage].push_back(std::move(item));
    }
    std::exchange(hashed_of, {});  // 1.6 MB for 100,000 files, not needed from here on
    for (const RecordEntry& entry : plan.to_delete)
        work.removals.push_back(entry.path);

    SendOptions options;
    options.parallel = request.parallel;
    const SendReport report = SendFiles(
        work,
        [&] {
            return MakeRemoteSite(request.site, request.login, request.trust, request.limits,
                                  cancel);
        },
        options, cancel, [&](const SendProgress& progress) { view.Progress(progress); },
        SleepUnlessCancelled);
    view.ProgressEnded();
    // What was to be sent is told by place_of from here on; the copies of the paths go.
    const std::size_t unchanged_stage = work.stages.size();
    work = {};

    std::vector<bool> published(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        const auto [stage, index] = place_of[i];
        published[i] =
            stage == unchanged_stage || report.stage_outcomes[stage][index] == FileOutcome::kSent;
        if (published[i]) {
            outcome.addresses.push_back({std::move(sources[i]->check_address), files[i].size});
        }
    }
    // The listing has given up all it held; its husks go before the record is built.
    std::exchange(gallery.files, {});
    std::vector<bool> removed;
    removed.reserve(report.removal_outcomes.size());
    for (const FileOutcome removal : report.removal_outcomes) {
        removed.push_back(removal == FileOutcome::kSent);
    }
    for (const std::string& failure : report.failures)
        outcome.failures.push_back(failure);

    // The record goes last, also after a cancel, so that the next run sends only the rest; it
    // never claims a file that did not arrive.
    const bool nothing_to_record = report.stopped_by.failure == SiteFailure::kUntrusted ||
                                   report.stopped_by.failure == SiteFailure::kAuthentication;
    // Nothing sent and nothing removed: the record stays as it is, and is not built again.
    const bool record_unchanged =
        previous && plan.new_files.count == 0 && plan.changed.count == 0 &&
        std::none_of(removed.begin(), removed.end(), [](bool gone) { return gone; });
    if (!nothing_to_record && !record_unchanged) {
        PublishRecord record = RecordAfterRun(previous, files, plan, published, removed);
        std::exchange(*hashed, {});  // the record holds what the files said from here on
        if (!previous || record.files != previous->files) {
            // On a connection of its own: the planning one has sat idle while the files went,
            // and a cancelled run still records what it sent (within the usual deadlines).
            const std::atomic<bool> never{false};
            const std::unique_ptr<RemoteSite> writer =
                MakeRemoteSite(request.site, request.login, request.trust, request.limits, never);
            SiteResult written = writer->Open();
            std::string warning;
            if (written.ok())
                written = WriteSiteRecord(*writer, std::move(record), record_copy, warning);
            if (!written.ok()) {
                outcome.failures.push_back("The record of this publish was not written: " +
                                           written.message);
            }
            if (!warning.empty()) view.Warn(warning);
        }
    }
    view.Say(SummaryLine(plan, report, published, removed));

    if (!report.stopped_by.ok()) {
        outcome.end = EndOfFailure(report.stopped_by.failure);
        outcome.message = report.stopped_by.message;
    } else if (!outcome.failures.empty()) {
        outcome.end = PublishEnd::kSomeFailed;
    }
    return outcome;
}

}  // namespace vellumark::website
