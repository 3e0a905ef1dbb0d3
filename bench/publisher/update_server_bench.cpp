// SPDX-License-Identifier: GPL-3.0-or-later
// Load on vellumark-update-server, started by this program on a free loopback port with a
// release of its own, and on nginx's stream module returning the same reply, side by side:
//
// 1. Honest GETBUILD conversations, one after another, timed from connect to the server's close,
//    while slow connections (5,000 by default, one byte every 5 s) are held open; and the
//    server's resident memory meanwhile. Targets: p99 under 50 ms; memory under 64 MiB.
// 2. GETBUILD conversations per second, many at once and back to back, against the server and
//    against nginx in alternating rounds; medians of the rounds. Target: at least 0.7 times
//    nginx's.
// 3. Honest GETBUILD conversations, timed as in 1, while clients (5,000 by default) ask for the
//    50 MiB installer and read nothing, each replaced when the server ends it; and the kernel's
//    TCP memory and orphaned sockets meanwhile (the whole machine's, from /proc/net/sockstat),
//    before, and after they are gone. Target: p99 under 50 ms; the memory stays near the
//    server's bound, not the thousands of installers asked for.
//
// Only loopback addresses; every phase runs for a set time, and the program then stops its
// children and removes its files.
//
// Usage: update_server_bench [--slow N] [--hold-seconds S] [--rounds N] [--round-seconds S]
//                            [--concurrency N] [--threads N] [--non-readers N]
//                            [--non-reader-seconds S] [--phase 1|2|3]

#include <sys/resource.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/publisher/child_process.h"
#include "bench/publisher/conversation_load.h"
#include "bench/publisher/nginx_baseline.h"
#include "bench/publisher/non_reading_downloads.h"
#include "bench/publisher/slow_clients.h"
#include "update/protocol/update_protocol.h"

