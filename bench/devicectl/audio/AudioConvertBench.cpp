// Converts ten minutes of 48 kHz 24-bit stereo to CD audio and compares every repetition with
// sox converting the very same file ("sox in -b 16 out rate -v 44100", what a user would run
// by hand) in the same round, the order turned round every round. Both read the same input
// file, write into the same folder and flush their output to the disk before the clock stops
// (our conversion does so itself; sox's output is flushed by the bench).
//
// Counters: ours_s and sox_s (wall seconds a conversion, the mean); speed_vs_sox (sox's time
// over ours, over all rounds: above 1 ours is faster) with _min and _max over the rounds;
// cpu_vs_sox the same in CPU time (ours: the whole process with its threads; sox: the child's
// user and system time); s_per_audio_hour and sox_s_per_audio_hour (wall seconds per hour of
// audio); ours_per_sox (ours over sox's, the old way round); threads; load_min and load_max
// (the one-minute load average before and after every round).
//
// The default quality (2) runs five rounds on one thread pinned to one core (the first the
// program may use; sox on that core too) and on four threads; the others one round on every
// core. For the figures: `taskset -c 4-7 build/bin/bench_devicectl_audio
// --benchmark_filter=quality:2/`. BRISQUEL_BENCH_AUDIO_SECONDS sets another length.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sched.h>
#include <sndfile.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/support/RoundFigures.h"
#include "devicectl/audio/AudioConverter.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using brisquel::bench::ChildrenCpuSeconds;
using brisquel::bench::LoadAverage;
using brisquel::bench::ProcessCpuSeconds;
using brisquel::bench::Spread;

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

struct Timing {
    double wall = 0;
    double cpu = 0;
};

// sox converting the input, its output flushed; false when it cannot run.
bool TimeSox(const Workspace& w, Timing& timing) {
    const double cpu = ChildrenCpuSeconds();
    const auto start = Clock::now();
    if (RunSox(w.input(), w.soxOutput()) != 0 || !Flush(w.soxOutput())) return false;
    timing.wall = std::chrono::duration<double>(Clock::now() - start).count();
    timing.cpu = ChildrenCpuSeconds() - cpu;
    return true;
}

// Pins the calling thread (and what it starts) to the first core it may use, for one-core
// figures; the old set comes back on destruction.
class OneCore {
public:
    explicit OneCore(bool pin) {
        CPU_ZERO(&old_);
        if (!pin || sched_getaffinity(0, sizeof old_, &old_) != 0) return;
        cpu_set_t one;
        CPU_ZERO(&one);
        for (int core = 0; core < CPU_SETSIZE; ++core) {
            if (CPU_ISSET(core, &old_)) {
                CPU_SET(core, &one);
                pinned_ = sched_setaffinity(0, sizeof one, &one) == 0;
                break;
            }
        }
    }
    ~OneCore() {
        if (pinned_) sched_setaffinity(0, sizeof old_, &old_);
    }
    OneCore(const OneCore&) = delete;
    OneCore& operator=(const OneCore&) = delete;

private:
    cpu_set_t old_;
    bool pinned_ = false;
};

void BM_ConvertBesideSox(benchmark::State& state) {
    const Workspace& w = TheWorkspace();
    const int quality = static_cast<int>(state.range(0));
    brisquel::audio::ConversionOptions options;
    options.threads = static_cast<unsigned>(state.range(1));
    const OneCore pin(options.threads == 1);
    cpu_set_t cores;
    CPU_ZERO(&cores);
    sched_getaffinity(0, sizeof cores, &cores);
    const unsigned threads = options.threads > 0 ? options.threads : static_cast<unsigned>(CPU_COUNT(&cores));
    Timing ours, sox;
    Spread speed, cpu, load;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        load.Add(LoadAverage());
        w.Fresh();
        Timing soxRound, ourRound;
        const bool soxFirst = round++ % 2 == 1;
        if (soxFirst && !TimeSox(w, soxRound)) {
            state.SkipWithError("sox is not installed or failed");
            return;
        }
        state.ResumeTiming();
        std::string error;
        const double cpuBefore = ProcessCpuSeconds();
        const auto start = Clock::now();
        const auto status = brisquel::audio::ConvertAudioFile(w.input(), quality, options, nullptr, &error);
        ourRound.wall = std::chrono::duration<double>(Clock::now() - start).count();
        ourRound.cpu = ProcessCpuSeconds() - cpuBefore;
        if (status != brisquel::audio::ConversionStatus::Done) {
            state.SkipWithError(error.c_str());
            return;
        }
        state.SetIterationTime(ourRound.wall);
        state.PauseTiming();
        // Ours converted the input in place: sox gets a fresh copy of the source.
        if (!soxFirst) w.Fresh();
        if (!soxFirst && !TimeSox(w, soxRound)) {
            state.SkipWithError("sox is not installed or failed");
            return;
        }
        load.Add(LoadAverage());
        state.ResumeTiming();
        ours.wall += ourRound.wall;
        ours.cpu += ourRound.cpu;
        sox.wall += soxRound.wall;
        sox.cpu += soxRound.cpu;
        speed.Add(soxRound.wall / ourRound.wall);
        cpu.Add(soxRound.cpu / ourRound.cpu);
    }
    const auto runs = static_cast<double>(state.iterations());
    const double hours = AudioSeconds() * runs / 3600;
    state.counters["ours_s"] = ours.wall / runs;
    state.counters["sox_s"] = sox.wall / runs;
    state.counters["ours_per_sox"] = ours.wall / sox.wall;
    state.counters["speed_vs_sox"] = sox.wall / ours.wall;
    state.counters["speed_vs_sox_min"] = speed.low;
    state.counters["speed_vs_sox_max"] = speed.high;
    state.counters["cpu_vs_sox"] = sox.cpu / ours.cpu;
    state.counters["cpu_vs_sox_min"] = cpu.low;
    state.counters["cpu_vs_sox_max"] = cpu.high;
    state.counters["s_per_audio_hour"] = ours.wall / hours;
    state.counters["sox_s_per_audio_hour"] = sox.wall / hours;
    state.counters["threads"] = threads;
    state.counters["load_min"] = load.low;
    state.counters["load_max"] = load.high;
}

}  // namespace

BENCHMARK(BM_ConvertBesideSox)
    ->ArgNames({"quality", "threads"})
    ->Args({kDefaultQuality, 1})
    ->Args({kDefaultQuality, 4})
    ->Iterations(5)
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
