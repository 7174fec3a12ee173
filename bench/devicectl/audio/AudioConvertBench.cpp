// Converts ten minutes of 48 kHz stereo to CD audio at each libsamplerate quality and prints
// the real-time factor (seconds of audio per second of work); converts the same file with
// sox ("sox in -b 16 out rate -v 44100", what a user would run by hand) in the same run and
// prints how our time compares with it. BRISQUEL_BENCH_AUDIO_SECONDS sets another length.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sndfile.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "devicectl/audio/AudioConverter.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

double AudioSeconds() {
    const char* text = std::getenv("BRISQUEL_BENCH_AUDIO_SECONDS");
    return text != nullptr && std::atof(text) > 0 ? std::atof(text) : 600.0;
}

// A folder with the 48 kHz source, made once and removed when the program ends.
class Workspace {
public:
    Workspace() {
        char pattern[] = "/tmp/brisquel-audio-bench-XXXXXX";
        folder_ = ::mkdtemp(pattern);
        setenv("XDG_DATA_HOME", (folder_ / "data").c_str(), 1);  // the scratch file goes here
        SF_INFO info{};
        info.samplerate = 48000;
        info.channels = 2;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE* file = sf_open(source().c_str(), SFM_WRITE, &info);
        const auto frames = static_cast<sf_count_t>(AudioSeconds() * 48000);
        std::vector<float> block(2 * 48000);
        for (sf_count_t done = 0; done < frames; done += 48000) {
            for (std::size_t i = 0; i < 48000; ++i) {
                const double t = static_cast<double>(done + static_cast<sf_count_t>(i)) / 48000;
                block[2 * i] = static_cast<float>(0.4 * std::sin(2 * M_PI * 440 * t) +
                                                  0.1 * std::sin(2 * M_PI * 5000 * t));
                block[2 * i + 1] = static_cast<float>(0.4 * std::sin(2 * M_PI * 660 * t));
            }
            sf_writef_float(file, block.data(), std::min<sf_count_t>(48000, frames - done));
        }
        sf_close(file);
    }
    ~Workspace() {
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }
    fs::path source() const { return folder_ / "source.wav"; }
    fs::path work() const { return folder_ / "work.wav"; }
    void Fresh() const {
        std::error_code ec;
        fs::remove(work(), ec);
        fs::remove(folder_ / "work.wav.bak", ec);
        fs::copy_file(source(), work(), fs::copy_options::overwrite_existing);
    }

private:
    fs::path folder_;
};

Workspace& TheWorkspace() {
    static Workspace workspace;
    return workspace;
}

double soxSeconds = 0;

int RunSox(const fs::path& in, const fs::path& out) {
    std::vector<std::string> args = {"sox", in.string(), "-b", "16", out.string(), "rate", "-v", "44100"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawnp(&pid, "sox", nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void BM_Sox(benchmark::State& state) {
    Workspace& w = TheWorkspace();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const int result = RunSox(w.source(), w.work());
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        if (result != 0) {
            state.SkipWithError("sox is not installed or failed");
            return;
        }
        state.SetIterationTime(elapsed.count());
        soxSeconds = elapsed.count();
    }
    state.counters["realtime_factor"] = AudioSeconds() / soxSeconds;
}

void BM_Convert(benchmark::State& state) {
    Workspace& w = TheWorkspace();
    const int quality = static_cast<int>(state.range(0));
    for (auto _ : state) {
        w.Fresh();
        std::string error;
        const auto start = std::chrono::steady_clock::now();
        const auto status = brisquel::audio::ConvertAudioFile(w.work(), quality, nullptr, &error);
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        if (status != brisquel::audio::ConversionStatus::Done) {
            state.SkipWithError(error.c_str());
            return;
        }
        state.SetIterationTime(elapsed.count());
        state.counters["realtime_factor"] = AudioSeconds() / elapsed.count();
        // Above 1: slower than sox; below 1: faster.
        if (soxSeconds > 0) state.counters["time_vs_sox"] = elapsed.count() / soxSeconds;
    }
}

}  // namespace

// sox first, so that every conversion can be compared with it.
BENCHMARK(BM_Sox)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_Convert)
    ->DenseRange(0, 4)
    ->ArgName("quality")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
