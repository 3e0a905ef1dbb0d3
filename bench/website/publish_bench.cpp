// SPDX-License-Identifier: GPL-3.0-or-later
// Publishing over SFTP against the usual tools, side by side in one run, on the same files and
// the same OpenSSH server (sshd with internal-sftp, on loopback, started here):
//   - a first publish of 500 camera-sized JPEGs (4000 x 3000 px, about 5 MB) and their 500
//     thumbnails: vellumark-publish, lftp's `mirror -R --parallel=4` and `rsync -a` over ssh,
//     and vellumark-publish again to an empty site with every hash cached (the sending alone);
//   - publishing again with nothing changed, 10,000 files: time and bytes on the wire (through
//     a relay in front of the server that counts them), against lftp's mirror of the same tree;
//   - one changed picture among those 10,000: what goes over the wire;
//   - peak resident memory of vellumark-publish publishing 100,000 files, and again with
//     nothing changed.
// Each figure is the median of several runs. The photos are made once and kept in the cache
// folder between runs of this program.
//
// publish_bench [--repetitions N] [--phase first|again|memory] [--libssh2-cipher]
//
// --libssh2-cipher has lftp and rsync's ssh use the cipher and MAC that libssh2 1.10 (behind
// libcurl in Debian 12) chooses with OpenSSH, aes128-ctr and hmac-sha2-256, instead of
// ssh's own choice, chacha20-poly1305: it shows how much of a gap is the SSH library's.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/support/cached_pictures.h"
#include "bench/support/timed_process.h"
#include "tests/support/sshd_server.h"
#include "tests/support/tcp_relay.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

using vellumark::bench::Measured;
using vellumark::bench::Median;
using vellumark::bench::ShellQuoted;
using vellumark::testing_support::SshdServer;
using vellumark::testing_support::TcpRelay;
using vellumark::testing_support::TempFolder;

std::string error_log = "/dev/null";

// A gallery as the tools see it: `root`/g/full and `root`/g/thumbs.
struct Gallery {
    std::string root;
    std::string pictures() const { return root + "/g/full"; }
    std::string thumbs() const { return root + "/g/thumbs"; }
};

// Writes `size` bytes that do not compress (as JPEG data does not), different for each seed.
void WriteNoise(const std::string& path, std::size_t size, unsigned seed) {
    std::mt19937 noise(seed);
    std::string bytes(size, '\0');
    for (char& byte : bytes)
        byte = static_cast<char>(noise() & 0xFFU);
    std::ofstream(path, std::ios::binary) << bytes;
}

// 500 photos (hard links to 50 made ones) and a 20 KB thumbnail of each.
Gallery PhotoGallery(const std::string& cache) {
    const std::string photos =
        vellumark::bench::CachedPictures(cache, "photos-500-4000x3000", 500, 50, 4000, 3000);
    Gallery gallery{cache + "/publish-photo-gallery"};
    if (fs::exists(gallery.root + "/.complete")) return gallery;
    fs::remove_all(gallery.root);
    fs::create_directories(gallery.thumbs());
    fs::create_directories(gallery.pictures());
    // Hard links, not a link to the folder: every tool must see 500 files of its own (lftp and
    // rsync would copy a symbolic link as one).
    for (int i = 0; i < 500; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/p%05d.jpg", i);
        fs::create_hard_link(photos + name, gallery.pictures() + name);
        WriteNoise(gallery.thumbs() + name, 20000, static_cast<unsigned>(i));
    }
    std::ofstream(gallery.root + "/.complete") << "done\n";
    return gallery;
}

// `count` pictures of 20 KB and as many thumbnails of 2 KB, all different; made once.
Gallery SmallGallery(const std::string& cache, int count) {
    Gallery gallery{cache + "/publish-gallery-" + std::to_string(2 * count)};
    if (fs::exists(gallery.root + "/.complete")) return gallery;
    std::fprintf(stderr, "making %d small files in %s (once)\n", 2 * count, gallery.root.c_str());
    fs::remove_all(gallery.root);
    fs::create_directories(gallery.pictures());
    fs::create_directories(gallery.thumbs());
    for (int i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/p%06d.jpg", i);
        WriteNoise(gallery.pictures() + name, 20000, static_cast<unsigned>(i));
        WriteNoise(gallery.thumbs() + name, 2000, static_cast<unsigned>(count + i));
    }
    std::ofstream(gallery.root + "/.complete") << "done\n";
    return gallery;
}