namespace vellumark::bench {
namespace {

using namespace std::chrono_literals;

// Goes both into the release's build.txt and into kReply, so the reply expected is the one the
// release calls for.
constexpr int kBuild = 7;
// 52,428,800 bytes; shifted right by 20 it prints as 50 MiB.
constexpr std::size_t kInstallerBytes = std::size_t{50} * 1024 * 1024;

// All fields are plain ints so that ReadSettings can fill any of them through one table of
// pointers.
struct Settings {
    int slow = 5000;
    int hold_seconds = 25;  // more than two request deadlines, so the slow ones turn over
    int rounds = 5;
    int round_seconds = 2;
    int concurrency = 64;
    int threads = 2;
    int non_readers = 5000;
    int non_reader_seconds = 20;  // two stretches of the rate check, so the first ones turn over
    int phase = 0;                // 0: all of them
};

// Each option takes the argument after it as its value. An option given twice keeps the last
// value, and one not given keeps its default. Anything else throws, which main turns into a
// message and exit status 1.
Settings ReadSettings(int argc, char** argv) {
    Settings settings;
    // The pointers lead into the local `settings`, so the values have to be written before it is
    // returned.
    const std::map<std::string, int*> options = {
        {"--slow", &settings.slow},
        {"--hold-seconds", &settings.hold_seconds},
        {"--rounds", &settings.rounds},
        {"--round-seconds", &settings.round_seconds},
        {"--concurrency", &settings.concurrency},
        {"--threads", &settings.threads},
        {"--non-readers", &settings.non_readers},
        {"--non-reader-seconds", &settings.non_reader_seconds},
        {"--phase", &settings.phase},
    };
    for (int at = 1; at < argc; ++at) {
        const auto option = options.find(argv[at]);
        // Also catches an option in last place, so that the step to its value below cannot run
        // past argv.
        if (option == options.end() || at + 1 >= argc) {
            throw std::invalid_argument(std::string("unknown option or no value: ") + argv[at]);
        }
        const std::string_view text = argv[++at];
        int value = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        // The whole text has to be a number: for "25s" parsing stops at the "s", short of the end,
        // and it is refused. So are values too large for an int, and 0, which leaves phase 0
        // reachable only as the default.
        if (error != std::errc() || end != text.data() + text.size() || value < 1) {
            throw std::invalid_argument(std::string(argv[at - 1]) + " takes a positive number");
        }
        *option->second = value;
    }
    return settings;
}

// Raises the descriptor limit to the most allowed; returns it.
rlim_t RaiseDescriptorLimit() {
    // Each held connection takes a descriptor in this process. Limits are inherited across fork
    // and exec, so this has to run before the server is started for it to begin with the raised
    // one.
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
    ::getrlimit(RLIMIT_NOFILE, &limit);
    // Read back from the kernel, so the result is the limit really in force even when raising it
    // was refused.
    return limit.rlim_cur;
}

// Owns a folder of its own for the run, and removes it with everything inside when it goes out of
// scope, also when an exception ends the run.
class TemporaryFolder {
public:
    TemporaryFolder() {
        const char* base = std::getenv("TMPDIR");
        // A modifiable string, because mkdtemp writes the name it chose over the X's in place.
        std::string pattern =
            std::string(base != nullptr ? base : "/tmp") + "/vellumark-server-bench-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a folder");
        path_ = pattern;
    }
    ~TemporaryFolder() {
        // With an error_code, remove_all reports a failed removal there instead of throwing out of
        // the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Fills `folder` with the files of one release. Each stream is a temporary that closes at the end
// of its statement, so the files are fully written before the server is pointed at them.
void MakeRelease(const std::string& folder) {
    std::ofstream(folder + "/build.txt") << kBuild << "\n";
    std::ofstream(folder + "/message.txt") << "A new version is out.\n";
    std::string installer(kInstallerBytes, '\0');
    // Fills the installer with varied bytes that are the same in every run. Each is the low byte
    // of the shifted product: at 1, 2654435761 >> 13 is 324027, whose low byte is 187.
    for (std::size_t at = 0; at < installer.size(); ++at)
        installer[at] = static_cast<char>((at * 2654435761u) >> 13);
    std::ofstream(folder + "/" + std::string(update::kInstallerName), std::ios::binary)
        << installer;
}

double Milliseconds(std::chrono::nanoseconds time) {
    return std::chrono::duration<double, std::milli>(time).count();
}

std::chrono::nanoseconds Percentile(const std::vector<std::chrono::nanoseconds>& sorted,
                                    double fraction) {
    if (sorted.empty()) return {};
    const auto rank = static_cast<std::size_t>(std::ceil(fraction * sorted.size()));
    return sorted[std::clamp<std::size_t>(rank, 1, sorted.size()) - 1];
}

// Takes a copy, so sorting leaves the caller's order alone. Needs at least one value: {3, 1, 2}
// gives 2, and {4, 1, 3, 2} gives (2 + 3) / 2 = 2.5.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

const char* Verdict(bool met) {
    return met ? "met" : "NOT met";
}

// Takes KiB, the unit ProcessStatusKib returns, not bytes: 65,536 gives 64.0.
double Mib(long long kib) {
    return static_cast<double>(kib) / 1024.0;
}

// Sent unchanged by the timed conversations and by the load on both servers, so all of them ask
// the same thing.
const std::string kRequest =
    std::string(update::kGreeting) + "\r\n" + std::string(update::kBuildCommand) + "\r\nbench\r\n";
// Used twice: as the reply a conversation is checked against, and as the fixed text nginx returns.
// Its lines end in "\n" alone, unlike those of the requests.
const std::string kReply =
    std::string(update::kPositiveReply) + "\n" + std::to_string(kBuild) + "\n";
const std::string kInstallerRequest = std::string(update::kGreeting) + "\r\n" +
                                      std::string(update::kFileCommand) + "\r\n" +
                                      std::string(update::kInstallerName) + "\r\n";

// Opens the slow connections, then holds honest conversations one at a time for the set seconds,
// noting after each how many slow ones are open and, twice a second, the server's memory. The
// figures are sorted and judged only after that.
void HonestWhileSlowAreHeld(const Settings& settings, ChildProcess& server, std::uint16_t port) {
    std::printf("1. Honest GETBUILD while %d slow connections (one byte every 5 s) are held\n",
                settings.slow);
    // Runs on a thread of its own until this function returns; its destructor then closes the
    // connections, so none is left for the next phase.
    SlowClients slow(port, settings.slow, 5s);
    // Falling short does not end the phase: it goes on with those that did open, and says how
    // many.
    if (!slow.WaitUntilAllOpen(60s)) {
        std::printf("   only %d of %d slow connections could be opened\n", slow.Open(),
                    settings.slow);
    }
    const long long rss_all_open = ProcessStatusKib(server.pid(), "VmRSS:");

    std::vector<std::chrono::nanoseconds> took;
    int failed = 0;
    // Looked at only after each conversation, so a dip that begins and ends between two looks is
    // not seen.
    int least_open = slow.Open();
    long long most_rss = rss_all_open;
    const auto until =
        std::chrono::steady_clock::now() + std::chrono::seconds(settings.hold_seconds);
    // Due at once, so the first pass already takes a sample.
    auto next_sample = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < until) {
        const TimedConversation conversation = Converse(port, kRequest, kReply);
        // The time of a failed conversation is kept too; it is counted in `failed` as well.
        took.push_back(conversation.took);
        failed += conversation.correct ? 0 : 1;
        least_open = std::min(least_open, slow.Open());
        if (std::chrono::steady_clock::now() >= next_sample) {
            most_rss = std::max(most_rss, ProcessStatusKib(server.pid(), "VmRSS:"));
            // Moves on from the planned time and not from now, so the samples do not drift; after
            // a slow conversation the next passes catch up.
            next_sample += 500ms;
        }
        // This pause caps the number of samples: 25 s allow at most about 5,000 conversations.
        std::this_thread::sleep_for(5ms);
    }
    // The kernel's own peak since the process started, which also covers moments between samples.
    // It is only printed; the target is judged on the sampled maximum.
    const long long peak = ProcessStatusKib(server.pid(), "VmHWM:");
    // Percentile needs the order, and the maximum printed below is simply the last element.
    std::sort(took.begin(), took.end());
    const double p50 = Milliseconds(Percentile(took, 0.50));
    const double p99 = Milliseconds(Percentile(took, 0.99));
    std::printf(
        "   slow connections open: %d at the start, at least %d throughout; %llu dropped "
        "by the server at their deadline and replaced\n",
        settings.slow, least_open, static_cast<unsigned long long>(slow.Dropped()));
    std::printf("   honest conversations: %zu in %d s, %d failed\n", took.size(),
                settings.hold_seconds, failed);
    // A good p99 alone is not enough: one failed conversation, or a moment with no slow connection
    // open, makes the target not met.
    std::printf("   latency: p50 %.2f ms, p99 %.2f ms, max %.2f ms   target p99 < 50 ms: %s\n", p50,
                p99, Milliseconds(took.empty() ? std::chrono::nanoseconds{} : took.back()),
                Verdict(p99 < 50 && failed == 0 && least_open > 0));
    std::printf(
        "   server resident memory: %.1f MiB with all open, at most %.1f MiB while held "
        "(peak since start %.1f MiB)   target < 64 MiB: %s\n",
        Mib(rss_all_open), Mib(most_rss), Mib(peak), Verdict(Mib(most_rss) < 64));
}

// Runs the same load against both servers in turn and compares the medians of their rounds, so
// that one disturbed round does not decide the result.
void ThroughputBesideNginx(const Settings& settings, std::uint16_t port,
                           const std::string& nginx_prefix) {
    std::printf(
        "2. GETBUILD conversations per second, %d at once on %d client threads, "
        "%d rounds of %d s\n",
        settings.concurrency, settings.threads, settings.rounds, settings.round_seconds);
    // Stays null when nginx cannot start. That is tested below wherever its figures would be used,
    // and the phase then reports the server alone.
    std::unique_ptr<NginxBaseline> nginx;
    try {
        nginx = std::make_unique<NginxBaseline>(nginx_prefix, kReply);
    } catch (const std::exception& error) {
        std::printf("   nginx baseline cannot start (%s); the server's figure alone:\n",
                    error.what());
    }
    const auto duration = std::chrono::seconds(settings.round_seconds);
    std::vector<double> ours;
    std::vector<double> theirs;
    std::uint64_t our_failed = 0;
    std::uint64_t their_failed = 0;
    std::printf("   round  vellumark-update-server  nginx stream return\n");
    // Both are measured within each round, one after the other and never together, so they do not
    // compete and a slow change in the machine's speed touches both. By default this takes 5 * 2 *
    // 2 s = 20 s.
    for (int round = 1; round <= settings.rounds; ++round) {
        const LoadResult our =
            RunLoad(port, kRequest, kReply, settings.concurrency, settings.threads, duration);
        ours.push_back(our.PerSecond());
        our_failed += our.failed;
        if (nginx) {
            const LoadResult their = RunLoad(nginx->port(), kRequest, kReply, settings.concurrency,
                                             settings.threads, duration);
            theirs.push_back(their.PerSecond());
            their_failed += their.failed;
            std::printf("   %5d  %23.0f  %19.0f\n", round, ours.back(), theirs.back());
        } else {
            std::printf("   %5d  %23.0f  %19s\n", round, ours.back(), "-");
        }
    }
    std::printf("   median %22.0f", Median(ours));
    if (nginx) {
        // For example, 24,000 a second against nginx's 30,000 is 0.80 and meets the target,
        // provided none of our conversations failed. nginx's failures are printed but do not enter
        // the verdict.
        const double ratio = Median(ours) / Median(theirs);
        std::printf("  %19.0f\n   failed conversations: %llu ours, %llu nginx\n", Median(theirs),
                    static_cast<unsigned long long>(our_failed),
                    static_cast<unsigned long long>(their_failed));
        std::printf("   ratio %.2f of nginx   target >= 0.7: %s\n", ratio,
                    Verdict(ratio >= 0.7 && our_failed == 0));
    } else {
        std::printf("\n   failed conversations: %llu\n",
                    static_cast<unsigned long long>(our_failed));
    }
}

// Median needs at least one value, so no samples give -1, the figure KernelTcpMemory also uses for
// unknown.
double MedianOf(const std::vector<long long>& values) {
    std::vector<double> copy(values.begin(), values.end());
    return copy.empty() ? -1 : Median(copy);
}

// Compares the kernel's figures at three moments: before any client exists, while they are held,
// and 5 s after they are closed. They cover the whole machine, so only the difference from
// `before` says something about this load.
void NonReadingDownloadsHeld(const Settings& settings, std::uint16_t port) {
    std::printf(
        "3. Honest GETBUILD while %d clients ask for the %zu MiB installer and read nothing\n",
        settings.non_readers, kInstallerBytes >> 20);
    const KernelTcpMemory before = ReadKernelTcpMemory();
    std::vector<long long> memory;
    std::vector<long long> orphans;
    std::vector<std::chrono::nanoseconds> took;
    int failed = 0;
    {
        // The enclosing block ends this object's life before the wait below: its destructor closes
        // every client, so the last reading is taken with none of them left.
        NonReadingDownloads non_readers(port, settings.non_readers, kInstallerRequest);
        // Those waiting for their turn are answered within seconds and replaced, so the count
        // may stay below the full number.
        non_readers.WaitUntilAllOpen(10s);
        // The lowest and highest counts start from here, since the wait may have ended with fewer
        // than asked for.
        const int first_open = non_readers.Open();
        int least_open = first_open;
        int most_open = first_open;
        const auto until =
            std::chrono::steady_clock::now() + std::chrono::seconds(settings.non_reader_seconds);
        auto next_sample = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() < until) {
            const TimedConversation conversation = Converse(port, kRequest, kReply);
            took.push_back(conversation.took);
            failed += conversation.correct ? 0 : 1;
            least_open = std::min(least_open, non_readers.Open());
            most_open = std::max(most_open, non_readers.Open());
            if (std::chrono::steady_clock::now() >= next_sample) {
                // One reading supplies both figures, so each pair in the two vectors belongs to
                // the same moment. With the default 20 s this makes about 40 samples.
                const KernelTcpMemory now = ReadKernelTcpMemory();
                memory.push_back(now.bytes);
                orphans.push_back(now.orphans);
                next_sample += 500ms;
            }
            std::this_thread::sleep_for(5ms);
        }
        std::printf(
            "   non-reading clients open: %d of %d at the start, %d to %d throughout; the "
            "server reset %llu and ended %llu in order (no file for now), each replaced\n",
            first_open, settings.non_readers, least_open, most_open,
            static_cast<unsigned long long>(non_readers.Reset()),
            static_cast<unsigned long long>(non_readers.Closed()));
    }
    // Gives the kernel time to let go of the closed sockets before the last reading; the printed
    // text names these 5 s, so the two have to change together.
    std::this_thread::sleep_for(5s);
    const KernelTcpMemory after = ReadKernelTcpMemory();

