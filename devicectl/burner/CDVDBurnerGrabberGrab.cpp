// Reading discs with the burner object: the whole disc into one image, every track into a
// file, the raw track reader, streaming and the CDDB names of audio rips.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "devicectl/burner/CDVDBurnerGrabber.h"
#include "devicectl/burner/RipNames.h"
#include "devicectl/burner/VolumeDescriptor.h"
#include "devicectl/cddb/CCDDB.h"
#include "devicectl/exports/BurnerResultText.h"
#include "devicectl/exports/CallbackProtocol.h"
#include "devicectl/exports/LibraryApp.h"

namespace rondelinectrl {

namespace kit = brisquel::burnkit;

namespace {

// GrabTrackEx asks for at most this many blocks per command. At 2048 bytes a block, 32 blocks are
// 65536 bytes, exactly kReadBuffer, so the two constants must change together: a larger count
// alone would make the write run past the end of the buffer.
constexpr std::uint32_t kBlocksPerRead = 32;
constexpr std::size_t kReadBuffer = 65536;
constexpr std::uint32_t kSafeSpeedKBps = 1352;
constexpr const char* kReadFailed = "Read Failed.";

// A file descriptor closed on every way out.
class OutFile {
public:
    // Opening truncates, so the old content of an existing file is gone at once, before a single
    // block has been read. A failed open shows only through Ok().
    explicit OutFile(const std::string& path)
        : fd_(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)) {}
    ~OutFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    OutFile(const OutFile&) = delete;
    OutFile& operator=(const OutFile&) = delete;
    bool Ok() const { return fd_ >= 0; }
    // Loops because write may take only part of the data. An interrupted call is repeated, and a
    // return of 0 counts as failure, since otherwise the loop could spin without moving forward.
    bool Write(const std::uint8_t* data, std::size_t bytes) {
        while (bytes) {
            const ssize_t n = ::write(fd_, data, bytes);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            data += n;
            bytes -= static_cast<std::size_t>(n);
        }
        return true;
    }
    // Closing by hand reports errors that surface only at close, which the destructor drops. fd_
    // is reset first so that the destructor does not close the same number again. Call it only
    // while Ok() holds.
    bool Close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

// The number is not padded: track 7 gives "_Track7" and track 12 gives "_Track12".
std::string TrackSuffix(int track) {
    return "_Track" + std::to_string(track);
}

}  // namespace

// The folder is later joined to file names by plain concatenation, so it has to end with its
// separator. An empty folder has a meaning of its own for track rips: NameTracks then puts master
// images into the application data folder.
void CDVDBurnerGrabber::InitRip(std::string_view ripFolder, int safeReadingFixed) {
    ripFolder_ = std::string(ripFolder);
    options_.safeReadingFixed = safeReadingFixed;
}

// --- CDDB ---

bool CDVDBurnerGrabber::GetCDDBInfo() {
    namespace cddb = brisquel::cddb;
    // The positions serve twice: they give the disc id and also go into the query itself. Nothing
    // is written to the track table until both the query and the read have succeeded, so a failed
    // lookup leaves the table as it was.
    std::vector<cddb::CCDDBTrackPosition> positions;
    if (!cddb::CCDDB::GetTrackPositions(positions, drive_->path)) return false;
    const std::uint32_t discId = cddb::CCDDB::ComputeDiscId(positions);
    // Network waits are real time, whatever clock the drive steps run on.
    cddb::CCDDB client(env_.cddbOptions ? env_.cddbOptions() : cddb::LoadCddbOptions());
    std::vector<cddb::CCDDBQueryResult> results;
    // When several entries match, the first one is taken and the user is not asked.
    if (!client.Query(client.Site(), discId, positions, results) || results.empty()) return false;
    cddb::CddbRecord record;
    if (!client.Read(client.Site(), results.front().category, discId, record)) return false;
    // The disc entry carries the album; each track its own title, so a disc written from
    // this table names its tracks as the original did.
    tracks_.SetCDTextArtist(record.artist, 0);
    tracks_.SetCDTextTitle(record.title, 0);
    // The record comes from outside and may list more titles than the table has room for, so the
    // count is capped before it is used as an index.
    const std::size_t count = std::min<std::size_t>(record.trackTitles.size(), TrackTable::kMaxTrack);
    for (std::size_t i = 0; i < count; ++i) {
        const int track = static_cast<int>(i) + 1;
        tracks_.SetCDTextArtist(record.artist, track);
        tracks_.SetCDTextTitle(record.trackTitles[i], track);
        // At this point the field holds only a cleaned title, not a path. NameTracks reads it as a
        // name part and then overwrites it with the full path.
        tracks_.At(track).file = SafeFileName(record.trackTitles[i]);
    }
    return true;
}

// --- whole-disc grabs ---

std::uint32_t CDVDBurnerGrabber::FinishKitGrab(std::int32_t exception) {
    kitCall_ = false;
    SafeReading(false);
    safeReadingOn_ = false;
    if (exception != kit::kExceptionNone) {
        // The code is stored here as well because GrabTrackEx can return a bare number without
        // having put it into error_; the exception log is written after that.
        error_.exception = exception;
        WriteExceptionLog();
        Log(kReadFailed);
        return exception == kit::kExceptionCancelled ? BurnerCode::Cancelled : BurnerCode::KitCallFailed;
    }
    // The final 100 percent report can still be refused. The image is then complete on disk, yet
    // the caller gets Cancelled.
    if (Send(DiscEventKind::ReadProgress, 100, 0) == 0) return BurnerCode::Cancelled;
    return BurnerCode::Success;
}

std::uint32_t CDVDBurnerGrabber::GrabCD(std::string_view target, int first, int second, int third, int fourth,
                                        int fifth, int sixth) {
    // The step is announced before the object is checked, so a refusal by the receiver yields
    // Cancelled even when no drive handle exists.
    if (Send(DiscEventKind::StepStarts) == 0) return BurnerCode::Cancelled;
    if (!created_ || !handle_ || !IsUpStart()) return BurnerCode::NotCreated;
    // 2352 bytes is the size of a raw CD sector; the DVD variant counts in 2048-byte blocks
    // instead. The values must be set before the read starts, as the progress figures depend on
    // them.
    InitCallbackVars(2352, 176);
    SafeReading(true);
    safeReadingOn_ = true;
    kitCall_ = true;
    const auto exception = handle_->GrabCD(target, {first, second, third, fourth, sixth, fifth}, error_);
    return FinishKitGrab(exception);
}

// Same course as GrabCD, with the block size and rate figures of a DVD and the kit's DVD call.
// FinishKitGrab again clears the flags set here.
std::uint32_t CDVDBurnerGrabber::GrabDVD(std::string_view target, int first, int second, int third,
                                         int fourth, int fifth) {
    if (Send(DiscEventKind::StepStarts) == 0) return BurnerCode::Cancelled;
    if (!created_ || !handle_ || !IsUpStart()) return BurnerCode::NotCreated;
    InitCallbackVars(2048, 1385);
    SafeReading(true);
    safeReadingOn_ = true;
    kitCall_ = true;
    const auto exception = handle_->GrabDVD(target, {first, second, third, fourth, fifth}, error_);
    return FinishKitGrab(exception);
}

std::uint32_t CDVDBurnerGrabber::GrabDisc(std::string_view target, const kit::TocInformation& toc, int a,
                                          int b, int c, int d) {
    // The table of contents decides the path: a CD goes straight to GrabCD, and only a DVD passes
    // through the protection and region queries below.
    if (!toc.dvd) return GrabCD(target, 1, a, b, c, 1, d);
    // Read for the record only: a failure just leaves its line in the event log.
    std::uint8_t system = 0, mask = 0;
    std::array<std::uint8_t, 5> rpc{};
    GetDVDProtectionSystem(system);
    GetDVDRegionMask(mask);
    GetRPC(rpc);
    return GrabDVD(target, 1024, a, b, c, d);
}

// --- tracks ---

std::uint32_t CDVDBurnerGrabber::GrabTracks(int count, bool dvd, int x, int y, int z, int interval) {
    // The loop is steered by the table, not by count: it ends at the first entry without a file
    // name. NameTracks therefore has to clear the names behind the last real track. count serves
    // as the total in progress reports and helps to choose the read method.
    for (int track = 1; track <= TrackTable::kMaxTrack && !tracks_.Entry(track).file.empty(); ++track) {
        if (Send(DiscEventKind::TrackProgress, static_cast<std::uint32_t>(count),
                 static_cast<std::uint32_t>(track)) == 0) {
            return BurnerCode::Cancelled;
        }
        if (!created_ || !handle_ || !IsUpStart()) return BurnerCode::NotCreated;
        InitCallbackVars(dvd ? 2048 : 2352, dvd ? 1385 : 176);
        SafeReading(true);
        safeReadingOn_ = true;
        kitCall_ = true;
        const std::string file = tracks_.Entry(track).file;
        std::int32_t exception = kit::kExceptionNone;
        // Only a DVD with several tracks is read block by block through GrabTrackEx. A CD, or a
        // DVD with a single track, goes to the kit's own track reader, and the fast TOC setting is
        // switched on just for that call.
        if (dvd && count > 1) {
            exception = GrabTrackEx(static_cast<std::uint32_t>(track), file, x, y, z, interval);
        } else {
            env_.kit->SetFastReadToc(true);
            exception = handle_->GrabTrack(static_cast<std::uint32_t>(track), file, error_);
            env_.kit->SetFastReadToc(false);
        }
        // The first track that fails or is cancelled ends the whole rip. Files of the tracks
        // before it stay in place.
        if (const auto result = FinishKitGrab(exception)) return result;
    }
    return BurnerCode::Success;
}

// Reads one track with SCSI READ(10) commands and appends the blocks to the target file. It
// returns a kit exception code, not a BurnerCode; FinishKitGrab does the translation. A failure or
// cancel part way leaves the file with the blocks written so far.
std::int32_t CDVDBurnerGrabber::GrabTrackEx(std::uint32_t track, std::string_view target, int, int, int,
                                            int interval) {
    // No retries and the drive's own time-outs, so a bad block fails fast; the outcome of
    // these settings does not matter to the read.
    RecoveryParameters recovery;
    recovery.readRetryCount = 0;
    SetReadWriteErrorRecoveryParameter(recovery);
    TimeoutParameters timeouts;
    timeouts.tmoe = true;
    SetTimeoutAndProtectParameter(timeouts);

    TrackSummary summary;
    std::uint32_t size = 0;
    // The track is looked up before the file is opened, so a failure here does not truncate a file
    // that already exists under that name.
    if (!GetTrackInformationEx(track, summary, &size)) return 2;
    const std::uint32_t start = summary.startAddress;
    // Computed in 64 bits so that start plus size cannot wrap around in 32 bits and end the loop
    // too early.
    const std::uint64_t end = std::uint64_t{start} + size;

    const std::string path(target);
    OutFile out(path);
    if (!out.Ok())
        return error_.Set(kit::kExceptionSystem, "Cannot write " + path, static_cast<std::uint32_t>(errno));
    std::vector<std::uint8_t> buffer(kReadBuffer);
    std::uint64_t lastReportMs = env_.clock->NowMs();
    // The interval is in seconds: 1 becomes 1000 ms. A negative value counts as 0, which allows a
    // report after each read for which the clock has advanced.
    const std::uint64_t periodMs = static_cast<std::uint64_t>(std::max(interval, 0)) * 1000;
    for (std::uint64_t address = start; address < end;) {
        // The last command is cut to what is left. A track of 100 blocks is read as 32, 32, 32 and
        // 4.
        const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(kBlocksPerRead, end - address));
        // READ(10) takes the block address in bytes 2 to 5 and the block count in bytes 7 and 8,
        // high byte first. Address 0x00012345 becomes 00 01 23 45. Nine values are given for ten
        // bytes; the language sets the last one to zero.
        const std::uint8_t command[10]{0x28,
                                       0,
                                       static_cast<std::uint8_t>(address >> 24),
                                       static_cast<std::uint8_t>(address >> 16),
                                       static_cast<std::uint8_t>(address >> 8),
                                       static_cast<std::uint8_t>(address),
                                       0,
                                       static_cast<std::uint8_t>(n >> 8),
                                       static_cast<std::uint8_t>(n)};
        if (const auto exception = handle_->ExecuteGeneric(command, buffer, kit::DataDirection::Read, error_))
            return exception;
        // Only the blocks asked for are written, not the whole buffer, which still holds older
        // data behind a short read. A final read of 4 blocks writes 8192 bytes.
        if (!out.Write(buffer.data(), std::size_t{n} * 2048))
            return error_.Set(kit::kExceptionSystem, "Cannot write " + path,
                              static_cast<std::uint32_t>(errno));
        address += n;
        const std::uint64_t done = address - start;
        CalculateSpeed(done);
        // While the measured speed is below the limit, the drive has to answer that it is ready
        // before the next read is sent; if it does not, the track ends with that exception.
        if (currentSpeed_ < kSafeSpeedKBps) {
            if (const auto exception = handle_->TestUnitReady(error_)) return exception;
        }
        const std::uint64_t now = env_.clock->NowMs();
        // Cancelling is noticed only when a report is sent, so a longer interval also makes the
        // read slower to stop.
        if (now - lastReportMs > periodMs) {
            lastReportMs = now;
            // The product is formed in 64 bits and cannot overflow for a 32-bit block count. With
            // 100 blocks, the first read of 32 gives 32 percent.
            const auto percent = static_cast<std::uint32_t>(size ? done * 100 / size : 0);
            if (Send(DiscEventKind::ReadProgress, percent, CalculateAverageSpeed()) == 0)
                return error_.Set(kit::kExceptionCancelled, "Read cancelled");
        }
    }
    // A close that fails counts as a failed read, because data accepted by write may still not
    // have reached the file.
    if (!out.Close())
        return error_.Set(kit::kExceptionSystem, "Cannot write " + path, static_cast<std::uint32_t>(errno));
    return kit::kExceptionNone;
}

