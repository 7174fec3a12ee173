/*
 * Records tracks into a raw disc image file and describes them in a cue sheet, either as a new
 * disc or as a further session of an existing one. The old sheet supplies the track and session
 * numbers to go on from, and the size of the image supplies the position. Sources are then read in
 * batches, data blocks are wrapped into raw sectors, and each batch is written at the running
 * sector position. The sheet is built in memory meanwhile and put in place last, so a write that
 * fails or is cancelled earlier leaves the previous sheet standing.
 */
#include "platform/burnkit/CdImageWriter.h"

#include <fcntl.h>
#include <unistd.h>
#include "platform/burnkit/Libburn.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/burnkit/CdImageFormat.h"
#include "platform/burnkit/CdSessionLayout.h"
#include "platform/burnkit/MediumFile.h"

namespace brisquel::burnkit {

namespace {

// Reads a burn source as the burning library would; the bytes read (fewer only at its end),
// or -1.
long ReadSource(burn_source* source, std::uint8_t* buffer, int size) {
    // A source may hand over less than was asked for, so reading goes on until the buffer is full
    // or the source ends. An error drops whatever was already gathered in this call.
    int done = 0;
    while (done < size) {
        const int n = source->read_xt ? source->read_xt(source, buffer + done, size - done)
                                      : source->read(source, buffer + done, size - done);
        if (n < 0) return -1;
        if (n == 0) break;
        done += n;
    }
    return done;
}

}  // namespace

std::uint32_t CdImageNextSessionStart(const std::string& image, const std::string& cueSheet) {
    const std::uint64_t imageBytes = RegularFileBytes(image);
    if (imageBytes == 0) return 0;
    std::ifstream in(cueSheet, std::ios::binary);
    const std::string cue{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // The gap depends on the number of the last session; a sheet without tracks, or one that
    // cannot be read, counts as session 1. A trailing part of a sector in the image is not
    // counted.
    const std::vector<int> sessions = CueTrackSessions(cue);
    return static_cast<std::uint32_t>(imageBytes / kRawSectorBytes) +
           SessionGapSectors(sessions.empty() ? 1 : sessions.back());
}

std::int32_t WriteCdImage(const std::string& image, const std::string& cueSheet, std::span<WriteTrack> tracks,
                          bool testWrite, const std::pair<std::string, std::string>& discText,
                          const std::atomic<bool>& cancel, const DriveCallback& callback, KitError& error) {
    const std::uint64_t imageBytes = RegularFileBytes(image);
    // Without both an image with content and its sheet, the write starts a new disc, and any
    // content of the image is cut off below.
    const bool appending = imageBytes > 0 && std::filesystem::is_regular_file(cueSheet);
    std::string cue;
    if (appending) {
        std::ifstream in(cueSheet, std::ios::binary);
        cue.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } else {
        // The pair holds the performer first and the title second, the reverse of the order
        // CueHeader takes.
        cue = CueHeader(std::filesystem::path(image).filename().string(), Latin1(discText.second),
                        Latin1(discText.first));
    }
    const std::vector<int> sessions = CueTrackSessions(cue);
    // Track numbers continue from the count of tracks already in the sheet, and go up before each
    // use.
    int number = static_cast<int>(sessions.size());
    std::uint64_t total = 0;
    // Counted in source bytes, as the written count is, so the zeros and sector headers added here
    // do not show in the progress.
    for (const auto& t : tracks) total += static_cast<std::uint64_t>(t.source->get_size(t.source));

    Fd out(testWrite ? -1 : ::open(image.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    if (!testWrite && out.get() < 0) return SystemFailure(error, "Cannot write " + image, errno);
    // Tracks added to a disc left open are a session of their own, past the gap after the last.
    const std::uint32_t end = appending ? static_cast<std::uint32_t>(imageBytes / kRawSectorBytes) : 0;
    // Must be worked out before the file is resized, since it is measured from the size of the
    // image.
    std::uint32_t at = appending ? CdImageNextSessionStart(image, cueSheet) : 0;
    if (appending) cue += CueSession(sessions.empty() ? 1 : sessions.back() + 1);
    // For an added session this lengthens the file over the gap, which then reads as zeros; for a
    // new disc it empties the file.
    if (!testWrite && ::ftruncate(out.get(), static_cast<off_t>(std::uint64_t{at} * kRawSectorBytes)) != 0)
        return SystemFailure(error, "Cannot write " + image, errno);
    // Writes at sector `at` without moving it; the callers advance it only after success. In a
    // test write it reports success at once, so everything around it still runs.
    auto put = [&](const std::uint8_t* data, std::size_t bytes) {
        if (testWrite) return true;
        std::size_t done = 0;
        while (done < bytes) {
            const ssize_t n = ::pwrite(out.get(), data + done, bytes - done,
                                       static_cast<off_t>(std::uint64_t{at} * kRawSectorBytes + done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    };

    callback(KitCallbackNumber::WriteStarted, 0, 0);
    std::uint64_t written = 0;
    constexpr std::uint32_t kSectorsPerRead = 16;
    std::vector<std::uint8_t> input(kSectorsPerRead * kRawSectorBytes),
        sectors(kSectorsPerRead * kRawSectorBytes);
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        const auto& track = tracks[i];
        if (tracks.size() > 1) callback(KitCallbackNumber::TrackProgress, i + 1, tracks.size());
        // Only the first track of an added session gets the old end of the image as its gap start;
        // for the others both positions are equal, which leaves INDEX 00 out.
        cue += CueTrack(++number, track.audio, at, Latin1(track.cdTextTitle), Latin1(track.cdTextPerformer),
                        i == 0 && appending ? end : at);
        const std::uint32_t trackStart = at;
        const std::uint32_t unit = track.audio ? kRawSectorBytes : kDataBlockBytes;
        for (;;) {
            if (cancel) return error.Set(kExceptionCancelled, "Write cancelled");
            const long got = ReadSource(track.source, input.data(), static_cast<int>(kSectorsPerRead * unit));
            if (got < 0)
                return error.Set(kExceptionFailed,
                                 "Cannot read the source of track " + std::to_string(number));
            if (got == 0) break;
            // The last sector of a track is filled up with zeros.
            const std::uint32_t count =
                static_cast<std::uint32_t>((static_cast<std::uint64_t>(got) + unit - 1) / unit);
            std::fill(input.begin() + got, input.begin() + std::ptrdiff_t{count} * unit, 0);
            const std::uint8_t* data = input.data();
            if (!track.audio) {
                for (std::uint32_t k = 0; k < count; ++k) {
                    MakeMode1Sector(
                        at + k, std::span(input).subspan(std::size_t{k} * kDataBlockBytes, kDataBlockBytes),
                        std::span(sectors).subspan(std::size_t{k} * kRawSectorBytes, kRawSectorBytes));
                }
                data = sectors.data();
            }
            // A write of 0 bytes fails without setting errno, hence the fallback to EIO.
            if (!put(data, std::size_t{count} * kRawSectorBytes))
                return SystemFailure(error, "Cannot write " + image, errno ? errno : EIO);
            at += count;
            written += static_cast<std::uint64_t>(got);
            callback(KitCallbackNumber::WriteProgress, total, written);
            // A short batch means the source has ended. A source that ends exactly on a full batch
            // is caught by the empty read above instead.
            if (got < static_cast<long>(kSectorsPerRead * unit)) break;
        }
        // A data track shorter than a CD's shortest track is filled up with empty sectors.
        if (!track.audio) {
            std::fill(input.begin(), input.begin() + kDataBlockBytes, 0);
            // Each filler sector is built anew because its header carries its own address. A data
            // track whose source is empty is filled up from its first sector.
            for (; at - trackStart < kShortestCdTrackSectors; ++at) {
                MakeMode1Sector(at, std::span(input).first(kDataBlockBytes),
                                std::span(sectors).first(kRawSectorBytes));
                if (!put(sectors.data(), kRawSectorBytes))
                    return SystemFailure(error, "Cannot write " + image, errno ? errno : EIO);
            }
        }
    }
    if (!testWrite) {
        // The cue sheet is replaced whole: a reader never sees half of it.
        const std::string temporary = cueSheet + ".new";
        {
            // The inner scope closes the stream before the rename, and the flush brings a failed
            // write to light while the old sheet is still in place.
            std::ofstream sheet(temporary, std::ios::binary | std::ios::trunc);
            sheet << cue;
            if (!sheet.flush()) return SystemFailure(error, "Cannot write " + temporary, errno ? errno : EIO);
        }
        std::error_code failure;
        std::filesystem::rename(temporary, cueSheet, failure);
        if (failure)
            return error.Set(kExceptionSystem, "Cannot write " + cueSheet + ": " + failure.message(),
                             static_cast<std::uint32_t>(failure.value()));
    }
    // Sent after a test write too, but not after a failure or a cancelled write.
    callback(KitCallbackNumber::WriteDone, 0, 0);
    return kExceptionNone;
}

}  // namespace brisquel::burnkit