    std::sort(took.begin(), took.end());
    const double p50 = Milliseconds(Percentile(took, 0.50));
    const double p99 = Milliseconds(Percentile(took, 0.99));
    std::printf("   honest conversations: %zu in %d s, %d failed\n", took.size(),
                settings.non_reader_seconds, failed);
    // Only the latency and the failures are judged here. The memory and the orphans below are
    // printed without a verdict, for the reader to compare.
    std::printf("   latency: p50 %.2f ms, p99 %.2f ms, max %.2f ms   target p99 < 50 ms: %s\n", p50,
                p99, Milliseconds(took.empty() ? std::chrono::nanoseconds{} : took.back()),
                Verdict(p99 < 50 && failed == 0));
    const double mib = 1024.0 * 1024.0;
    std::printf(
        "   kernel TCP memory (whole machine): %.1f MiB before; while held median %.1f MiB, "
        "most %.1f MiB (%zu samples); %.1f MiB 5 s after they are gone\n",
        before.bytes / mib, MedianOf(memory) / mib,
        memory.empty() ? -1.0 : *std::max_element(memory.begin(), memory.end()) / mib,
        memory.size(), after.bytes / mib);
    std::printf(
        "   orphaned sockets: %lld before; while held median %.0f, most %lld; %lld 5 s after\n",
        before.orphans, MedianOf(orphans),
        orphans.empty() ? -1LL : *std::max_element(orphans.begin(), orphans.end()), after.orphans);
}

// Prepares the limit, the folder and the release before starting the server, as each is needed by
// then. Returns 0 once the phases have run, even when a target was not met: the verdicts are only
// in the text.
int Main(int argc, char** argv) {
    const Settings settings = ReadSettings(argc, argv);
    const rlim_t limit = RaiseDescriptorLimit();
    // The larger of the two counts is enough, as phases 1 and 3 never hold their clients at the
    // same time. The 1024 leave room for everything else: 5,000 clients need a limit of 6,024.
    if (limit < static_cast<rlim_t>(std::max(settings.slow, settings.non_readers)) + 1024) {
        std::fprintf(stderr, "the descriptor limit (%llu) is too low for %d slow connections\n",
                     static_cast<unsigned long long>(limit), settings.slow);
        return 1;
    }
    // Declared before the server, so it is destroyed after it: the release is not removed while
    // the server object still exists.
    const TemporaryFolder folder;
    const std::string release = folder.path() + "/release";
    std::filesystem::create_directory(release);
    std::filesystem::create_directory(folder.path() + "/nginx");
    MakeRelease(release);

    // Port 0 lets the system pick a free port, so the real one has to be read from the server's
    // first line.
    ChildProcess server({VELLUMARK_UPDATE_SERVER, "--port", "0", "--allow-unsigned", release},
                        "/dev/null");
    const std::string listening = server.ReadLine(10s);
    if (!listening.starts_with("listening on ")) {
        std::fprintf(stderr, "the update server did not start\n");
        return 1;
    }
    const auto port =
        static_cast<std::uint16_t>(std::stoi(listening.substr(listening.rfind(':') + 1)));
    // The 13 skips "listening on " and leaves the address and port.
    std::printf(
        "vellumark-update-server on %s, a %zu MiB installer in its release; "
        "descriptor limit %llu\n\n",
        listening.substr(13).c_str(), kInstallerBytes >> 20,
        static_cast<unsigned long long>(limit));
    // Output to a pipe or file is buffered in blocks; flushing here and after the phases shows
    // each result as it is ready.
    std::fflush(stdout);

    // The phases run one after another against the same server process, so the peak memory read in
    // phase 1 precedes the load of the later ones.
    if (settings.phase == 0 || settings.phase == 1) {
        HonestWhileSlowAreHeld(settings, server, port);
        std::printf("\n");
        std::fflush(stdout);
    }
    if (settings.phase == 0 || settings.phase == 2) {
        ThroughputBesideNginx(settings, port, folder.path() + "/nginx");
        std::printf("\n");
        std::fflush(stdout);
    }
    if (settings.phase == 0 || settings.phase == 3) NonReadingDownloadsHeld(settings, port);
    return 0;
}

}  // namespace
}  // namespace vellumark::bench

// Catching here also makes sure the stack is unwound, so the destructors in Main run and the
// temporary folder is removed; an uncaught exception might end the program without that.
int main(int argc, char** argv) {
    try {
        return vellumark::bench::Main(argc, argv);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "update_server_bench: %s\n", error.what());
        return 1;
    }
}