// --- names ---

std::optional<std::string> CDVDBurnerGrabber::VolumeLabel(const kit::TocInformation& toc) {
    // The descriptors of the newest session: block 16 of its first data track.
    std::uint32_t sessionStart = 0;
    std::uint8_t session = 0;
    for (const auto& track : toc.tracks) {
        // The strict comparison keeps the first data track of each newer session. With data tracks
        // in sessions 1, 1, 2 and 2 the third one is chosen. If there is no data track, the start
        // stays at 0.
        if (!track.audio && track.session > session) {
            session = track.session;
            sessionStart = track.startAddress;
        }
    }
    // A local error object keeps a failed label read out of error_, since a missing label is no
    // reason to fail the grab.
    kit::KitError error;
    const auto facts = ReadVolumeDescriptors(
        [&](std::uint32_t address, std::span<std::uint8_t, 2048> block) {
            const std::uint8_t command[10]{0x28,
                                           0,
                                           static_cast<std::uint8_t>(address >> 24),
                                           static_cast<std::uint8_t>(address >> 16),
                                           static_cast<std::uint8_t>(address >> 8),
                                           static_cast<std::uint8_t>(address),
                                           0,
                                           0,
                                           1};
            return handle_->ExecuteGeneric(command, block, kit::DataDirection::Read, error) ==
                   kit::kExceptionNone;
        },
        sessionStart);
    if (!facts) return std::nullopt;
    return facts->label;
}

