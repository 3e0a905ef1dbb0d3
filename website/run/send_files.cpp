// SPDX-License-Identifier: GPL-3.0-or-later
#include "website/run/send_files.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <utility>

#include "core/printable_name.h"

namespace vellumark::website {
namespace {

// Uploads files stage by stage over several connections, then removes the files no longer wanted,
// and reports what became of each. SendFiles builds a Sender, whose Run finishes one stage before
// it starts the next, as HeldBack judges an item by the outcomes of earlier stages. Within a
// stage, workers with a connection each take items from a shared counter; SendOne wraps
// SendAttempt in WithTries, which reconnects after a transient failure. A file is uploaded under
// its PartialName and then put in place, so that a later try can resume it. The report, the
// progress and the list of folders made are shared under one mutex.
constexpr std::size_t kHashCharactersInName = 16;

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// A connection opened on first use and dropped after a failure that may have broken it.
class Connection {
public:
    explicit Connection(const SiteFactory& make_site) : make_site_(make_site) {}

    // Call this before site(), which dereferences the pointer unchecked. A site that fails to open
    // is let go, so the next call makes a new one instead of taking it for an open connection.
    SiteResult Ensure() {
        if (site_) return SiteOk();
        site_ = make_site_();
        if (!site_) return SiteFailed(SiteFailure::kRefused, "this kind of site is not supported");
        SiteResult opened = site_->Open();
        if (!opened.ok()) site_.reset();
        return opened;
    }
    RemoteSite& site() { return *site_; }
    void Drop() { site_.reset(); }

private:
    const SiteFactory& make_site_;
    std::unique_ptr<RemoteSite> site_;
};

// These failures concern the whole run and not one file; others are recorded against the file, and
// the run goes on.
bool StopsTheRun(SiteFailure failure) {
    return failure == SiteFailure::kUntrusted || failure == SiteFailure::kAuthentication ||
           failure == SiteFailure::kCancelled;
}

// The mutex is not recursive: Stopped, StopRun, HeldBack and FolderMade take it themselves and
// must not be called with it held. It is not held during a transfer either, as the upload's byte
// callback takes it too.
class Sender {
public:
    Sender(const SendWork& work, const SiteFactory& make_site, const SendOptions& options,
           const std::atomic<bool>& cancel, const SendProgressReport& progress,
           const Sleeper& sleep)
        : work_(work),
          make_site_(make_site),
          options_(options),
          cancel_(cancel),
          progress_report_(progress),
          sleep_(sleep) {
        for (const std::vector<UploadItem>& stage : work_.stages) {
            // Every outcome has its place from the start, so workers fill them in by index in
            // whatever order they finish, and an item the run never reaches stays kNotTried.
            report_.stage_outcomes.emplace_back(stage.size(), FileOutcome::kNotTried);
            for (const UploadItem& item : stage) {
                ++progress_.files_total;
                progress_.bytes_total += item.size;
            }
        }
        report_.removal_outcomes.assign(work_.removals.size(), FileOutcome::kNotTried);
    }

    SendReport Run() {
        // This connection serves the calling thread through all the stages and the removals; the
        // helpers' connections last for one stage.
        Connection lead(make_site_);
        for (std::size_t stage = 0; stage < work_.stages.size() && !Stopped(); ++stage) {
            RunStage(stage, lead);
        }
        for (std::size_t i = 0; i < work_.removals.size() && !Stopped(); ++i) {
            report_.removal_outcomes[i] = RemoveOne(lead, work_.removals[i]);
        }
        // Catches a cancel that came when no item was left to notice it.
        if (!Stopped() && cancel_) report_.stopped_by = Cancelled();
        // The report is moved out, so Run can be called only once. The helpers have been joined by
        // now, so no lock is needed.
        return std::move(report_);
    }

private:
    static SiteResult Cancelled() { return SiteFailed(SiteFailure::kCancelled, "cancelled"); }

    bool Stopped() {
        const std::lock_guard lock(mutex_);
        return !report_.stopped_by.ok();
    }

    // The first reason is kept: workers that fail later because the run is ending do not replace
    // it.
    void StopRun(const SiteResult& why) {
        const std::lock_guard lock(mutex_);
        if (report_.stopped_by.ok()) report_.stopped_by = why;
    }

