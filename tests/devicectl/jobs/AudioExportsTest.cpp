// The audio-file exports: what the unit's burner 0 says of a file, its size as CD audio, and
// the conversion on a thread of the library's own, also while the library is unloaded.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "devicectl/exports/ExportCatalogue.h"
#include "tests/devicectl/audio/AudioFixtures.h"
#include "tests/devicectl/jobs/ExportUnit.h"

extern char** environ;

namespace exporttest {
namespace {

namespace fs = std::filesystem;
constexpr std::uintptr_t kContext = 0x1F3;

// A WAV header of 8-bit mono PCM at 8 kHz whose data runs to the end of a sparse file.
void SparseWav(const fs::path& path, std::uint32_t dataBytes) {
    auto le32 = [](std::uint32_t v) {
        return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
    };
    std::string header = "RIFF" + le32(36 + dataBytes) + "WAVEfmt " + le32(16);
    header += std::string{1, 0, 1, 0} + le32(8000) + le32(8000) + std::string{1, 0, 8, 0};
    header += "data" + le32(dataBytes);
    std::ofstream(path, std::ios::binary) << header;
    fs::resize_file(path, header.size() + dataBytes);
}

TEST(AudioExports, SupportAndSizeFromBurnerZero) {
    ExportUnit unit;  // burner 0 on the started fake kit, which reads CD audio itself
    const auto cd = unit.root / "cd.wav";
    const auto dat = unit.root / "dat.wav";
    const auto text = unit.root / "notes.txt";
    brisquel::test::WriteAudio(cd, 44100, 2, 44100 * 2, brisquel::test::Sine(44100, 440, 0.5));
    brisquel::test::WriteAudio(dat, 48000, 2, 48000 * 3 + 100, brisquel::test::Sine(48000, 440, 0.5));
    std::ofstream(text) << "not audio";
    const std::int32_t device = ExportUnit::kDevice;
    EXPECT_EQ(dllIsAudioFileSupported(device, cd.c_str()), 1);
    EXPECT_EQ(dllIsAudioFileSupported(device, dat.c_str()), 2);
    EXPECT_EQ(dllIsAudioFileSupported(device, text.c_str()), 0);
    EXPECT_EQ(dllIsAudioFileSupported(device, nullptr), 0);

    std::uint32_t size = 7;
    EXPECT_EQ(dllGetAudioFileSize(device, cd.c_str(), &size), 1);
    EXPECT_EQ(size, 2u * 176400);
    EXPECT_EQ(dllGetAudioFileSize(device, dat.c_str(), &size), 1);
    EXPECT_EQ(size, 3u * 176400);  // whole seconds
    EXPECT_EQ(dllGetAudioFileSize(device, dat.c_str(), nullptr), 1);
    size = 7;
    EXPECT_EQ(dllGetAudioFileSize(device, text.c_str(), &size), 0);
    EXPECT_EQ(size, 7u);

    // 25000 seconds make more than 4 GiB of CD audio: not a size the output can hold, so
    // none is given rather than a cut one.
    const auto longFile = unit.root / "long.wav";
    SparseWav(longFile, 25000u * 8000);
    EXPECT_EQ(dllIsAudioFileSupported(device, longFile.c_str()), 2);
    EXPECT_EQ(dllGetAudioFileSize(device, longFile.c_str(), &size), 0);
    EXPECT_EQ(size, 7u);
    // Just below the limit it fits.
    SparseWav(longFile, 24347u * 8000);
    EXPECT_EQ(dllGetAudioFileSize(device, longFile.c_str(), &size), 1);
    EXPECT_EQ(size, 24347u * 176400);

    for (const std::int32_t bad : {-1, 5}) {
        EXPECT_EQ(dllIsAudioFileSupported(bad, cd.c_str()), 0);
        EXPECT_EQ(dllGetAudioFileSize(bad, cd.c_str(), &size), 0);
    }
}

TEST(AudioExports, ConversionRunsOnItsOwnThreadWithoutAUnit) {
    // Device 0 was never set up by start-up: the job manager converts in offline mode too.
    ASSERT_EQ(Units()[0].Device(), -1);
    brisquel::test::TempRoot root;
    const auto file = root / "dat.wav";
    brisquel::test::WriteAudio(file, 48000, 2, 48000 * 2, brisquel::test::Sine(48000, 440, 0.5));
    Recorder recorder;
    dllProcessAudioFile(0, kContext, file.c_str(), 0, recorder.Robot());
    // The closing report is 100 with the conversion's status (0: converted).
    ASSERT_TRUE(WaitUntil([&] {
        const auto events = recorder.Events();
        return !events.empty() && events.back().code == 100 && events.back().value == 0;
    }));
    const auto events = recorder.Events();
    ASSERT_GE(events.size(), 3u);
    for (std::size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i].kind, RobotEventKind::AudioProgress);
        EXPECT_EQ(events[i].device, 0);
        EXPECT_EQ(events[i].context, kContext);
        EXPECT_LE(events[i].code, 100u);
        // Progress only rises, sent when it changes; the closing 100 may repeat the last one.
        if (i > 0 && i + 1 < events.size()) {
            EXPECT_LT(events[i - 1].code, events[i].code);
        }
    }
    const auto converted = brisquel::test::ReadPcm16(file);
    EXPECT_EQ(converted.info.samplerate, 44100);
    EXPECT_EQ(converted.info.channels, 2);
    EXPECT_EQ(converted.info.frames, 44100 * 2);
}

TEST(AudioExports, UnloadingTheLibraryStopsARunningConversion) {
    brisquel::test::TempRoot root;
    const auto file = root / "long.wav";
    brisquel::test::WriteAudio(file, 48000, 2, 48000 * 20, brisquel::test::Sine(48000, 440, 0.5));
    const std::string probe = AUDIO_UNLOAD_PROBE;
    const std::string library = RONDELINECTRL_FILE;
    const std::string path = file.string();
    char* argv[] = {const_cast<char*>(probe.c_str()), const_cast<char*>(library.c_str()),
                    const_cast<char*>(path.c_str()), nullptr};
    pid_t child = -1;
    ASSERT_EQ(posix_spawn(&child, probe.c_str(), nullptr, nullptr, argv, environ), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace exporttest