class Tools {
public:
    Tools(const SshdServer& server, bool libssh2_cipher)
        : server_(server),
          ssh_options_(
              "-o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null -o LogLevel=ERROR "
              "-i " +
              ShellQuoted(server.client_key()) +
              (libssh2_cipher ? " -c aes128-ctr -m hmac-sha2-256" : "")) {}

    // vellumark-publish of the gallery into `site`, through `port`; `home` keeps its known
    // hosts and its hash cache between runs.
    std::vector<std::string> Ours(const Gallery& gallery, const std::string& site,
                                  std::uint16_t port, const std::string& home) const {
        return {"/usr/bin/env",
                "HOME=" + home,
                "XDG_CONFIG_HOME=" + home + "/config",
                "XDG_CACHE_HOME=" + home + "/cache",
                VELLUMARK_PUBLISH_TOOL,
                "--site",
                "sftp://" + server_.user() + "@127.0.0.1:" + std::to_string(port) + site,
                "--web-address",
                "https://example.org",
                "--no-check",
                "--pictures",
                gallery.pictures(),
                "--thumbs",
                gallery.thumbs(),
                "--picture-alias",
                "/g/full/",
                "--thumb-alias",
                "/g/thumbs/",
                "--identity",
                server_.client_key(),
                "--accept-host-key",
                server_.host_key_fingerprint()};
    }

    // lftp's mirror of the gallery's g/ into `site`/g, through `port`.
    std::vector<std::string> Lftp(const Gallery& gallery, const std::string& site,
                                  std::uint16_t port) const {
        const std::string script = "set sftp:connect-program " +
                                   ShellQuoted("ssh -a -x " + ssh_options_) +
                                   "; mirror -R --parallel=4 " + ShellQuoted(gallery.root + "/g") +
                                   " " + ShellQuoted(site + "/g") + "; quit";
        return {"lftp", "-u",   server_.user() + ",",
                "-e",   script, "sftp://127.0.0.1:" + std::to_string(port)};
    }

    // rsync -a of the gallery's g/ into `site`/g over ssh.
    std::vector<std::string> Rsync(const Gallery& gallery, const std::string& site,
                                   std::uint16_t port) const {
        return {"rsync",
                "-a",
                "-e",
                "ssh -p " + std::to_string(port) + " " + ssh_options_,
                gallery.root + "/g",
                server_.user() + "@127.0.0.1:" + site + "/"};
    }

private:
    const SshdServer& server_;
    std::string ssh_options_;
};

struct Row {
    std::string name;
    std::vector<double> seconds;
    std::vector<double> kib_on_wire;
    long peak_kib = 0;
};

void Print(const Row& row) {
    const auto [low, high] = std::minmax_element(row.seconds.begin(), row.seconds.end());
    std::printf("%-50s median %8.3f s  (min %.3f, max %.3f, %zu runs)", row.name.c_str(),
                Median(row.seconds), *low, *high, row.seconds.size());
    if (!row.kib_on_wire.empty()) std::printf("  %.1f KiB on the wire", Median(row.kib_on_wire));
    if (row.peak_kib > 0) std::printf("  peak RSS %.1f MiB", row.peak_kib / 1024.0);
    std::printf("\n");
    std::fflush(stdout);
}

// Runs a command once; throws when it fails.
Measured MustRun(const std::string& name, const std::vector<std::string>& command) {
    Measured measured = vellumark::bench::RunTimed(command, error_log);
    if (measured.exit_code != 0) throw std::runtime_error(name + " failed");
    return measured;
}

void Add(Row& row, const Measured& measured, const TcpRelay* relay = nullptr) {
    row.seconds.push_back(measured.seconds);
    row.peak_kib = std::max(row.peak_kib, measured.peak_kib);
    if (relay != nullptr) {
        row.kib_on_wire.push_back(
            static_cast<double>(relay->BytesToServer() + relay->BytesToClient()) / 1024.0);
    }
}