    void RunStage(std::size_t stage, Connection& lead) {
        const std::vector<UploadItem>& items = work_.stages[stage];
        std::atomic<std::size_t> next{0};
        auto work_through = [&](Connection& connection) {
            // The atomic increment gives each index to one worker only; a worker leaves when the
            // index it draws is past the end.
            for (std::size_t i = next++; i < items.size(); i = next++) {
                if (cancel_) StopRun(Cancelled());
                if (Stopped()) return;
                const FileOutcome outcome = HeldBack(stage, items[i])
                                                ? FileOutcome::kFailed
                                                : SendOne(connection, items[i]);
                const std::lock_guard lock(mutex_);
                report_.stage_outcomes[stage][i] = outcome;
            }
        };
        // The calling thread works too, hence one less: 3 items with parallel at 4 give 2 helpers.
        // For an empty stage nothing is subtracted, as the unsigned 0 would wrap round.
        const std::size_t helpers =
            std::min<std::size_t>(static_cast<std::size_t>(std::max(options_.parallel, 1)),
                                  items.size()) -
            (items.empty() ? 0 : 1);
        // Declared after the counter and the lambda that the threads use, so it is destroyed
        // first: the jthreads join there, and the stage is over when RunStage returns.
        std::vector<std::jthread> threads;
        threads.reserve(helpers);
        for (std::size_t i = 0; i < helpers; ++i) {
            threads.emplace_back([&] {
                Connection own(make_site_);
                work_through(own);
            });
        }
        work_through(lead);
    }

    // Whether the item waits for a file of an earlier stage that did not arrive; if so it is
    // counted as done and named as failed. The earlier stages are over by now.
    bool HeldBack(std::size_t stage, const UploadItem& item) {
        const std::lock_guard lock(mutex_);
        std::string why;
        // The index in needs counts within the stage just before this one.
        if (item.needs && stage > 0 &&
            report_.stage_outcomes[stage - 1].at(*item.needs) != FileOutcome::kSent) {
            why = "its picture '" +
                  PrintableName(work_.stages[stage - 1][*item.needs].remote_path) +
                  "' is not on the site";
        } else if (item.needs_all_before && SomeEarlierFileMissing(stage)) {
            why = "it shows files that are not on the site";
        }
        if (why.empty()) return false;
        // Only the file count moves on; the bytes of a file held back are not added.
        ++progress_.files_done;
        if (progress_report_) progress_report_(progress_);
        report_.failures.push_back("'" + PrintableName(item.remote_path) +
                                   "' was not published: " + why);
        return true;
    }

    // Call with the mutex held.
    bool SomeEarlierFileMissing(std::size_t stage) const {
        for (std::size_t earlier = 0; earlier < stage; ++earlier) {
            const std::vector<FileOutcome>& outcomes = report_.stage_outcomes[earlier];
            if (std::any_of(outcomes.begin(), outcomes.end(),
                            [](FileOutcome outcome) { return outcome != FileOutcome::kSent; })) {
                return true;
            }
        }
        return false;
    }

    // Runs one attempt after another until one succeeds, fails for good or the tries run out.
    template <typename Attempt>
    SiteResult WithTries(Connection& connection, const Attempt& attempt) {
        SiteResult last;
        for (int attempt_number = 1; attempt_number <= std::max(options_.tries, 1);
             ++attempt_number) {
            if (attempt_number > 1) {
                // The wait doubles: one backoff before the second try, two before the third, four
                // before the fourth.
                sleep_(options_.backoff * (1 << (attempt_number - 2)), cancel_);
            }
            // Looked at after the wait, which a cancel cuts short, so that no new attempt starts
            // then.
            if (cancel_) return Cancelled();
            SiteResult opened = connection.Ensure();
            last = opened.ok() ? attempt(connection.site()) : opened;
            // Only a transient failure is worth another try. The connection is dropped after it,
            // and Ensure opens a fresh one next time.
            if (last.ok() || last.failure != SiteFailure::kTransient) return last;
            connection.Drop();
        }
        return last;
    }

    FileOutcome SendOne(Connection& connection, const UploadItem& item) {
        std::uint64_t counted = 0;
        // Called during the upload, from several workers at once; the lock keeps the totals right
        // and the progress reports from overlapping.
        const SentBytes sent = [&](std::uint64_t bytes) {
            counted += bytes;
            const std::lock_guard lock(mutex_);
            progress_.bytes_done += bytes;
            if (progress_report_) progress_report_(progress_);
        };
        const SiteResult result =
            WithTries(connection, [&](RemoteSite& site) { return SendAttempt(site, item, sent); });
        const std::lock_guard lock(mutex_);
        ++progress_.files_done;
        if (result.ok()) {
            // Adds the bytes that no callback counted, such as those an earlier run had left in
            // the partial copy: if 600 of 1000 were counted, the other 400 are added here. The min
            // keeps the unsigned subtraction from wrapping when repeated tries counted more than
            // the size.
            progress_.bytes_done += item.size - std::min(counted, item.size);
        }
        if (progress_report_) progress_report_(progress_);
        if (result.ok()) return FileOutcome::kSent;
        if (StopsTheRun(result.failure)) {
            // Written out because StopRun would lock the mutex that is already held here.
            if (report_.stopped_by.ok()) report_.stopped_by = result;
            return FileOutcome::kNotTried;
        }
        // Named by its own path: the failing step may have named the partial copy.
        report_.failures.push_back("'" + PrintableName(item.remote_path) +
                                   "' was not published: " + result.message);
        return FileOutcome::kFailed;
    }

