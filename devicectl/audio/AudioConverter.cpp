/*
 * Converts an audio file in place to a WAV file at the CD rate and channel count. The audio is
 * resampled through a scratch file into a temporary output in the source's folder, and
 * ReplaceWithConverted swaps that in only once it is closed and synced. Until then the source is
 * only read, so a failure or a cancel leaves it as it was. ConvertAudioFile wraps the work so that
 * the progress reporter hears the final status on every return path.
 */
#include "devicectl/audio/AudioConverter.h"

#include <sndfile.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "common/Paths.h"
#include "devicectl/audio/AudioReplacement.h"
#include "devicectl/audio/AudioResampler.h"
#include "devicectl/audio/AudioTempFile.h"
#include "devicectl/audio/ProgressReporter.h"
#include "devicectl/audio/SndFile.h"

namespace brisquel::audio {
namespace {

// The library's application-data folder, where the scratch file goes.
constexpr const char* kLibraryFolder = "RondelineCtrl";
constexpr const char* kTempPrefix = "audio";

ConversionStatus Fail(std::string* error, std::string reason) {
    if (error != nullptr) *error = std::move(reason);
    return ConversionStatus::Failed;
}

std::string Errno() {
    return std::strerror(errno);
}

void CopyMetadata(SndFile& source, SndFile& output) {
    // Counts through libsndfile's consecutive string kinds from title to date; those the source
    // does not have are skipped.
    for (int kind = SF_STR_TITLE; kind <= SF_STR_DATE; ++kind) {
        if (const char* text = sf_get_string(source.get(), kind); text != nullptr) {
            sf_set_string(output.get(), kind, text);
        }
    }
    SF_INSTRUMENT instrument{};
    if (sf_command(source.get(), SFC_GET_INSTRUMENT, &instrument, sizeof instrument) == SF_TRUE) {
        sf_command(output.get(), SFC_SET_INSTRUMENT, &instrument, sizeof instrument);
    }
}

ConversionStatus Convert(const std::filesystem::path& sourcePath, int converterType,
                         const ConversionOptions& options, ProgressReporter& progress, std::string* error) {
    std::filesystem::path backup = sourcePath;
    backup += ".bak";
    std::error_code ec;
    // Checked before any work is done. symlink_status does not follow links, so even a dangling
    // link at the backup name, such as song.wav.bak for song.wav, stops the conversion.
    if (std::filesystem::exists(std::filesystem::symlink_status(backup, ec))) {
        return Fail(error, backup.string() + " exists already");
    }

    SndFile source = SndFile::Open(sourcePath, SFM_READ);
    if (!source.IsOpen())
        return Fail(error, "cannot read " + sourcePath.string() + ": " + source.openError());
    SF_INFO sourceInfo = source.info();
    // The sample rate is a divisor further down, so zero must not get past this check.
    if (sf_format_check(&sourceInfo) == SF_FALSE || sourceInfo.samplerate <= 0 || sourceInfo.channels <= 0) {
        return Fail(error, sourcePath.string() + " has an unusable audio format");
    }

    SF_INFO target{};
    target.samplerate = kCdSampleRate;
    target.channels = kCdChannels;
    target.format = kCdWavFormat;
    if (sf_format_check(&target) == SF_FALSE)
        return Fail(error, "libsndfile cannot write CD audio WAV files");
    // The cast drops the fraction: 1000 frames at 48000 Hz make 918.75 at 44100 Hz, so 918 are
    // expected.
    const auto expectedFrames = static_cast<sf_count_t>(static_cast<double>(sourceInfo.frames) *
                                                        kCdSampleRate / sourceInfo.samplerate);

    AudioTempFile scratchFile =
        AudioTempFile::Create(paths::AppDataFolder(kLibraryFolder), kTempPrefix, error);
    if (!scratchFile.IsOpen()) return ConversionStatus::Failed;
    // Without a name the scratch data lives only as long as its open descriptor, so the system
    // frees it even when the process dies.
    scratchFile.Unlink();

    // A bare file name has an empty parent path, which stands for the current folder. Sharing the
    // source's folder keeps the output on the same file system, where a rename into place is
    // possible.
    const std::filesystem::path folder = sourcePath.has_parent_path() ? sourcePath.parent_path() : ".";
    AudioTempFile outputFile = AudioTempFile::Create(folder, kTempPrefix, error);
    if (!outputFile.IsOpen()) return ConversionStatus::Failed;
    struct stat sourceStat {};
    // The output takes over the source's permission bits. This is best effort: if either call
    // fails, the conversion goes on with the mode the file already has.
    if (::stat(sourcePath.c_str(), &sourceStat) == 0) ::fchmod(outputFile.fd(), sourceStat.st_mode & 07777);
    SndFile output = SndFile::OpenFd(outputFile.fd(), SFM_WRITE, target);
    if (!output.IsOpen())
        return Fail(error, "cannot write " + outputFile.path().string() + ": " + output.openError());
    // Done before any samples are written, so that libsndfile can put the strings in the header
    // ahead of the audio.
    CopyMetadata(source, output);

    const double ratio = static_cast<double>(kCdSampleRate) / sourceInfo.samplerate;
    const ConversionStatus status =
        ResampleAudio(sourcePath, source, scratchFile.fd(), output, expectedFrames, converterType, ratio,
                      sourceInfo.channels, 1.0f, options, progress, error);
    // Cancelled leaves here as well as Failed, before anything has touched the source's place.
    if (status != ConversionStatus::Done) return status;

    // Closing completes the WAV header, so it comes before the sync, which then covers the whole
    // file.
    if (!output.Close()) return Fail(error, "cannot finish " + outputFile.path().string());
    if (!outputFile.Sync()) return Fail(error, "cannot write " + outputFile.path().string() + ": " + Errno());
    source.Close();

    if (!ReplaceWithConverted(sourcePath, outputFile.path(), backup, error)) return ConversionStatus::Failed;
    // Called only after the replacement has succeeded; on every earlier return the file is still a
    // temporary one.
    outputFile.Keep();
    return ConversionStatus::Done;
}

}  // namespace

ConversionStatus ConvertAudioFile(const std::filesystem::path& source, int converterType,
                                  const ProgressSink& progress, std::string* error) {
    return ConvertAudioFile(source, converterType, ConversionOptions{}, progress, error);
}

ConversionStatus ConvertAudioFile(const std::filesystem::path& source, int converterType,
                                  const ConversionOptions& options, const ProgressSink& progress,
                                  std::string* error) {
    ProgressReporter reporter(progress);
    const ConversionStatus status = Convert(source, converterType, options, reporter, error);
    reporter.Finish(status);
    return status;
}

}  // namespace brisquel::audio