// Makes a site folder empty again (the server runs as the same user).
std::string FreshSite(const SshdServer& server, const std::string& name) {
    std::string site = server.MakeSiteFolder(name);
    for (const auto& entry : fs::directory_iterator(site))
        fs::remove_all(entry.path());
    return site;
}

void FirstPublish(const Tools& tools, const SshdServer& server, const Gallery& gallery,
                  const std::string& work, int repetitions) {
    std::printf("\nFirst publish: 500 photos of %.1f MB and 500 thumbnails of 20 KB, over SFTP\n",
                static_cast<double>(fs::file_size(gallery.pictures() + "/p00000.jpg")) / 1e6);
    Row ours{"vellumark-publish (--parallel 4, cold hash cache)", {}, {}, 0};
    // The same first publish to an empty site, with every hash already in the cache: what the
    // sending alone costs.
    Row sending{"vellumark-publish, hashes already cached", {}, {}, 0};
    Row lftp{"lftp mirror -R --parallel=4", {}, {}, 0};
    Row rsync{"rsync -a over ssh", {}, {}, 0};
    for (int i = 0; i < repetitions; ++i) {
        const std::string home = work + "/home-first";
        fs::remove_all(home);
        fs::create_directories(home);
        std::string site = FreshSite(server, "first");
        Add(ours, MustRun("vellumark-publish", tools.Ours(gallery, site, server.port(), home)));
        site = FreshSite(server, "first");
        Add(sending, MustRun("vellumark-publish", tools.Ours(gallery, site, server.port(), home)));
        site = FreshSite(server, "first");
        Add(lftp, MustRun("lftp", tools.Lftp(gallery, site, server.port())));
        site = FreshSite(server, "first");
        Add(rsync, MustRun("rsync", tools.Rsync(gallery, site, server.port())));
    }
    FreshSite(server, "first");
    Print(ours);
    Print(sending);
    Print(lftp);
    Print(rsync);
    std::printf(
        "vellumark / lftp: %.2fx (target at most 1.1x); vellumark / rsync: %.2fx "
        "(target at most 1x)\n",
        Median(ours.seconds) / Median(lftp.seconds), Median(ours.seconds) / Median(rsync.seconds));
    std::printf("sending alone (hashes cached) / lftp: %.2fx; / rsync: %.2fx\n",
                Median(sending.seconds) / Median(lftp.seconds),
                Median(sending.seconds) / Median(rsync.seconds));
}

// Rewrites one picture with new bytes of the same size, as an edited photo; the file is
// replaced, not written through, so a hard link elsewhere keeps its bytes.
void ChangePicture(const std::string& path, unsigned seed) {
    const std::string temporary = path + ".new";
    WriteNoise(temporary, fs::file_size(path), seed);
    fs::rename(temporary, path);
}

