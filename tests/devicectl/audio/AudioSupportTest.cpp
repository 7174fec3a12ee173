/*
 * Checks who is said to read an audio file, the kit or libsndfile, and what size is given for it,
 * then checks that opening something that is not a regular file fails quickly. FakeKit supplies
 * the kit's answers, while libsndfile works on real files in a temporary folder.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "devicectl/audio/AudioSupport.h"
#include "devicectl/audio/SndFile.h"
#include "tests/devicectl/audio/AudioFixtures.h"
#include "tests/support/HostilePaths.h"
#include "tests/support/TempRoot.h"

namespace brisquel::audio {
namespace {

// A kit whose answers are plain fields and do not depend on the path. An empty streamSize means
// that the kit could not size the file.
class FakeKit final : public KitAudioQuery {
public:
    bool started = true;
    bool accepts = false;
    std::optional<std::uint64_t> streamSize;
    bool IsStarted() const override { return started; }
    bool AcceptsAudioFile(const std::filesystem::path&) const override { return accepts; }
    std::optional<std::uint64_t> AudioStreamSize(const std::filesystem::path&) const override {
        return streamSize;
    }
};

TEST(AudioSupport, AnswersFromTheKitThenFromLibsndfile) {
    test::TempRoot root;
    const auto wav = root / "a.flac";
    // 22050 * 109 / 10 is 240345 frames, deliberately not a whole number of seconds.
    test::WriteAudio(
        wav, 22050, 1, 22050 * 109 / 10, [](sf_count_t, int) { return 0.1f; },
        SF_FORMAT_FLAC | SF_FORMAT_PCM_16);  // 10.9 s
    const auto text = root / "a.txt";
    std::ofstream(text) << "not audio";

    struct Case {
        const char* name;
        bool started;
        bool accepts;
        std::optional<std::uint64_t> kitSize;
        std::filesystem::path file;
        AudioFileSupport support;
        bool sized;
        std::uint64_t size;
    };
    // A kit that is not started rules a file out even when it would accept it. For libsndfile the
    // size counts whole seconds of 44.1 kHz 16-bit stereo: 10.9 s counts as 10, and 10 * 176400 is
    // 1764000 bytes.
    const Case cases[] = {
        {"kit not started", false, true, 5, wav, AudioFileSupport::Unsupported, false, 0},
        {"kit reads it", true, true, 123456, wav, AudioFileSupport::ByKit, true, 123456},
        {"kit reads it but fails to size it", true, true, std::nullopt, wav, AudioFileSupport::ByKit, false,
         0},
        {"libsndfile reads it", true, false, std::nullopt, wav, AudioFileSupport::NeedsConversion, true,
         1764000},
        {"nobody reads it", true, false, std::nullopt, text, AudioFileSupport::Unsupported, false, 0},
        {"missing", true, false, std::nullopt, root / "none.wav", AudioFileSupport::Unsupported, false, 0},
    };
    for (const Case& c : cases) {
        FakeKit kit;
        kit.started = c.started;
        kit.accepts = c.accepts;
        kit.streamSize = c.kitSize;
        EXPECT_EQ(IsAudioFileSupported(c.file, kit), c.support) << c.name;
        // Starts at 0 so the comparison below also shows that a failed call leaves no size behind.
        std::uint64_t size = 0;
        EXPECT_EQ(GetAudioAudioFileSize(c.file, kit, &size), c.sized) << c.name;
        EXPECT_EQ(size, c.size) << c.name;
    }
}

TEST(SndFileTest, ReadingAFileThatIsNotARegularFileFailsAtOnce) {
    brisquel::test::TempRoot root;
    for (const auto& hostile : brisquel::test::MakeHostilePaths(root.path())) {
        SCOPED_TRACE(hostile.what);
        // A path such as a FIFO can block a plain open until a writer comes, so the time limit is
        // part of the check: a refusal that first waits is a failure too.
        const auto start = std::chrono::steady_clock::now();
        const SndFile file = SndFile::Open(hostile.path, SFM_READ);
        EXPECT_FALSE(file.IsOpen());
        EXPECT_FALSE(file.openError().empty());
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    }
}

}  // namespace
}  // namespace brisquel::audio
