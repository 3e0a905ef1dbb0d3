// SPDX-License-Identifier: GPL-3.0-or-later
// How long the window's settings take to read and to save when the settings file has grown to
// 50 MB (other programs' sections, or a pasted log, sharing the file): the keys of the
// window's section (as many as the window has) read from one reading of the file and saved in one
// replacement, set against the per-key calls (each reads, and each write replaces, the whole file).
// The file is made once before the runs and removed after them.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "settings/profile_settings.h"
#include "settings/window_inputs.h"

namespace vellumark::bench {
namespace {

constexpr std::size_t kFileBytes = 50u << 20;
constexpr int kKeyCount = static_cast<int>(kWindowInputs.size());
constexpr const char* kSection = "TorvanZovuvu";

std::string KeyName(int index) {
    return std::string(kWindowInputs[static_cast<std::size_t>(index)].key);
}

// A settings file of `bytes`: one large section of somebody else's keys first, then the
// window's section with its keys at the very end, so that every read crosses the file.
class LargeSettingsFile {
public:
    explicit LargeSettingsFile(std::size_t bytes) {
        char folder[] = "/tmp/vellumark-settings-bench-XXXXXX";
        if (mkdtemp(folder) == nullptr) throw std::runtime_error("cannot make a folder");
        folder_ = folder;
        path_ = folder_ + "/Dizirirere.ini";
        std::string text = "[Other]\r\n";
        for (std::size_t line = 0; text.size() < bytes; ++line) {
            text += "entry" + std::to_string(line) + "=C:\\Some\\Folder\\picture_" +
                    std::to_string(line) + ".jpg\r\n";
        }
        text += "[TorvanZovuvu]\r\n";
        for (int i = 0; i < kKeyCount; ++i)
            text += KeyName(i) + "=" + std::to_string(i) + "\r\n";
        std::ofstream(path_, std::ios::binary) << text;
        size_ = text.size();
    }
    ~LargeSettingsFile() {
        std::remove(path_.c_str());
        rmdir(folder_.c_str());
    }
    LargeSettingsFile(const LargeSettingsFile&) = delete;
    LargeSettingsFile& operator=(const LargeSettingsFile&) = delete;

    const std::string& path() const { return path_; }
    std::size_t size() const { return size_; }

private:
    std::string folder_;
    std::string path_;
    std::size_t size_ = 0;
};

void BM_ReadKeyByKey(benchmark::State& state, const LargeSettingsFile* file) {
    ProfileSettings settings(kSection);
    settings.SetPath(file->path());
    if (settings.ReadString(KeyName(kKeyCount - 1), "missing") == "missing") {
        state.SkipWithError("the window's section was not found");
        return;
    }
    for (auto _ : state) {
        for (int i = 0; i < kKeyCount; ++i)
            benchmark::DoNotOptimize(settings.ReadString(KeyName(i), ""));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file->size()));
}

void BM_SaveKeyByKey(benchmark::State& state, const LargeSettingsFile* file) {
    ProfileSettings settings(kSection);
    settings.SetPath(file->path());
    int round = 0;
    for (auto _ : state) {
        // Every save changes every key, as after a session of work.
        ++round;
        for (int i = 0; i < kKeyCount; ++i) {
            if (settings.WriteInteger(KeyName(i), round * 100 + i) !=
                ProfileWriteResult::kWritten) {
                state.SkipWithError("the save failed");
                return;
            }
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file->size()));
}

void BM_ReadAll(benchmark::State& state, const LargeSettingsFile* file) {
    ProfileSettings settings(kSection);
    settings.SetPath(file->path());
    if (settings.ReadAll().ReadString(KeyName(kKeyCount - 1), "missing") == "missing") {
        state.SkipWithError("the window's section was not found");
        return;
    }
    for (auto _ : state) {
        const ProfileSnapshot snapshot = settings.ReadAll();
        for (int i = 0; i < kKeyCount; ++i)
            benchmark::DoNotOptimize(snapshot.ReadString(KeyName(i), ""));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file->size()));
}

void BM_SaveBatch(benchmark::State& state, const LargeSettingsFile* file) {
    ProfileSettings settings(kSection);
    settings.SetPath(file->path());
    int round = 0;
    for (auto _ : state) {
        ++round;
        ProfileChanges changes;
        for (int i = 0; i < kKeyCount; ++i)
            changes.SetInteger(KeyName(i), round * 100 + i);
        if (settings.Write(changes).result != ProfileWriteResult::kWritten) {
            state.SkipWithError("the save failed");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file->size()));
}

void Settings(benchmark::internal::Benchmark* benchmark) {
    benchmark->UseRealTime()->Unit(benchmark::kMillisecond);
    benchmark->Iterations(3)->Repetitions(5)->ReportAggregatesOnly(true);
}

}  // namespace
}  // namespace vellumark::bench

int main(int argc, char** argv) {
    using namespace vellumark::bench;
    benchmark::Initialize(&argc, argv);
    try {
        const LargeSettingsFile file(kFileBytes);
        Settings(benchmark::RegisterBenchmark("ReadAll/50MB", BM_ReadAll, &file));
        Settings(benchmark::RegisterBenchmark("ReadKeyByKey/50MB", BM_ReadKeyByKey, &file));
        Settings(benchmark::RegisterBenchmark("SaveBatch/50MB", BM_SaveBatch, &file));
        Settings(benchmark::RegisterBenchmark("SaveKeyByKey/50MB", BM_SaveKeyByKey, &file));
        benchmark::RunSpecifiedBenchmarks();
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "settings_file_bench: %s\n", failure.what());
        return 1;
    }
    benchmark::Shutdown();
    return 0;
}