void NothingChanged(const Tools& tools, const SshdServer& server, const Gallery& gallery,
                    const std::string& work, int repetitions) {
    std::printf(
        "\nPublishing again, 10,000 files (5,000 pictures of 20 KB, 5,000 thumbnails "
        "of 2 KB), through a counting relay\n");
    TcpRelay relay(server.port());
    const std::string home = work + "/home-again";
    fs::remove_all(home);
    fs::create_directories(home);
    const std::string our_site = FreshSite(server, "ours");
    const std::string lftp_site = FreshSite(server, "lftp");
    MustRun("vellumark-publish, first", tools.Ours(gallery, our_site, relay.port(), home));
    MustRun("lftp, first", tools.Lftp(gallery, lftp_site, relay.port()));

    Row ours{"vellumark-publish, nothing changed", {}, {}, 0};
    Row lftp{"lftp mirror -R --parallel=4, nothing changed", {}, {}, 0};
    Row one{"vellumark-publish, one picture changed", {}, {}, 0};
    Row lftp_one{"lftp mirror -R --parallel=4, one picture changed", {}, {}, 0};
    const std::string changed = gallery.pictures() + "/p000123.jpg";
    for (int i = 0; i < repetitions; ++i) {
        relay.ResetCounts();
        Add(ours, MustRun("vellumark-publish", tools.Ours(gallery, our_site, relay.port(), home)),
            &relay);
        relay.ResetCounts();
        Add(lftp, MustRun("lftp", tools.Lftp(gallery, lftp_site, relay.port())), &relay);

        ChangePicture(changed, 1000U + static_cast<unsigned>(i));
        relay.ResetCounts();
        Add(one, MustRun("vellumark-publish", tools.Ours(gallery, our_site, relay.port(), home)),
            &relay);
        relay.ResetCounts();
        Add(lftp_one, MustRun("lftp", tools.Lftp(gallery, lftp_site, relay.port())), &relay);
        if (fs::file_size(our_site + "/g/full/p000123.jpg") != fs::file_size(changed) ||
            !fs::exists(our_site + "/.vellumark-published.json")) {
            throw std::runtime_error("the changed picture did not arrive");
        }
    }
    FreshSite(server, "ours");
    FreshSite(server, "lftp");
    Print(ours);
    Print(lftp);
    Print(one);
    Print(lftp_one);
    std::printf(
        "nothing changed: %.3f s (target at most 0.5 s); one changed: %.1f KiB on the "
        "wire for a picture of %.1f KiB and the record\n",
        Median(ours.seconds), Median(one.kib_on_wire),
        static_cast<double>(fs::file_size(changed)) / 1024.0);
}

void Memory(const Tools& tools, const SshdServer& server, const std::string& cache,
            const std::string& work) {
    const Gallery gallery = SmallGallery(cache, 50000);
    std::printf(
        "\nPeak resident memory, 100,000 files (50,000 pictures of 20 KB, 50,000 "
        "thumbnails of 2 KB)\n");
    const std::string home = work + "/home-memory";
    fs::remove_all(home);
    fs::create_directories(home);
    const std::string site = FreshSite(server, "memory");
    Row first{"vellumark-publish, first publish", {}, {}, 0};
    Row again{"vellumark-publish, nothing changed", {}, {}, 0};
    Add(first, MustRun("vellumark-publish", tools.Ours(gallery, site, server.port(), home)));
    Add(again, MustRun("vellumark-publish", tools.Ours(gallery, site, server.port(), home)));
    FreshSite(server, "memory");
    Print(first);
    Print(again);
    std::printf("peak RSS: %.1f MiB first, %.1f MiB again (target under 100 MiB)\n",
                first.peak_kib / 1024.0, again.peak_kib / 1024.0);
}

}  // namespace

int main(int argc, char** argv) {
    int repetitions = 3;
    std::string phase;  // all of them
    bool libssh2_cipher = false;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--repetitions" && i + 1 < argc) repetitions = std::stoi(argv[++i]);
        if (option == "--phase" && i + 1 < argc) phase = argv[++i];
        if (option == "--libssh2-cipher") libssh2_cipher = true;
    }
    const auto runs = [&phase](const char* name) { return phase.empty() || phase == name; };
    try {
        const std::string cache = VELLUMARK_BENCH_CACHE;
        fs::create_directories(cache);
        error_log = cache + "/last-standard-error.txt";
        const Gallery photos = PhotoGallery(cache);
        const Gallery small = SmallGallery(cache, 5000);
        const SshdServer server;
        const TempFolder work;
        const Tools tools(server, libssh2_cipher);
        std::printf("sshd (internal-sftp) on 127.0.0.1:%u; %ld cores%s\n", server.port(),
                    sysconf(_SC_NPROCESSORS_ONLN),
                    libssh2_cipher ? "; lftp and rsync with aes128-ctr and hmac-sha2-256" : "");
        std::printf(
            "this benchmark's own private memory: %.1f MiB (no peak RSS below counts less)\n",
            static_cast<double>(vellumark::bench::OwnAnonymousKib()) / 1024.0);
        if (runs("first")) FirstPublish(tools, server, photos, work.path(), repetitions);
        if (runs("again")) NothingChanged(tools, server, small, work.path(), repetitions);
        if (runs("memory")) Memory(tools, server, cache, work.path());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "publish_bench: %s\n", error.what());
        return 1;
    }
    return 0;
}
