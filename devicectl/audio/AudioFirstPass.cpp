/*
 * Runs the first conversion pass: cuts the source into chunks when its encoding allows exact
 * seeks, has ResampleChunk turn each one into scratch frames, and gathers the peak and the frame
 * count. With one thread RunInline takes the chunks in order on the caller's handle; with more,
 * workers pull chunk indexes from a shared ChunkQueue while the caller's thread waits and reports
 * progress. If a chunk finds the source shorter than planned, the pass stops early and
 * ResampleToScratch starts over with a single chunk.
 */
#include "devicectl/audio/AudioFirstPass.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "devicectl/audio/AudioChunkPlan.h"

namespace brisquel::audio {
namespace {

constexpr auto kProgressInterval = std::chrono::milliseconds(20);

// The + 1 avoids a division by zero for an empty source and keeps the result below 50 while
// written is at most expected: 220500 of 441000 frames give 24, all of them 49.
std::uint32_t Percent(sf_count_t written, sf_count_t expected) {
    return static_cast<std::uint32_t>(written * 50 / (expected + 1));
}

ConversionStatus Fail(std::string* error, std::string reason) {
    if (error != nullptr) *error = std::move(reason);
    return ConversionStatus::Failed;
}

// The cores this process may run on (a process confined with taskset or a cgroup gets fewer).
unsigned UsableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) {
        return static_cast<unsigned>(CPU_COUNT(&set));
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

// More threads than chunks would find nothing to do: 8 wanted for 3 chunks gives 3. A setting of 0
// means one thread for each usable core.
unsigned ThreadCount(const ConversionOptions& options, std::size_t chunks) {
    const unsigned wanted = options.threads > 0 ? options.threads : UsableCores();
    return static_cast<unsigned>(std::min<std::size_t>(wanted, chunks));
}

// The chunks one after another on the caller's thread.
FirstPassResult RunInline(SndFile& source, const std::vector<AudioChunk>& chunks, sf_count_t expectedFrames,
                          const ResampleSettings& settings, ProgressReporter& progress, std::string* error,
                          bool* shortInput) {
    FirstPassResult result;
    sf_count_t done = 0;
    const auto kept = [&](sf_count_t frames) {
        done += frames;
        return progress.Report(Percent(done, expectedFrames));
    };
    ChunkBuffers buffers;
    for (const AudioChunk& chunk : chunks) {
        const ChunkResult chunkResult = ResampleChunk(source, chunk, settings, buffers, kept, error);
        if (chunkResult.status != ConversionStatus::Done) {
            result.status = chunkResult.status;
            return result;
        }
        if (chunkResult.shortInput) {
            *shortInput = true;
            return result;
        }
        result.peak = std::max(result.peak, chunkResult.peak);
        result.frames = chunkResult.end;
    }
    return result;
}

// What the threads of one first pass share.
class ChunkQueue {
public:
    ChunkQueue(const std::filesystem::path& sourcePath, const std::vector<AudioChunk>& chunks,
               const ResampleSettings& settings)
        : sourcePath_(sourcePath), chunks_(chunks), settings_(settings) {}

    // Body of one worker: takes chunks until none is left or a stop is asked for. A failed open
    // goes through Record, which sets stop_, so the loop is skipped but running_ is still brought
    // down; otherwise WaitAWhile would never report the end.
    void Work() {
        SndFile source = SndFile::Open(sourcePath_, SFM_READ);
        std::string error;
        if (!source.IsOpen()) {
            Record(ChunkResult{ConversionStatus::Failed}, false,
                   "cannot read " + sourcePath_.string() + ": " + source.openError());
        }
        // Workers only add to the counter; reporting is left to the caller's thread. The returned
        // value lets a chunk end midway once another thread has failed or the caller has
        // cancelled.
        const auto kept = [this](sf_count_t frames) {
            done_ += frames;
            return !stop_;
        };
        ChunkBuffers buffers;
        while (!stop_) {
            // The atomic increment gives each index to one thread only. With 3 chunks the threads
            // draw 0, 1 and 2, and a draw of 3 or more ends the loop.
            const std::size_t index = next_++;
            if (index >= chunks_.size()) break;
            const ChunkResult result =
                ResampleChunk(source, chunks_[index], settings_, buffers, kept, &error);
            Record(result, chunks_[index].last, error);
        }
        std::lock_guard lock(mutex_);
        --running_;
        finished_.notify_all();
    }

    // Counts a thread about to start (+1), or one that could not be started after all (-1).
    void Started(int change) {
        std::lock_guard lock(mutex_);
        running_ += change;
    }
    // Waits a little or until every thread has ended; true when they have.
    bool WaitAWhile() {
        std::unique_lock lock(mutex_);
        return finished_.wait_for(lock, kProgressInterval, [this] { return running_ == 0; });
    }
    void Stop() { stop_ = true; }
    sf_count_t done() const { return done_; }

    // The outcome, once every thread has ended.
    FirstPassResult Result(bool cancelled, std::string* error, bool* shortInput) {
        std::lock_guard lock(mutex_);
        FirstPassResult result;
        *shortInput = shortInput_;
        if (failed_) {
            result.status = ConversionStatus::Failed;
            if (error != nullptr) *error = error_;
        } else if (cancelled) {
            result.status = ConversionStatus::Cancelled;
        }
        result.frames = end_;
        result.peak = peak_;
        return result;
    }

private:
    // Merges one chunk's outcome. Only the first failure keeps its text. A chunk that ended as
    // Cancelled because of stop_ sets no flag, since the reason for the stop is held elsewhere.
    void Record(const ChunkResult& result, bool last, const std::string& error) {
        std::lock_guard lock(mutex_);
        peak_ = std::max(peak_, result.peak);
        // Chunks finish in whatever order the threads get through them, so the total length comes
        // from the chunk marked last, not from the latest to arrive.
        if (last) end_ = result.end;
        if (result.shortInput) {
            shortInput_ = true;
            stop_ = true;
        } else if (result.status == ConversionStatus::Failed && !failed_) {
            failed_ = true;
            error_ = error;
            stop_ = true;
        }
    }

    const std::filesystem::path& sourcePath_;
    const std::vector<AudioChunk>& chunks_;
    const ResampleSettings& settings_;
    std::atomic<std::size_t> next_{0};
    std::atomic<bool> stop_{false};
    std::atomic<sf_count_t> done_{0};

    std::mutex mutex_;
    std::condition_variable finished_;
    int running_ = 0;
    bool failed_ = false;
    bool shortInput_ = false;
    std::string error_;
    float peak_ = 0.0f;
    sf_count_t end_ = 0;
};

FirstPassResult RunThreaded(const std::filesystem::path& sourcePath, SndFile& source,
                            const std::vector<AudioChunk>& chunks, sf_count_t expectedFrames,
                            const ResampleSettings& settings, unsigned threads, ProgressReporter& progress,
                            std::string* error, bool* shortInput) {
    // Declared before the workers, so it is destroyed after the jthreads have joined, even when an
    // exception leaves the function.
    ChunkQueue queue(sourcePath, chunks, settings);
    std::vector<std::jthread> workers;
    workers.reserve(threads);
    try {
        for (unsigned i = 0; i < threads; ++i) {
            // Counted before the thread starts; otherwise a fast worker could bring running_ below
            // zero, or the wait could end too soon.
            queue.Started(1);
            workers.emplace_back([&queue] { queue.Work(); });
        }
    } catch (const std::system_error&) {
        // Fewer threads than asked for: the ones running share the chunks.
        queue.Started(-1);
        if (workers.empty())
            return RunInline(source, chunks, expectedFrames, settings, progress, error, shortInput);
    }
    bool cancelled = false;
    while (true) {
        const bool ended = queue.WaitAWhile();
        // Also sent after the last thread has ended, so the final count is reported, and a refusal
        // even then counts as a cancel.
        if (!progress.Report(Percent(queue.done(), expectedFrames))) {
            queue.Stop();
            cancelled = true;
            break;
        }
        if (ended) break;
    }
    // On a cancel the threads may still be inside a chunk, so the results are read only after the
    // join.
    workers.clear();  // joins
    return queue.Result(cancelled, error, shortInput);
}

}  // namespace

// The mask drops the container, so 16-bit PCM passes alike in WAV, AIFF or FLAC. Subtypes such as
// ADPCM and Vorbis fall to the default and keep the file in one piece.
bool SourceSeeksExactly(const SF_INFO& info) {
    if (info.seekable == 0) return false;
    switch (info.format & SF_FORMAT_SUBMASK) {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8:
        case SF_FORMAT_PCM_16:
        case SF_FORMAT_PCM_24:
        case SF_FORMAT_PCM_32:
        case SF_FORMAT_FLOAT:
        case SF_FORMAT_DOUBLE:
        case SF_FORMAT_ULAW:
        case SF_FORMAT_ALAW:
            return true;
        default:
            return false;
    }
}

FirstPassResult ResampleToScratch(const std::filesystem::path& sourcePath, SndFile& source,
                                  sf_count_t expectedFrames, const ResampleSettings& settings,
                                  const ConversionOptions& options, ProgressReporter& progress,
                                  std::string* error) {
    const SF_INFO& info = source.info();
    // Rounded, since the product may land just off a whole number: 48000 x 0.91875 is meant to
    // give 44100, and a plain cast of 44099.999 would give 44099.
    const int targetRate = static_cast<int>(std::lround(info.samplerate * settings.ratio));
    std::vector<AudioChunk> chunks;
    if (SourceSeeksExactly(info) && settings.ratio > 0 && targetRate > 0) {
        chunks = PlanAudioChunks(info.frames, info.samplerate, expectedFrames, targetRate,
                                 static_cast<sf_count_t>(options.chunkFrames));
    } else {
        chunks.push_back(AudioChunk{0, expectedFrames, 0, 0, 0, true});
    }
    bool shortInput = false;
    const unsigned threads = ThreadCount(options, chunks.size());
    FirstPassResult result =
        threads > 1 ? RunThreaded(sourcePath, source, chunks, expectedFrames, settings, threads, progress,
                                  error, &shortInput)
                    : RunInline(source, chunks, expectedFrames, settings, progress, error, &shortInput);
    // Emptying the scratch file drops what the abandoned chunks wrote, so none of it remains
    // beyond the new end. Scratch memory is not cleared, as result.frames bounds what counts.
    if (shortInput && result.status == ConversionStatus::Done) {
        // The source holds less than its header says: only the whole stream in one piece tells
        // where it really ends.
        if (!settings.scratchMemory && settings.scratchFd >= 0 && ::ftruncate(settings.scratchFd, 0) != 0) {
            result.status = Fail(error, std::string("scratch file: ") + std::strerror(errno));
            return result;
        }
        const std::vector<AudioChunk> whole{AudioChunk{0, expectedFrames, 0, 0, 0, true}};
        result = RunInline(source, whole, expectedFrames, settings, progress, error, &shortInput);
    }
    return result;
}

}  // namespace brisquel::audio