std::string CDVDBurnerGrabber::DiscImageName(const kit::TocInformation& toc) {
    const std::string stamp = CompactStamp(env_.localTime());
    std::string name;
    // The first track decides the kind of disc: with audio in front the name comes from CDDB as
    // artist and title, otherwise from the volume label. An empty track list takes the label path
    // too.
    if (!toc.tracks.empty() && toc.tracks.front().audio) {
        if (GetCDDBInfo()) {
            name = SafeFileName(tracks_.Entry(0).cdTextArtist + "_" + tracks_.Entry(0).cdTextTitle);
        }
    } else if (const auto label = VolumeLabel(toc)) {
        name = SafeFileName(*label);
    }
    // An empty label or a name that would leave the folder falls back to the stamp.
    if (name.empty() || !LiesInside(ripFolder_, name)) name = stamp;
    return name;
}

// Fills the table entries that GrabTracks works through and returns the number of tracks found.
// With none found it returns 0 before touching the table.
int CDVDBurnerGrabber::NameTracks(const kit::TocInformation& toc) {
    // Find the tracks first: a single track is named without its number.
    std::vector<TrackSummary> found;
    std::vector<std::uint32_t> sizes;
    for (std::uint32_t t = 1; t <= TrackTable::kMaxTrack; ++t) {
        TrackSummary summary;
        std::uint32_t size = 0;
        // The first track that gives no information marks the end of the disc. Probing the drive
        // this way still finds tracks when the table of contents could not be read.
        if (!GetTrackInformationEx(t, summary, &size)) break;
        found.push_back(summary);
        sizes.push_back(size);
    }
    const int count = static_cast<int>(found.size());
    if (count == 0) return 0;
    // Without a table of contents the mode of the first track decides, with values below 4 taken
    // as audio: mode 0 leads to .wav and mode 4 to .iso. The choice holds for the whole disc, not
    // track by track.
    const bool audio = !toc.tracks.empty() ? toc.tracks.front().audio : found.front().trackMode < 4;
    const std::tm now = env_.localTime();
    const std::string stamp = CompactStamp(now);
    const std::string extension = audio ? ".wav" : ".iso";
    const bool master = ripFolder_.empty();
    std::filesystem::path masterFolder;
    bool cddb = false;
    std::optional<std::string> label;
    // Without a rip folder the tracks become master images in the application data folder. Earlier
    // master images are deleted first, and neither CDDB nor the label is asked because the names
    // are fixed.
    if (master) {
        masterFolder = env_.appDataFolder ? env_.appDataFolder() : LibraryApp().AppDataFolder();
        DeleteMasterImages(masterFolder);
    } else if (audio) {
        cddb = GetCDDBInfo();
    } else {
        label = VolumeLabel(toc);
        if (label) *label = SafeFileName(*label);
    }
    const std::string labelStamp = LabelStamp(now);
    for (int t = 1; t <= count; ++t) {
        const auto& summary = found[static_cast<std::size_t>(t - 1)];
        const std::string numbered = count == 1 ? std::string() : TrackSuffix(t);
        std::string file;
        if (master) {
            file = (masterFolder / ("Master_Track" + std::to_string(t) + ".iso")).string();
        } else {
            std::string name;
            // The entry still holds the bare title from GetCDDBInfo here, so the name must be
            // built before the assignment below replaces it with the path. A track without a title
            // falls through to the stamp.
            if (cddb && !tracks_.Entry(t).file.empty()) {
                name = SafeFileName(tracks_.Entry(0).cdTextArtist + "_" + tracks_.Entry(0).cdTextTitle + "_" +
                                    tracks_.Entry(t).file) +
                       extension;
            } else if (!cddb && label && !label->empty()) {
                // A label DATA on a disc with several tracks gives DATA_Track2 for the second one,
                // followed by the label stamp and the extension. With a single track the number
                // part is empty.
                name = *label + numbered + labelStamp + extension;
            }
            // No usable outside name (none found, an empty label, one that would leave the
            // folder): the stamp.
            if (name.empty() || !LiesInside(ripFolder_, name)) name = stamp + numbered + extension;
            file = ripFolder_ + name;
        }
        auto& entry = tracks_.At(t);
        entry.file = file;
        entry.session = summary.session;
        entry.mode = summary.trackMode;
        entry.size = std::uint64_t{sizes[static_cast<std::size_t>(t - 1)]} * 2048;
    }
    // CDDB may know more titles than the disc has tracks: those are no tracks to read.
    for (int t = count + 1; t <= TrackTable::kMaxTrack; ++t) tracks_.At(t).file.clear();
    return count;
}

