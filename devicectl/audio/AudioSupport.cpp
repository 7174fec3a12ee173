/*
 * Decides whether and how a file can go on a CD by asking the kit first and libsndfile second;
 * with the kit not started, both queries answer no without looking at the file.
 */
#include "devicectl/audio/AudioSupport.h"

#include "devicectl/audio/AudioTypes.h"
#include "devicectl/audio/SndFile.h"

namespace brisquel::audio {

bool SndfileReadsAudio(const std::filesystem::path& path, SF_INFO* info) {
    SndFile file = SndFile::Open(path, SFM_READ);
    if (!file.IsOpen()) return false;
    SF_INFO found = file.info();
    if (sf_format_check(&found) == SF_FALSE || found.samplerate <= 0 || found.channels <= 0) return false;
    if (info != nullptr) *info = found;
    return true;
}

AudioFileSupport IsAudioFileSupported(const std::filesystem::path& path, const KitAudioQuery& kit) {
    if (!kit.IsStarted()) return AudioFileSupport::Unsupported;
    if (kit.AcceptsAudioFile(path)) return AudioFileSupport::ByKit;
    return SndfileReadsAudio(path) ? AudioFileSupport::NeedsConversion : AudioFileSupport::Unsupported;
}

bool GetAudioAudioFileSize(const std::filesystem::path& path, const KitAudioQuery& kit, std::uint64_t* size) {
    if (!kit.IsStarted()) return false;
    if (kit.AcceptsAudioFile(path)) {
        // Once the kit accepts the file its figure is final: a missing size fails the call instead
        // of falling back on libsndfile.
        const auto bytes = kit.AudioStreamSize(path);
        if (!bytes) return false;
        *size = *bytes;
        return true;
    }
    SF_INFO info{};
    if (!SndfileReadsAudio(path, &info)) return false;
    // Integer division drops the last part of a second: 100000 frames at 44100 Hz count as 2
    // seconds.
    const auto wholeSeconds =
        static_cast<std::uint64_t>(info.frames) / static_cast<std::uint64_t>(info.samplerate);
    *size = wholeSeconds * kCdBytesPerSecond;
    return true;
}

}  // namespace brisquel::audio