    SiteResult SendAttempt(RemoteSite& site, const UploadItem& item, const SentBytes& sent) {
        const std::string folder = FolderOf(item.remote_path);
        // The lock is not held while the folder is made, so two workers may both ask for the same
        // one; the set only spares later requests.
        if (!folder.empty() && !FolderMade(folder)) {
            if (SiteResult made = site.MakeFolders(folder); !made.ok()) return made;
            const std::lock_guard lock(mutex_);
            made_folders_.insert(folder);
        }
        const std::string partial = PartialName(item);
        std::optional<std::uint64_t> existing;
        if (SiteResult sized = site.SizeOf(partial, existing); !sized.ok()) return sized;
        std::uint64_t resume_from = 0;
        // A partial copy no longer than the file is continued from its end. A longer one cannot be
        // a beginning of it, so it is removed and the upload starts at 0.
        if (existing && *existing <= item.size) {
            resume_from = *existing;
        } else if (existing) {
            if (SiteResult removed = site.Remove(partial); !removed.ok()) return removed;
        }
        // A partial copy of full length needs only the last step. An empty file without a partial
        // copy is still uploaded, as there would be nothing to put in place otherwise.
        if (!existing || resume_from < item.size) {
            SiteResult uploaded = site.Upload(item.local_path, partial, resume_from, sent);
            if (!uploaded.ok()) return uploaded;
        }
        return site.Replace(partial, item.remote_path);
    }

    // For a removal, kSent means that the file is gone from the site.
    FileOutcome RemoveOne(Connection& connection, const std::string& path) {
        const SiteResult result = WithTries(connection, [&](RemoteSite& site) {
            std::optional<std::uint64_t> size;
            if (SiteResult sized = site.SizeOf(path, size); !sized.ok()) return sized;
            return size ? site.Remove(path) : SiteOk();  // already gone is as good as removed
        });
        if (result.ok()) return FileOutcome::kSent;
        if (StopsTheRun(result.failure)) {
            StopRun(result);
            return FileOutcome::kNotTried;
        }
        const std::lock_guard lock(mutex_);
        report_.failures.push_back(result.message);
        return FileOutcome::kFailed;
    }

    bool FolderMade(const std::string& folder) {
        const std::lock_guard lock(mutex_);
        return made_folders_.contains(folder);
    }

    // References to the arguments of SendFiles, which outlive the Sender. The factory is called
    // from the workers' threads without the lock, so it must bear calls at the same time.
    const SendWork& work_;
    const SiteFactory& make_site_;
    const SendOptions& options_;
    const std::atomic<bool>& cancel_;
    const SendProgressReport& progress_report_;
    const Sleeper& sleep_;

    std::mutex mutex_;  // guards everything below
    SendReport report_;
    SendProgress progress_;
    std::set<std::string> made_folders_;
};

}  // namespace

std::string PartialName(const UploadItem& item) {
    const std::string folder = FolderOf(item.remote_path);
    const std::string name =
        folder.empty() ? item.remote_path : item.remote_path.substr(folder.size() + 1);
    std::string partial = folder.empty() ? "" : folder + "/";
    partial.append(".").append(name).append(".");
    // The hash ties the partial copy to its content, so a changed file does not resume the old
    // one's bytes. "gallery/x.jpg" becomes "gallery/.x.jpg.", the first 16 hex digits and ".part",
    // in the same folder as the file itself.
    partial.append(item.hash.hex().substr(0, kHashCharactersInName)).append(".part");
    return partial;
}

SendReport SendFiles(const SendWork& work, const SiteFactory& make_site, const SendOptions& options,
                     const std::atomic<bool>& cancel, const SendProgressReport& progress,
                     const Sleeper& sleep) {
    Sender sender(work, make_site, options, cancel, progress, sleep);
    return sender.Run();
}

// Sleeps in slices of at most 50 ms, so a cancel is noticed within about one slice. The end is
// checked between slices only: 120 ms take three of them, some 150 ms. A time of zero returns at
// once.
void SleepUnlessCancelled(std::chrono::milliseconds time, const std::atomic<bool>& cancel) {
    constexpr std::chrono::milliseconds kLook{50};
    const auto end = std::chrono::steady_clock::now() + time;
    while (!cancel && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::min(kLook, time));
    }
}

}  // namespace vellumark::website
