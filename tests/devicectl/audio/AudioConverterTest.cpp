/*
 * Converts real files in a temporary folder and checks what the conversion leaves on disk. On
 * success the source path must hold 16-bit stereo WAV at 44.1 kHz scaled to its peak, with the
 * original bytes beside it under an added .bak. A failed or cancelled conversion must leave the
 * folder as it was found. Tests write their own source, run ConvertAudioFile on it and read the
 * result back from the same path. Progress goes through Recorder, whose answer can also stop a
 * conversion.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <utility>
#include <vector>

#include "common/Paths.h"
#include "devicectl/audio/AudioConverter.h"
#include "tests/devicectl/audio/AudioFixtures.h"
#include "tests/support/TempRoot.h"

namespace brisquel::audio {
namespace {

using test::FileBytes;
using test::FolderEntries;
using test::ReadPcm16;
using test::Sine;
using test::WriteAudio;

// Every progress report of one conversion.
struct Recorder {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> reports;
    // The default is the largest 32-bit value, an index no test run reaches, so reports are
    // answered 1 and the conversion goes on.
    std::uint32_t answerAt = ~0u;  // report index answered with 0
    // The returned sink holds a pointer to this Recorder, so the Recorder must stay alive and in
    // place for as long as the conversion runs.
    ProgressSink Sink() {
        return [this](std::uint32_t code, std::uint32_t value) -> std::uint32_t {
            reports.emplace_back(code, value);
            // The report is already stored here, so size() - 1 is its own index: with answerAt = 0
            // the very first report is the one answered 0.
            return reports.size() - 1 == answerAt ? 0 : 1;
        };
    }
};

// FolderEntries also gives an empty list for a folder that does not exist, so the tests' check for
// leftovers holds whether the conversion removes the folder or just its own file in it.
std::filesystem::path ScratchFolder() {
    return paths::AppDataFolder("RondelineCtrl");
}

// Holds a run of reports to its rules: percentages rise strictly, stay within 100 and carry 0 as
// their value, and the closing report is 100 with the status as its value. The ASSERT leaves this
// helper alone, not the test that called it.
void ExpectProgressRunsToTheEnd(const Recorder& recorder, ConversionStatus status) {
    ASSERT_FALSE(recorder.reports.empty());
    // The last report is left out because the one before it may already be 100. With two reports,
    // as after a cancel at the first one, the body does not run at all.
    for (std::size_t i = 1; i + 1 < recorder.reports.size(); ++i) {
        EXPECT_GT(recorder.reports[i].first, recorder.reports[i - 1].first);
        EXPECT_LE(recorder.reports[i].first, 100u);
        EXPECT_EQ(recorder.reports[i].second, 0u);
    }
    EXPECT_EQ(recorder.reports.back(), std::make_pair(100u, static_cast<std::uint32_t>(status)));
}

// The source file of one row. Frames count one sample for each channel, so 48000 frames at 48000
// Hz last one second whether there are two channels or six.
struct Shape {
    const char* name;
    int rate;
    int channels;
    sf_count_t frames;
};

// GoogleTest finds this overload by argument-dependent lookup; without it a failing row would be
// printed as the raw bytes of the struct.
void PrintTo(const Shape& shape, std::ostream* out) {
    *out << shape.name;
}

class ConvertShapes : public ::testing::TestWithParam<Shape> {};

TEST_P(ConvertShapes, GivesNormalisedCdAudioOfTheExactLength) {
    const Shape& shape = GetParam();
    test::TempRoot root;
    const auto source = root / "track.wav";
    // The amplitude of 0.4 gives a peak near 13107 in 16 bits, so the 32767 expected further down
    // can come from the normalising alone.
    WriteAudio(source, shape.rate, shape.channels, shape.frames, Sine(shape.rate, 440, 0.4));
    const std::string original = FileBytes(source);
    // Listed before the conversion. The backup's name sorts after "track.wav", so adding it at the
    // end keeps the sorted order in which FolderEntries returns names.
    std::vector<std::string> entries = FolderEntries(root.path());
    entries.push_back("track.wav.bak");

    Recorder recorder;
    std::string error;
    ASSERT_EQ(ConvertAudioFile(source, 2, recorder.Sink(), &error), ConversionStatus::Done) << error;

    const auto out = ReadPcm16(source);
    EXPECT_EQ(out.info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    EXPECT_EQ(out.info.samplerate, 44100);
    EXPECT_EQ(out.info.channels, 2);
    // Whole-number division drops a part frame: 300000 frames at 96000 Hz would be 137812.5 and
    // must come out as 137812. The product, 13,230,000,000, needs the 64 bits of sf_count_t.
    EXPECT_EQ(out.info.frames, shape.frames * 44100 / shape.rate);
    EXPECT_EQ(out.Peak(), 32767);
    // Samples are interleaved, so i is the left and i + 1 the right one. A mono source has to
    // reach both sides unchanged.
    if (shape.channels == 1) {
        for (std::size_t i = 0; i < out.samples.size(); i += 2)
            ASSERT_EQ(out.samples[i], out.samples[i + 1]) << i;
    }
    EXPECT_EQ(FileBytes(root / "track.wav.bak"), original);
    EXPECT_EQ(FolderEntries(root.path()), entries);
    EXPECT_TRUE(FolderEntries(ScratchFolder()).empty());
    ExpectProgressRunsToTheEnd(recorder, ConversionStatus::Done);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ConvertShapes,
    ::testing::Values(Shape{"Stereo48k", 48000, 2, 48000}, Shape{"Mono44k", 44100, 1, 44100},
                      Shape{"Stereo22k", 22050, 2, 22050}, Shape{"Mono8k", 8000, 1, 4000},
                      Shape{"SixChannels48k", 48000, 6, 48000}, Shape{"Stereo96kLong", 96000, 2, 300000}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ConvertAudio, EveryQualityGivesExactly44100FramesForOneSecondAt48k) {
    // The length must not depend on the converter chosen: 48000 * 44100 / 48000 is 44100 frames
    // for each quality.
    for (int quality = 0; quality <= 4; ++quality) {
        test::TempRoot root;
        const auto source = root / "q.wav";
        WriteAudio(source, 48000, 2, 48000, Sine(48000, 1000, 0.9));
        ASSERT_EQ(ConvertAudioFile(source, quality, nullptr), ConversionStatus::Done) << quality;
        const auto out = ReadPcm16(source);
        EXPECT_EQ(out.info.frames, 44100) << quality;
        EXPECT_EQ(out.Peak(), 32767) << quality;
    }
}

TEST(ConvertAudio, SilenceStaysSilent) {
    test::TempRoot root;
    const auto source = root / "silence.wav";
    // With a peak of 0 no factor reaches full scale, so the samples must stay 0 while the rate
    // still changes: 4800 frames become 4410.
    WriteAudio(source, 48000, 2, 4800, [](sf_count_t, int) { return 0.0f; });
    Recorder recorder;
    ASSERT_EQ(ConvertAudioFile(source, 2, recorder.Sink()), ConversionStatus::Done);
    const auto out = ReadPcm16(source);
    EXPECT_EQ(out.info.frames, 4410);
    EXPECT_EQ(out.Peak(), 0);
    ExpectProgressRunsToTheEnd(recorder, ConversionStatus::Done);
}

TEST(ConvertAudio, SamplesPastFullScaleAreScaledNotWrapped) {
    // A float source may lie beyond full scale; the scratch keeps it, the normalising brings
    // it back without wrapping round.
    test::TempRoot root;
    const auto source = root / "loud.wav";
    // The largest magnitude is 2.0, so full scale divides by 2: 2.0 gives 32767, -2.0 gives
    // -32767, 0.5 gives 8191.75 and -1.0 gives -16383.5, hence the tolerance of 1 below. The file
    // is already at 44100 Hz, so no rate change blends the four values.
    const float values[] = {2.0f, -2.0f, 0.5f, -1.0f};
    WriteAudio(
        source, 44100, 1, 4, [&](sf_count_t f, int) { return values[f]; }, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    ASSERT_EQ(ConvertAudioFile(source, 4, nullptr), ConversionStatus::Done);
    const auto out = ReadPcm16(source);
    // Four mono frames become eight interleaved samples; the even indexes read below are the left
    // channel.
    ASSERT_EQ(out.samples.size(), 8u);
    EXPECT_EQ(out.samples[0], 32767);
    EXPECT_EQ(out.samples[2], -32767);
    EXPECT_NEAR(out.samples[4], 8192, 1);
    EXPECT_NEAR(out.samples[6], -16384, 1);
}

TEST(ConvertAudio, StringsAndInstrumentAreCopied) {
    test::TempRoot root;
    const auto source = root / "tagged.wav";
    {
        SF_INFO info{};
        info.samplerate = 48000;
        info.channels = 2;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE* file = sf_open(source.c_str(), SFM_WRITE, &info);
        ASSERT_NE(file, nullptr);
        sf_set_string(file, SF_STR_TITLE, "A Title");
        sf_set_string(file, SF_STR_ARTIST, "An Artist");
        sf_set_string(file, SF_STR_COPYRIGHT, "(c) Someone");
        sf_set_string(file, SF_STR_COMMENT, "A comment");
        sf_set_string(file, SF_STR_DATE, "2024-01-02");
        SF_INSTRUMENT instrument{};
        instrument.basenote = 60;
        instrument.velocity_lo = 1;
        instrument.velocity_hi = 127;
        instrument.key_lo = 0;
        instrument.key_hi = 127;
        instrument.loop_count = 1;
        instrument.loops[0].mode = SF_LOOP_FORWARD;
        instrument.loops[0].start = 100;
        instrument.loops[0].end = 2000;
        instrument.loops[0].count = 0;
        ASSERT_EQ(sf_command(file, SFC_SET_INSTRUMENT, &instrument, sizeof instrument), SF_TRUE);
        const std::vector<float> frames(2 * 4800, 0.25f);
        sf_writef_float(file, frames.data(), 4800);
        // Closing completes the WAV header and flushes the data; the conversion opens the same
        // path next and needs a finished file.
        sf_close(file);
    }
    ASSERT_EQ(ConvertAudioFile(source, 2, nullptr), ConversionStatus::Done);

    SF_INFO info{};
    SNDFILE* out = sf_open(source.c_str(), SFM_READ, &info);
    ASSERT_NE(out, nullptr);
    const std::pair<int, const char*> strings[] = {{SF_STR_TITLE, "A Title"},
                                                   {SF_STR_ARTIST, "An Artist"},
                                                   {SF_STR_COPYRIGHT, "(c) Someone"},
                                                   {SF_STR_COMMENT, "A comment"},
                                                   {SF_STR_DATE, "2024-01-02"}};
    for (const auto& [kind, text] : strings) {
        const char* got = sf_get_string(out, kind);
        ASSERT_NE(got, nullptr) << kind;
        EXPECT_STREQ(got, text) << kind;
    }
    SF_INSTRUMENT instrument{};
    ASSERT_EQ(sf_command(out, SFC_GET_INSTRUMENT, &instrument, sizeof instrument), SF_TRUE);
    EXPECT_EQ(instrument.basenote, 60);
    ASSERT_EQ(instrument.loop_count, 1);
    // Loop points are carried over as frame numbers, without scaling to the new rate: 2000 stays
    // 2000 although the audio went from 48000 to 44100 Hz.
    EXPECT_EQ(instrument.loops[0].start, 100u);
    EXPECT_EQ(instrument.loops[0].end, 2000u);
    sf_close(out);
}

TEST(ConvertAudio, CancelAtTheFirstReportLeavesEverythingAsItWas) {
    test::TempRoot root;
    const auto source = root / "keep.wav";
    WriteAudio(source, 48000, 2, 48000 * 3, Sine(48000, 440, 0.5));
    const std::string original = FileBytes(source);
    const std::vector<std::string> entries = FolderEntries(root.path());
    Recorder recorder;
    recorder.answerAt = 0;
    EXPECT_EQ(ConvertAudioFile(source, 2, recorder.Sink()), ConversionStatus::Cancelled);
    EXPECT_EQ(FileBytes(source), original);
    EXPECT_EQ(FolderEntries(root.path()), entries);
    EXPECT_TRUE(FolderEntries(ScratchFolder()).empty());
    // One report was answered 0 and one closes the run with the status. A third would mean that
    // work went on after the cancel.
    ASSERT_EQ(recorder.reports.size(), 2u);
    ExpectProgressRunsToTheEnd(recorder, ConversionStatus::Cancelled);
}

TEST(ConvertAudio, FailuresTouchNothingAndSaySo) {
    struct Case {
        const char* name;
        bool backupExists;
        bool notAudio;
        int converterType;
    };
    // Each row has a single reason to fail and is valid otherwise, so a failure cannot be put down
    // to another row's cause.
    const Case cases[] = {
        {"backup exists", true, false, 2},
        {"not audio", false, true, 2},
        {"unknown converter", false, false, 17},
    };
    for (const Case& c : cases) {
        test::TempRoot root;
        const auto source = root / "song.wav";
        if (c.notAudio) {
            std::ofstream(source) << "just text, not audio";
        } else {
            WriteAudio(source, 48000, 2, 4800, Sine(48000, 440, 0.5));
        }
        if (c.backupExists) std::ofstream(root / "song.wav.bak") << "older backup";
        const std::string original = FileBytes(source);
        // Taken after the older backup is written, so that file belongs to the state that must
        // survive.
        std::vector<std::string> before = FolderEntries(root.path());

        Recorder recorder;
        std::string error;
        EXPECT_EQ(ConvertAudioFile(source, c.converterType, recorder.Sink(), &error),
                  ConversionStatus::Failed)
            << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
        EXPECT_EQ(FileBytes(source), original) << c.name;
        EXPECT_EQ(FolderEntries(root.path()), before) << c.name;
        if (c.backupExists) {
            EXPECT_EQ(FileBytes(root / "song.wav.bak"), "older backup");
        }
        EXPECT_TRUE(FolderEntries(ScratchFolder()).empty()) << c.name;
        // Also pins the number a progress sink receives for a failure: 1.
        EXPECT_EQ(recorder.reports.back(), std::make_pair(100u, 1u)) << c.name;
    }
}

TEST(ConvertAudio, KeepsTheSourcePermissions) {
    test::TempRoot root;
    const auto source = root / "perm.wav";
    WriteAudio(source, 44100, 2, 441, Sine(44100, 440, 0.5));
    // The converted audio is a different file put in the source's place, so its mode has to be set
    // from the source; 0640 is unlike the 0644 or 0600 that new files commonly get.
    std::filesystem::permissions(source, std::filesystem::perms(0640));
    ASSERT_EQ(ConvertAudioFile(source, 2, nullptr), ConversionStatus::Done);
    EXPECT_EQ(std::filesystem::status(source).permissions(), std::filesystem::perms(0640));
}

}  // namespace
}  // namespace brisquel::audio
