/*
 * Checks that an audio file converted to 44100 Hz in separate chunks comes out like one converted
 * in a single piece. The tests go from the inside outward: the float samples of the first pass,
 * the arithmetic of the chunk plan, then whole files, with a cancelled run and a cut-off source
 * among them. A last group compares hashes of converted samples with recorded values. The sources
 * are made from BroadSignal, whose value depends on nothing but frame, channel and rate, so runs
 * can be compared with one another.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "devicectl/audio/AudioChunkPlan.h"
#include "devicectl/audio/AudioConverter.h"
#include "devicectl/audio/AudioFirstPass.h"
#include "devicectl/audio/AudioTempFile.h"
#include "tests/devicectl/audio/AudioFixtures.h"
#include "tests/support/TempRoot.h"

namespace brisquel::audio {
namespace {

using test::FileBytes;
using test::FolderEntries;
using test::ReadPcm16;
using test::WriteAudio;

// No output is this long, so a chunk of this size holds the whole file and gives the reference
// that chunked runs are compared with.
constexpr std::int64_t kOneChunk = std::numeric_limits<std::int64_t>::max();

// Tones near the top of the band plus white noise: every part of the converter's filter is
// exercised, and a join that is out by a fraction of a sample shows at once.
std::function<float(sf_count_t, int)> BroadSignal(int rate) {
    // The rate is captured by value, because the returned function is used after this call has
    // ended.
    return [rate](sf_count_t frame, int channel) {
        // The noise is worked out from the frame and channel numbers rather than drawn from a
        // generator, so a frame has the same value in whatever order it is asked for. Changing
        // anything in this function also changes the hashes recorded at the end.
        std::uint64_t x =
            static_cast<std::uint64_t>(frame) * 2654435761u + static_cast<std::uint64_t>(channel) * 97u;
        x ^= x >> 13;
        x *= 0x9E3779B97F4A7C15ull;
        // Sixteen bits of the mixed number are scaled to the range -0.5 to 0.5.
        const double noise = static_cast<double>((x >> 40) & 0xFFFF) / 65535.0 - 0.5;
        const double t = static_cast<double>(frame) / rate;
        // The parts add up to at most 0.3 + 0.2 + 0.1 = 0.6, well below full scale. The high tone
        // follows the rate: at 48000 Hz it is 19200 Hz, which the output can hold, and at 96000 Hz
        // it is 38400 Hz, above the output's limit of 22050 Hz. The channel number shifts the
        // phase of the 440 Hz tone, so swapped channels would show.
        return static_cast<float>(0.3 * std::sin(2 * M_PI * 440 * t + channel) +
                                  0.2 * std::sin(2 * M_PI * 0.4 * rate * t) + 0.2 * noise);
    };
}

// Output of the first pass as interleaved floats, two per frame even when the source has one or
// six channels.
struct Scratch {
    std::vector<float> samples;
    float peak = 0.0f;
};

// Runs the first pass alone and reads its scratch file back, so samples can be compared as floats
// before they become 16-bit. The function returns a value, which rules out ASSERT, so a failed
// check is recorded and the run goes on.
Scratch FirstPass(const test::TempRoot& root, const std::filesystem::path& source, int quality,
                  ConversionOptions options) {
    SndFile file = SndFile::Open(source, SFM_READ);
    EXPECT_TRUE(file.IsOpen());
    std::string error;
    AudioTempFile scratch = AudioTempFile::Create(root.path(), "scratch", &error);
    EXPECT_TRUE(scratch.IsOpen()) << error;
    const SF_INFO info = file.info();
    const double ratio = 44100.0 / info.samplerate;
    // The fraction is dropped: 144000 frames at 48000 Hz give 132300, and 10 frames give 9, not
    // 9.1875.
    const auto expected = static_cast<sf_count_t>(static_cast<double>(info.frames) * 44100 / info.samplerate);
    const ResampleSettings settings{quality, ratio, info.channels, 1.0f, scratch.fd()};
    const ProgressSink none;
    ProgressReporter progress(none);
    const FirstPassResult result =
        ResampleToScratch(source, file, expected, settings, options, progress, &error);
    EXPECT_EQ(result.status, ConversionStatus::Done) << error;
    EXPECT_EQ(result.frames, expected);
    Scratch out;
    out.peak = result.peak;
    out.samples.resize(static_cast<std::size_t>(2 * result.frames));
    const auto bytes = static_cast<ssize_t>(out.samples.size() * sizeof(float));
    // pread takes its own offset, so it does not matter where the first pass left the position of
    // the file.
    EXPECT_EQ(::pread(scratch.fd(), out.samples.data(), static_cast<std::size_t>(bytes), 0), bytes);
    return out;
}

// Gives the largest difference between two samples in decibels below full scale: 0.000001 is -120.
// Equal inputs get -400, since the logarithm of zero is not finite. The loop runs over the first
// list, so the second must be at least as long; the caller checks the sizes first.
double WorstDifferenceDbfs(const std::vector<float>& a, const std::vector<float>& b) {
    double worst = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::fabs(double{a[i]} - b[i]));
    return worst > 0 ? 20 * std::log10(worst) : -400.0;
}

struct JoinCase {
    const char* name;
    int rate;
    int channels;
    sf_count_t frames;
    int format;
    int quality;
    // Counted in output frames. At 48000 Hz, 160 input frames last as long as 147 output frames,
    // so the two meet at multiples of 147; a chunk of 30001 ends 13 frames past such a point.
    std::int64_t chunkFrames;
};

// GoogleTest finds this through the type's namespace. Without it, a failing case would be printed
// as the raw bytes of the struct.
void PrintTo(const JoinCase& c, std::ostream* out) {
    *out << c.name;
}

class ChunkJoin : public ::testing::TestWithParam<JoinCase> {};

// Chunk sizes that are odd numbers of output frames cut the source in the middle of the
// one-thread conversion's read blocks and between the points where input and output frames
// meet, so every chunk starts and ends inside a block.
TEST_P(ChunkJoin, JoinedChunksEqualTheOneThreadConversionWithin120Db) {
    const JoinCase& c = GetParam();
    test::TempRoot root;
    const auto source = root / "source";
    WriteAudio(source, c.rate, c.channels, c.frames, BroadSignal(c.rate), c.format);

    const Scratch whole = FirstPass(root, source, c.quality, {1, kOneChunk});
    const Scratch joined = FirstPass(root, source, c.quality, {4, c.chunkFrames});
    ASSERT_EQ(joined.samples.size(), whole.samples.size());
    // Two silent results would be equal as well, so the reference must first be shown to hold a
    // signal.
    ASSERT_GT(whole.peak, 0.1f);
    EXPECT_LE(WorstDifferenceDbfs(whole.samples, joined.samples), -120.0);
    // The peak has to be the largest over all chunks, not that of whichever chunk finished last.
    EXPECT_NEAR(joined.peak, whole.peak, 1e-6);
}

// At 44056 Hz input and output meet only every 11025 output frames, more than twice the chunk of
// 5003, so neighbouring chunks have to start their converters from the same meeting point. At
// 44100 Hz every frame is a meeting point.
INSTANTIATE_TEST_SUITE_P(
    Table, ChunkJoin,
    ::testing::Values(
        JoinCase{"Best48kStereo24", 48000, 2, 144000, SF_FORMAT_WAV | SF_FORMAT_PCM_24, 0, 30001},
        JoinCase{"Medium48kStereo24", 48000, 2, 144000, SF_FORMAT_WAV | SF_FORMAT_PCM_24, 1, 4097},
        JoinCase{"Fastest48kStereo24", 48000, 2, 144000, SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, 1001},
        JoinCase{"Hold48kStereo", 48000, 2, 96000, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 3, 777},
        JoinCase{"Linear48kStereo", 48000, 2, 96000, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 4, 777},
        JoinCase{"Best96kSixChannelsFloat", 96000, 6, 192000, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 0, 12345},
        JoinCase{"Best22kMonoUp", 22050, 1, 66150, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 0, 9999},
        JoinCase{"OddRateSmallerChunkThanPeriod", 44056, 2, 88112, SF_FORMAT_WAV | SF_FORMAT_PCM_24, 1, 5003},
        JoinCase{"Flac48k", 48000, 2, 96000, SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 2, 7777},
        JoinCase{"Copy44k", 44100, 2, 88200, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 1001}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ChunkPlan, ChunksTileTheOutputAndStartWhereInputAndOutputMeet) {
    struct Case {
        sf_count_t sourceFrames;
        int rate;
        sf_count_t chunkFrames;
    };
    const Case cases[] = {{480000, 48000, 4097}, {480000, 48000, 0}, {99999, 22050, 1001},
                          {88112, 44056, 5003},  {96000, 192000, 0}, {88200, 44100, 1001},
                          {10, 48000, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " " << c.chunkFrames);
        const auto target = static_cast<sf_count_t>(static_cast<double>(c.sourceFrames) * 44100 / c.rate);
        const auto chunks = PlanAudioChunks(c.sourceFrames, c.rate, target, 44100, c.chunkFrames);
        ASSERT_FALSE(chunks.empty());
        // Without a change of rate there is no filter to feed, so no overlap is asked for.
        // Otherwise a chunk needs this many source frames on either side of its own part.
        const sf_count_t reach = c.rate == 44100 ? 0 : kChunkOverlapFrames;
        sf_count_t next = 0;
        for (const AudioChunk& chunk : chunks) {
            EXPECT_EQ(chunk.outBegin, next);
            EXPECT_GT(chunk.outEnd, chunk.outBegin);
            // Compares addresses, which works because the loop takes the chunks by reference.
            EXPECT_EQ(chunk.last, &chunk == &chunks.back());
            // The converter's first output falls exactly on an input frame.
            EXPECT_EQ(chunk.firstOut * c.rate, chunk.inBegin * 44100);
            // The converter may start before the chunk's own part. Outputs from firstOut up to
            // outBegin only run the filter in and belong to an earlier chunk.
            EXPECT_LE(chunk.firstOut, chunk.outBegin);
            // A chunk that reads from the very start of the source has nothing before it to
            // overlap with.
            if (chunk.inBegin > 0) {
                EXPECT_LE(chunk.inBegin + reach, chunk.outBegin * c.rate / 44100);
            }
            // A chunk before the last must read past its end by the overlap, unless the source
            // ends sooner. The last one has no following frames to read.
            if (!chunk.last) {
                EXPECT_TRUE(chunk.inEnd == c.sourceFrames ||
                            chunk.inEnd >= chunk.outEnd * c.rate / 44100 + reach);
            }
            next = chunk.outEnd;
        }
        // Since each chunk began where the one before it ended, reaching the target here proves
        // that the output is covered once, with no gap and no frame written twice.
        EXPECT_EQ(next, target);
    }
}

TEST(ChunkPlan, AutomaticSizeDependsOnTheLengthOnly) {
    // Ten minutes at 48 kHz: enough chunks for any number of cores, each far longer than its
    // overlap.
    const sf_count_t target = 600 * 44100;
    const sf_count_t size = AutomaticChunkFrames(target, 48000, 44100);
    // The target is 26460000 frames, so the two bounds allow a size from 65536 to 1653750.
    EXPECT_GE(target / size, 16);
    EXPECT_GE(size, 65536);
    // The division rounds up, so a remainder gets a chunk of its own: a size of 1000000 would give
    // 27 chunks, not 26.
    EXPECT_EQ(PlanAudioChunks(600 * 48000, 48000, target, 44100).size(),
              static_cast<std::size_t>((target + size - 1) / size));
    // A short file stays in one piece: the one-thread conversion.
    EXPECT_EQ(PlanAudioChunks(48000, 48000, 44100, 44100).size(), 1u);
}

// Converts a copy of `source` with `options` and gives the converted file's bytes.
std::string ConvertCopy(const test::TempRoot& root, const std::filesystem::path& source, const char* name,
                        ConversionOptions options) {
    // The conversion replaces the file it is given, so it works on a copy and the source can be
    // used again. copy_file throws if the target exists, so calls under one root need different
    // names.
    const auto copy = root / name;
    std::filesystem::copy_file(source, copy);
    std::string error;
    EXPECT_EQ(ConvertAudioFile(copy, 0, options, nullptr, &error), ConversionStatus::Done) << error;
    return FileBytes(copy);
}

TEST(ChunkedConversion, ResultDependsOnTheChunkSizeOnlyAndStaysWithinOneStepOfOneThread) {
    test::TempRoot root;
    const auto source = root / "source.wav";
    WriteAudio(source, 48000, 2, 96000, BroadSignal(48000), SF_FORMAT_WAV | SF_FORMAT_PCM_24);
    const std::string one = ConvertCopy(root, source, "one.wav", {1, kOneChunk});
    const std::string serial = ConvertCopy(root, source, "serial.wav", {1, 3001});
    const std::string parallel = ConvertCopy(root, source, "parallel.wav", {8, 3001});
    // Same chunk size, different number of threads: the files must match byte for byte, so the
    // order in which chunks finish may not show in the result.
    EXPECT_EQ(parallel, serial);
    const auto a = ReadPcm16(root / "one.wav");
    const auto b = ReadPcm16(root / "parallel.wav");
    ASSERT_EQ(a.samples.size(), b.samples.size());
    ASSERT_EQ(b.info.frames, 88200);
    // Chunked and whole runs may differ far below one 16-bit step before rounding, yet two such
    // values can still round to neighbouring numbers, so a difference of 1 is allowed.
    for (std::size_t i = 0; i < a.samples.size(); ++i)
        ASSERT_LE(std::abs(a.samples[i] - b.samples[i]), 1) << i;
    // The source stays below 0.6 of full scale, so a peak of 32767 shows that the conversion
    // raised the level, and that it used the peak of the whole file to do so.
    EXPECT_EQ(b.Peak(), 32767);
}

TEST(ChunkedConversion, StopWhileChunksRunLeavesEverythingAsItWas) {
    test::TempRoot root;
    const auto source = root / "keep.wav";
    WriteAudio(source, 48000, 2, 48000 * 4, BroadSignal(48000), SF_FORMAT_WAV | SF_FORMAT_PCM_24);
    const std::string original = FileBytes(source);
    const std::vector<std::string> entries = FolderEntries(root.path());
    std::vector<std::uint32_t> codes;
    const ProgressSink sink = [&](std::uint32_t code, std::uint32_t) -> std::uint32_t {
        codes.push_back(code);
        // Returning 0 asks the conversion to stop and 1 lets it go on. The closing report of 100
        // gets a 1.
        return code > 0 && code < 100 ? 0 : 1;  // stop at the first report past 0
    };
    EXPECT_EQ(ConvertAudioFile(source, 0, {4, 2000}, sink), ConversionStatus::Cancelled);
    EXPECT_EQ(FileBytes(source), original);
    // The folder must list the same entries as before, so a cancelled run may leave no temporary
    // file behind.
    EXPECT_EQ(FolderEntries(root.path()), entries);
    ASSERT_GE(codes.size(), 2u);
    // The last report is the 100 that closes even a cancelled run, so the one before it shows how
    // far the work had come. The size check above keeps this index valid.
    EXPECT_LT(codes[codes.size() - 2], 50u);
    EXPECT_EQ(codes.back(), 100u);
}

TEST(ChunkedConversion, SourceShorterThanItsHeaderGivesTheOneThreadResult) {
    // A cut-off lossless file whose header promises more frames than it holds: chunks past the
    // real end cannot seek or read short, and the conversion falls back to one piece, which
    // ends where the data ends. (A cut-off WAV file needs none of this: its length is read
    // from the file's size.)
    for (const int rate : {48000, 44100}) {
        // A new folder for each rate lets the same file names be used again. The rate of 44100
        // covers the path that does not resample.
        test::TempRoot root;
        const auto source = root / "cut.flac";
        WriteAudio(source, rate, 2, 2 * rate, BroadSignal(rate), SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
        std::filesystem::resize_file(source, std::filesystem::file_size(source) / 2);
        const std::string one = ConvertCopy(root, source, "one.wav", {1, kOneChunk});
        const std::string chunked = ConvertCopy(root, source, "chunked.wav", {4, 2000});
        // The fallback is the one-piece conversion itself, so equality is exact here, not within
        // one step.
        EXPECT_EQ(chunked, one) << rate;
        ASSERT_FALSE(one.empty());
        const auto out = ReadPcm16(root / "chunked.wav");
        // The header promises two seconds, or 88200 output frames. Half of the file's bytes yield
        // a little less than half of that, so the range tells real decoded data from both an empty
        // result and one padded to the promised length.
        EXPECT_GT(out.info.frames, 40000) << rate;
        EXPECT_LT(out.info.frames, 44100) << rate;
        EXPECT_EQ(out.Peak(), 32767) << rate;
    }
}

}  // namespace
}  // namespace brisquel::audio

namespace brisquel::audio {
namespace {

// FNV-1a over the converted file's frame count and samples.
std::uint64_t SamplesHash(const test::Pcm16& pcm) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    // Hashes the bytes as they lie in memory, so the recorded values hold for one byte order and
    // one size of the frame count.
    const auto add = [&](const void* data, std::size_t bytes) {
        for (std::size_t i = 0; i < bytes; ++i) {
            hash ^= static_cast<const unsigned char*>(data)[i];
            hash *= 0x100000001b3ull;
        }
    };
    add(&pcm.info.frames, sizeof pcm.info.frames);
    add(pcm.samples.data(), pcm.samples.size() * sizeof(short));
    return hash;
}

struct Recorded {
    const char* name;
    int rate;
    int channels;
    int format;
    sf_count_t frames;
    int quality;
    // The thread count, then the chunk size in output frames. The case that goes through the
    // scratch file also sets a third value to 0.
    ConversionOptions options;
    std::uint64_t hash;
};

void PrintTo(const Recorded& recorded, std::ostream* out) {
    *out << recorded.name;
}

class ConvertedSamples : public ::testing::TestWithParam<Recorded> {};

// The samples of fixed conversions as the conversion gave them when its scratch was always a
// file written and read back; where the scratch is kept (memory or file) must not move one of
// them. To record them
// again, run `build/bin/devicectl_audio_tests --gtest_filter='*ConvertedSamples*'`: a mismatch
// prints the hash each case gives.
TEST_P(ConvertedSamples, AreTheRecordedOnes) {
    const Recorded& recorded = GetParam();
    test::TempRoot root;
    const auto source = root / "source.wav";
    WriteAudio(source, recorded.rate, recorded.channels, recorded.frames, BroadSignal(recorded.rate),
               recorded.format);
    const auto converted = root / "converted.wav";
    std::filesystem::copy_file(source, converted);
    std::string error;
    ASSERT_EQ(ConvertAudioFile(converted, recorded.quality, recorded.options, nullptr, &error),
              ConversionStatus::Done)
        << error;
    // The hash covers decoded samples, not the file, so a change in the header alone does not fail
    // the test.
    EXPECT_EQ(SamplesHash(ReadPcm16(converted)), recorded.hash);
}

// The first three cases differ in threads and in where the scratch is kept but share one chunk
// size, so they must share one hash. If one of them is recorded again and no longer matches the
// other two, the result has begun to depend on something it must not.
INSTANTIATE_TEST_SUITE_P(Fixed, ConvertedSamples,
                         ::testing::Values(Recorded{"Stereo48kBestInChunks",
                                                    48000,
                                                    2,
                                                    SF_FORMAT_WAV | SF_FORMAT_PCM_24,
                                                    96000,
                                                    0,
                                                    {1, 3001},
                                                    1026606372355304975ull},
                                           Recorded{"Stereo48kBestInChunksOnFourThreads",
                                                    48000,
                                                    2,
                                                    SF_FORMAT_WAV | SF_FORMAT_PCM_24,
                                                    96000,
                                                    0,
                                                    {4, 3001},
                                                    1026606372355304975ull},
                                           Recorded{"Stereo48kBestInChunksThroughTheScratchFile",
                                                    48000,
                                                    2,
                                                    SF_FORMAT_WAV | SF_FORMAT_PCM_24,
                                                    96000,
                                                    0,
                                                    {4, 3001, 0},
                                                    1026606372355304975ull},
                                           Recorded{"Mono22kMediumInOnePiece",
                                                    22050,
                                                    1,
                                                    SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                                                    33075,
                                                    2,
                                                    {1, kOneChunk},
                                                    3832047878768598296ull},
                                           Recorded{"Stereo44kNotResampled",
                                                    44100,
                                                    2,
                                                    SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                                                    66150,
                                                    2,
                                                    {2, 0},
                                                    12788881894707964820ull},
                                           Recorded{"ThreeChannels96kFloatLinear",
                                                    96000,
                                                    3,
                                                    SF_FORMAT_WAV | SF_FORMAT_FLOAT,
                                                    150000,
                                                    4,
                                                    {2, 5000},
                                                    17127110082813196463ull}),
                         [](const ::testing::TestParamInfo<Recorded>& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names and needs them to be unique within the suite.
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace brisquel::audio
