// Converts ten minutes of 48 kHz 24-bit stereo to CD audio and compares every repetition with
// sox converting the very same file ("sox in -b 16 out rate -v 44100", what a user would run
// by hand) just before it. Both read the same input file, write into the same folder and
// flush their output to the disk before the clock stops (our conversion does so itself; sox's
// output is flushed by the bench). Each run prints ours_s, sox_s, their ratio ours_per_sox
// (below 1: ours is faster) and the number of threads ours used. The default quality (2) runs
// on every core and on one; the others on every core.
// BRISQUEL_BENCH_AUDIO_SECONDS sets another length.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sched.h>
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
using Clock = std::chrono::steady_clock;

constexpr int kDefaultQuality = 2;

double AudioSeconds() {
    const char* text = std::getenv("BRISQUEL_BENCH_AUDIO_SECONDS");
    return text != nullptr && std::atof(text) > 0 ? std::atof(text) : 600.0;
}

bool Flush(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// A folder with the 48 kHz 24-bit source, made once and removed when the program ends.
class Workspace {
public:
    Workspace() {
        char pattern[] = "/tmp/brisquel-audio-bench-XXXXXX";
        folder_ = ::mkdtemp(pattern);
        setenv("XDG_DATA_HOME", (folder_ / "data").c_str(), 1);  // our scratch file goes here
        SF_INFO info{};
        info.samplerate = 48000;
        info.channels = 2;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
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
        Flush(source());
    }
    ~Workspace() {
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }
    fs::path source() const { return folder_ / "source.wav"; }
    // The file both convert: ours in place, sox into soxOutput() beside it.
    fs::path input() const { return folder_ / "input.wav"; }
    fs::path soxOutput() const { return folder_ / "sox.wav"; }
    // A fresh copy of the source, flushed, so that neither side pays for writing it back.
    void Fresh() const {
        std::error_code ec;
        fs::remove(input(), ec);
        fs::remove(folder_ / "input.wav.bak", ec);
        fs::remove(soxOutput(), ec);
        fs::copy_file(source(), input(), fs::copy_options::overwrite_existing);
        Flush(input());
    }

private:
    fs::path folder_;
};

Workspace& TheWorkspace() {
    static Workspace workspace;
    return workspace;
}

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

// Seconds sox takes for the input, its output flushed; negative when it cannot run.
double TimeSox(const Workspace& w) {
    const auto start = Clock::now();
    if (RunSox(w.input(), w.soxOutput()) != 0 || !Flush(w.soxOutput())) return -1;
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_ConvertBesideSox(benchmark::State& state) {
    const Workspace& w = TheWorkspace();
    const int quality = static_cast<int>(state.range(0));
    brisquel::audio::ConversionOptions options;
    options.threads = static_cast<unsigned>(state.range(1));
    cpu_set_t cores;
    CPU_ZERO(&cores);
    sched_getaffinity(0, sizeof cores, &cores);
    const unsigned threads = options.threads > 0 ? options.threads : static_cast<unsigned>(CPU_COUNT(&cores));
    double ours = 0;
    double sox = 0;
    for (auto _ : state) {
        state.PauseTiming();
        w.Fresh();
        const double soxSeconds = TimeSox(w);
        state.ResumeTiming();
        if (soxSeconds < 0) {
            state.SkipWithError("sox is not installed or failed");
            return;
        }
        std::string error;
        const auto start = Clock::now();
        const auto status = brisquel::audio::ConvertAudioFile(w.input(), quality, options, nullptr, &error);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (status != brisquel::audio::ConversionStatus::Done) {
            state.SkipWithError(error.c_str());
            return;
        }
        state.SetIterationTime(seconds);
        ours += seconds;
        sox += soxSeconds;
    }
    const auto runs = static_cast<double>(state.iterations());
    state.counters["ours_s"] = ours / runs;
    state.counters["sox_s"] = sox / runs;
    state.counters["ours_per_sox"] = ours / sox;
    state.counters["threads"] = threads;
    state.counters["realtime_factor"] = AudioSeconds() * runs / ours;
}

}  // namespace

BENCHMARK(BM_ConvertBesideSox)
    ->ArgNames({"quality", "threads"})
    ->Args({kDefaultQuality, 0})
    ->Args({kDefaultQuality, 1})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_ConvertBesideSox)
    ->ArgNames({"quality", "threads"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({3, 0})
    ->Args({4, 0})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