// --- workers ---

std::uint32_t CDVDBurnerGrabber::PrepareGrab(kit::DiscInformation& disc) {
    if (const auto loaded = Load(0)) return loaded;
    if (const auto ready = TestUnitReady()) return ready;
    if (!created_ || !handle_ || !IsUpStart()) return BurnerCode::NotCreated;
    // Speed is a matter of comfort: failing to set or read it does not stop the grab, and the
    // stored speeds are then left unchanged. The disc information is required, as the callers test
    // it for a blank disc.
    KitOk(handle_->SetSpeeds(kit::kFastestSpeed, kit::kFastestSpeed, error_));
    kit::Speeds speeds;
    if (KitOk(handle_->GetSpeeds(speeds, error_))) {
        drive_->speeds = {speeds.maxRead, speeds.maxWrite, speeds.currentRead, speeds.currentWrite};
    }
    if (!KitOk(handle_->GetDiscInformation(disc, error_))) return BurnerCode::DiscInfoFailed;
    return BurnerCode::Success;
}

std::uint32_t CDVDBurnerGrabber::GrabDiscBody() {
    // The steps run inside a lambda so that each early return still reaches the Eject below.
    const std::uint32_t result = [&]() -> std::uint32_t {
        kit::DiscInformation disc;
        if (const auto prepared = PrepareGrab(disc)) return prepared;
        kit::TocInformation toc;
        // The result is not tested here. If the read fails and leaves the track list empty, the
        // run ends below with NoTracks, or with DiscBlank when the disc is blank.
        KitOk(handle_->GetTOCInformation(toc, error_), true);
        ChooseSpeeds(toc.dvd, false);
        if (disc.discStatus == kit::kDiscBlank) return BurnerCode::DiscBlank;
        if (toc.tracks.empty()) return BurnerCode::NoTracks;
        return GrabDisc(ripFolder_ + DiscImageName(toc), toc, 1, 1, 0, 1);
    }();
    Eject();
    return result;
}

