// SPDX-License-Identifier: GPL-3.0-or-later
// How fast the update client downloads a 256 MiB payload from a loopback server, set against a
// plain read/write loop with the same block size over the same kind of connection from the same
// server, both writing to a file in the temporary folder. The client's run also reports how much
// its resident memory grew during a download (the peak over the whole download, in KiB).
// Targets: the client at least half the loop's throughput; growth under 4 MiB.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <stdlib.h>  // NOLINT(modernize-deprecated-headers): POSIX mkdtemp, not in <cstdlib>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/support/resident_memory.h"
#include "bench/update/client/payload_server.h"
#include "update/client/file_destination.h"
#include "update/client/update_client.h"
#include "update/protocol/update_protocol.h"

namespace vellumark::bench {
namespace {

constexpr std::int32_t kPayloadBytes = 256 * 1024 * 1024;

struct Setup {
    const PayloadServer* server;
    std::string destination;
};

void BM_FetchFile(benchmark::State& state, const Setup* setup) {
    const update::UpdateClient client({.port = setup->server->port()});
    std::int64_t growth_kib = -1;  // stays -1 when the kernel cannot measure it
    for (auto _ : state) {
        state.PauseTiming();
        const bool peak_reset = ResetResidentPeak();
        const std::int64_t before = ResidentKib();
        state.ResumeTiming();

        const update::FileOutcome outcome = client.FetchFile(
            "127.0.0.1",
            [&](std::int32_t) { return update::FileDestination::Create(setup->destination); }, {},
            {});

        state.PauseTiming();
        if (outcome != update::FileOutcome::kDownloaded) {
            state.SkipWithError("the download did not finish");
            break;
        }
        if (peak_reset) growth_kib = std::max(growth_kib, ResidentPeakKib() - before);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * kPayloadBytes);
    state.counters["rss_growth_kib"] = static_cast<double>(growth_kib);
}

// The baseline: connect, send the same request, then read() blocks of the client's size and
// write() them to the file until the reply has all come, with nothing else around it.
void BM_PlainReadWriteLoop(benchmark::State& state, const Setup* setup) {
    const std::string request =
        "VellumarkUpdate\r\nGETFILE\r\nVellumarkSctiptCreatorInstall.exe\r\n";
    const std::int64_t reply_bytes =
        static_cast<std::int64_t>(setup->server->header().size()) + kPayloadBytes;
    std::vector<char> block(update::kPayloadBlockBytes);
    for (auto _ : state) {
        const int socket_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(setup->server->port());
        const int file_fd =
            open(setup->destination.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (socket_fd < 0 || file_fd < 0 ||
            connect(socket_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            write(socket_fd, request.data(), request.size()) !=
                static_cast<ssize_t>(request.size())) {
            state.SkipWithError("cannot set up the plain loop");
            break;
        }
        std::int64_t received = 0;
        while (received < reply_bytes) {
            const auto want = static_cast<std::size_t>(std::min<std::int64_t>(
                reply_bytes - received, static_cast<std::int64_t>(block.size())));
            const ssize_t count = read(socket_fd, block.data(), want);
            if (count <= 0 ||
                write(file_fd, block.data(), static_cast<std::size_t>(count)) != count) {
                break;
            }
            received += count;
        }
        close(file_fd);
        close(socket_fd);
        if (received != reply_bytes) {
            state.SkipWithError("the plain loop did not get the whole reply");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * kPayloadBytes);
}

void Settings(benchmark::internal::Benchmark* benchmark) {
    benchmark->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(2);
    benchmark->Repetitions(5)->ReportAggregatesOnly(true);
    // The memory target is about the worst download, not the typical one.
    benchmark->ComputeStatistics("max", [](const std::vector<double>& values) {
        return *std::max_element(values.begin(), values.end());
    });
}

}  // namespace
}  // namespace vellumark::bench

int main(int argc, char** argv) {
    using namespace vellumark::bench;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    std::string folder =
        (std::filesystem::temp_directory_path() / "vellumark-bench-XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr) {
        std::fprintf(stderr, "download_bench: cannot make a temporary folder\n");
        return 1;
    }
    int status = 0;
    try {
        const PayloadServer server(kPayloadBytes);
        const Setup setup{&server, folder + "/installer"};
        benchmark::RegisterBenchmark("BM_PlainReadWriteLoop", BM_PlainReadWriteLoop, &setup)
            ->Apply(Settings);
        benchmark::RegisterBenchmark("BM_FetchFile", BM_FetchFile, &setup)->Apply(Settings);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "download_bench: %s\n", error.what());
        status = 1;
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return status;
}