std::uint32_t CDVDBurnerGrabber::GrabTracksBody() {
    // A rip starts from an empty table: no name or CD-Text of an earlier disc may stay.
    tracks_.ClearNamesAndText();
    const std::uint32_t result = [&]() -> std::uint32_t {
        kit::DiscInformation disc;
        if (const auto prepared = PrepareGrab(disc)) return prepared;
        kit::TocInformation toc;
        KitOk(handle_->GetTOCInformation(toc, error_), true);
        if (disc.discStatus == kit::kDiscBlank) return BurnerCode::DiscBlank;
        // Has to run before ChooseSpeeds and GrabTracks: the first reads the mode of track 1 from
        // the table, the second takes its file names from there.
        const int count = NameTracks(toc);
        if (count == 0) return BurnerCode::NoTracks;
        ChooseSpeeds(toc.dvd, !toc.dvd && tracks_.Entry(1).mode == 0);
        return GrabTracks(count, toc.dvd, 1, 1, 0, 1);
    }();
    Eject();
    return result;
}

// Looks at the disc first and then picks the direction. The failure paths eject here themselves,
// while GrabTracksBody loads, checks and ejects again on its own.
std::uint32_t CDVDBurnerGrabber::StreamingBody() {
    if (const auto loaded = Load(0)) {
        Eject();
        return loaded;
    }
    if (const auto ready = TestUnitReady()) {
        Eject();
        return ready;
    }
    kit::DiscInformation disc;
    if (!created_ || !handle_ || !IsUpStart() || !KitOk(handle_->GetDiscInformation(disc, error_))) {
        Eject();
        return BurnerCode::DiscInfoFailed;
    }
    // A written disc is read into the table; a blank one gets what the table holds.
    if (disc.discStatus != kit::kDiscBlank) return GrabTracksBody();
    return BurnFromFileBody();
}

std::uint32_t CDVDBurnerGrabber::RunGrabDiscThread() {
    return RunWorker(&CDVDBurnerGrabber::GrabDiscBody, true);
}
std::uint32_t CDVDBurnerGrabber::RunGrabTracks() {
    return RunWorker(&CDVDBurnerGrabber::GrabTracksBody, true);
}
std::uint32_t CDVDBurnerGrabber::RunStreamingThread() {
    return RunWorker(&CDVDBurnerGrabber::StreamingBody, true);
}

}  // namespace rondelinectrl
