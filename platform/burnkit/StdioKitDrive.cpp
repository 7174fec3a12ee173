#include "platform/burnkit/StdioKitDrive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>

#include "platform/burnkit/CdImageFormat.h"
#include "platform/burnkit/CdImageWriter.h"
#include "platform/burnkit/CdReader.h"
#include "platform/burnkit/CdSessionLayout.h"
#include "platform/burnkit/LinuxBurnKit.h"
#include "platform/burnkit/MediaFormats.h"
#include "platform/burnkit/MediumFile.h"
#include "platform/burnkit/StdioMedia.h"
#include "platform/burnkit/StdioStall.h"
#include "platform/burnkit/StdioTray.h"

namespace brisquel::burnkit {

namespace {

constexpr std::uint32_t kAlignBlocks = 16;  // libburn starts pseudo-drive writes on 32 KiB
constexpr std::size_t kCopyChunk = 64 * 1024;

}  // namespace

StdioKitDrive::StdioKitDrive(LinuxBurnKit& kit, std::string name, KitCallback callback, void* context)
    : LibburnKitDrive(kit, std::move(name), callback, context) {}

std::int32_t StdioKitDrive::Open(KitError& error) {
    if (IsCueImage()) {
        if (!std::filesystem::is_regular_file(MediumPath()))
            return error.Set(kExceptionFailed, "No such image: " + name_);
        return kExceptionNone;
    }
    const std::filesystem::path path = MediumPath();
    if (path.empty() ||
        !std::filesystem::is_directory(path.parent_path().empty() ? "." : path.parent_path())) {
        return error.Set(kExceptionFailed, "No such pseudo-drive: " + name_);
    }
    return kExceptionNone;
}

// --- the disc in the file ---

std::filesystem::path StdioKitDrive::MediumFolder() const {
    const auto folder = std::filesystem::path(MediumPath()).parent_path();
    return folder.empty() ? "." : folder;
}

std::uint64_t StdioKitDrive::MediumBytes() const {
    return RegularFileBytes(MediumPath());
}

bool StdioKitDrive::IsCdImage() const {
    return IsStdio() && MediumBytes() > 0 && std::filesystem::is_regular_file(CuePath());
}

int StdioKitDrive::OpenMedium() const {
    if (!IsStdio()) return LibburnKitDrive::OpenMedium();
    return ::open(MediumPath().c_str(), O_RDONLY | O_CLOEXEC);
}

bool StdioKitDrive::WriteProtected() const {
    // A file without any write permission stands for a write-protected disc, for every user
    // (root included, whom the permission alone would not stop).
    struct stat st {};
    return ::stat(MediumPath().c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0;
}

bool StdioKitDrive::Unreadable() const {
    // As with write protection, the bits themselves count: root could read the file anyway.
    struct stat st {};
    return ::stat(MediumPath().c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0444) == 0;
}

bool StdioKitDrive::LeftOpen() const {
    if (leftOpen_) return true;
    struct stat st {};
    return ::stat(MediumPath().c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_ISVTX) != 0;
}

void StdioKitDrive::MarkLeftOpen(bool open) {
    struct stat st {};
    if (::stat(MediumPath().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
    const mode_t mode = open ? (st.st_mode | S_ISVTX) : (st.st_mode & ~S_ISVTX);
    if ((mode & 07777) != (st.st_mode & 07777)) ::chmod(MediumPath().c_str(), mode & 07777);
}

std::uint32_t StdioKitDrive::NextWritable() const {
    // Tracks added to a CD image left open are a further session, past the lead-out and
    // lead-in between the sessions. libburn's pseudo-drives are random-access files with no
    // session structure (like DVD-RAM), so the image keeps the gap itself and its cue sheet
    // names the sessions.
    if (IsCdImage()) {
        return LeftOpen() ? CdImageNextSessionStart(MediumPath(), CuePath())
                          : static_cast<std::uint32_t>(MediumBytes() / kRawSectorBytes);
    }
    std::uint32_t end = Blocks(MediumBytes());
    for (const auto& w : written_) end = std::max(end, w.start + w.blocks);
    if (end == 0) return 0;
    return (end + kAlignBlocks - 1) / kAlignBlocks * kAlignBlocks;
}

std::uint32_t StdioKitDrive::CapacityBlocks() const {
    struct statvfs fs {};
    const auto folder = MediumFolder();
    // The disc holds what a blank of its kind holds: a CD-R no more than 80 minutes.
    const std::uint32_t medium =
        std::min(IsStdio() ? StdioMediaBlocks(ReadStdioMedia(folder)) : kit_.PseudoDriveCapacity(),
                 kit_.PseudoDriveCapacity());
    if (::statvfs(folder.c_str(), &fs) != 0 || !std::filesystem::is_regular_file(MediumPath())) {
        return medium;
    }
    const std::uint64_t freeBlocks = std::uint64_t{fs.f_bavail} * fs.f_frsize / 2048 + Blocks(MediumBytes());
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(freeBlocks, medium));
}

// --- tray and readiness ---

std::optional<bool> StdioKitDrive::TrayOpen() const {
    // A drive behind a hung link answers nothing until the link is back: the call waits, as
    // a command to such a drive does.
    if (IsStdio()) WaitOutStdioStall(MediumFolder(), [this] { return cancel_.load(); });
    return ReadStdioTray(MediumFolder());
}

bool StdioKitDrive::NoDisc(KitError& error) const {
    const auto open = TrayOpen();
    if (!open) return false;
    if (*open) {
        error.Set(kExceptionFailed, "No disc: the tray of " + name_ + " is open");
        return true;
    }
    if (!std::filesystem::is_regular_file(MediumPath())) {
        error.Set(kExceptionFailed, "No disc in " + name_);
        return true;
    }
    return false;
}

void StdioKitDrive::ForgetDisc() {
    // The disc that comes back may be another one: what this object wrote belonged to the
    // disc that left, and so did a cancel that no call took (a wait for a disc that gave up
    // cancels as it ends), which must not cancel the next disc's first call.
    written_.clear();
    pending_.clear();
    leftOpen_ = false;
    cancel_ = false;
}

std::int32_t StdioKitDrive::MoveTray(bool open, KitError& error) {
    std::string reason;
    if (!WriteStdioTray(MediumFolder(), open, &reason)) return error.Set(kExceptionFailed, reason);
    ForgetDisc();
    return kExceptionNone;
}

std::int32_t StdioKitDrive::GetMediaTrayStatus(bool& discPresent, bool& trayOpen, KitError&) {
    if (const auto open = TrayOpen()) {
        // An open tray shows no disc, as a real drive's status does.
        trayOpen = *open;
        discPresent = !*open && std::filesystem::is_regular_file(MediumPath());
        return kExceptionNone;
    }
    discPresent = true;
    trayOpen = false;
    return kExceptionNone;
}

std::int32_t StdioKitDrive::Load(KitError& error) {
    if (TrayOpen()) return MoveTray(false, error);
    return kExceptionNone;
}

std::int32_t StdioKitDrive::Eject(KitError& error) {
    if (TrayOpen()) return MoveTray(true, error);
    // A pseudo-drive or image without a tray file has no tray that could open: said at once,
    // so nobody waits for it.
    return error.Set(kExceptionNotSupported, name_ + " has no tray to open");
}

std::int32_t StdioKitDrive::TestUnitReady(KitError& error) {
    if (cancel_.exchange(false)) return error.Set(kExceptionCancelled, "Cancelled");
    if (NoDisc(error)) return error.exception;
    return kExceptionNone;
}

std::int32_t StdioKitDrive::GetInsertedDiscType() {
    if (KitError none; NoDisc(none)) return DiscType::None;
    if (IsStdio()) return ReadStdioMedia(MediumFolder());
    return DiscType::CdRom;
}

// --- drive facts: a file has no laser, speeds or regions ---

std::int32_t StdioKitDrive::GetDeviceInformation(DeviceInformation& info, KitError&) {
    info = {"BRISQUEL", "STDIO PSEUDO-DRIVE", "1.00", 0};
    return kExceptionNone;
}

std::int32_t StdioKitDrive::GetAdvancedSupportedMediaFormats(
    std::array<std::uint8_t, kMediaFormatCount>& flags, KitError&) {
    flags.fill(0);
    using namespace MediaFormat;
    if (IsCueImage()) {
        flags[CdRomRead] = flags[CdRRead] = 1;
        return kExceptionNone;
    }
    // A file takes whatever is written to it; it shows as a rewritable DVD.
    for (auto at : {CdRomRead, CdRWrite, CdRRead, DvdRomRead, DvdPlusRwRead, DvdPlusRwWrite}) flags[at] = 1;
    return kExceptionNone;
}

std::int32_t StdioKitDrive::GetBUP(bool& supported, bool& enabled, KitError&) {
    // A file cannot run dry while it is written.
    supported = enabled = true;
    return kExceptionNone;
}

std::int32_t StdioKitDrive::SetBUP(bool, KitError&) {
    return kExceptionNone;
}

std::int32_t StdioKitDrive::GetSpeeds(Speeds& speeds, KitError&) {
    speeds = {kFastestSpeed, kFastestSpeed, kFastestSpeed, kFastestSpeed};
    return kExceptionNone;
}

std::int32_t StdioKitDrive::SetSpeeds(std::uint32_t, std::uint32_t, KitError&) {
    return kExceptionNone;
}

std::int32_t StdioKitDrive::SendOPC(KitError&) {
    return kExceptionNone;  // a file needs no power calibration
}

// Images and pseudo-drives carry no protection and belong to no region.
std::int32_t StdioKitDrive::GetDVDProtectionSystem(std::uint8_t& system, KitError&) {
    system = 0;
    return kExceptionNone;
}

std::int32_t StdioKitDrive::GetDVDRegionMask(std::uint8_t& mask, KitError&) {
    mask = 0;
    return kExceptionNone;
}

std::int32_t StdioKitDrive::GetRPC(std::array<std::uint8_t, 5>& values, KitError&) {
    values = {};
    return kExceptionNone;
}

// --- disc facts ---

std::int32_t StdioKitDrive::GetDiscInformation(DiscInformation& info, KitError& error) {
    if (IsCueImage()) {
        info = {kDiscComplete, 1};
        return kExceptionNone;
    }
    if (NoDisc(error)) return error.exception;
    if (Unreadable()) return error.Set(kExceptionFailed, "The drive cannot read the disc in " + name_);
    const bool blank = NextWritable() == 0;
    info.discStatus = blank ? kDiscBlank : (LeftOpen() ? kDiscAppendable : kDiscComplete);
    info.sessions = blank ? 0 : 1;
    if (IsCdImage()) {
        std::ifstream in(CuePath(), std::ios::binary);
        const std::string cue{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        const auto sessions = CueTrackSessions(cue);
        if (!sessions.empty()) info.sessions = static_cast<std::uint8_t>(sessions.back());
    }
    return kExceptionNone;
}

std::int32_t StdioKitDrive::GetTrackInformation(std::uint32_t track, TrackInformation& info,
                                                KitError& error) {
    if (IsCueImage() && track == kNextWritableTrack)
        return error.Set(kExceptionFailed, "The image is finished");
    if (IsStdio() && Unreadable())
        return error.Set(kExceptionFailed, "The drive cannot read the disc in " + name_);
    if (track == kNextWritableTrack) {
        const std::uint32_t next = NextWritable();
        const std::uint32_t capacity = CapacityBlocks();
        // A closed disc takes nothing more: it has no room, whatever its size.
        const bool closed = next != 0 && !LeftOpen();
        info = {next, next, !closed && capacity > next ? capacity - next : 0, 0};
        return kExceptionNone;
    }
    TocInformation toc;
    GetTOCInformation(toc, error);
    if (track < 1 || track > toc.tracks.size()) {
        const std::uint8_t command[10]{0x52, 1, 0, 0, 0, static_cast<std::uint8_t>(track)};
        const std::uint8_t sense[18]{0x70, 0, 0x05, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x24, 0};
        return error.SetCommandFailure("Invalid track number", command, sense);
    }
    const auto& t = toc.tracks[track - 1];
    info = {t.startAddress, 0, 0, t.blocks};
    return kExceptionNone;
}

std::int32_t StdioKitDrive::GetTOCInformation(TocInformation& toc, KitError& error) {
    toc = {};
    if (IsCueImage() || IsCdImage()) {
        const auto reader = CdReader::Open(CdReaderPath(), error);
        return reader ? reader->ReadToc(toc, error) : error.exception;
    }
    const std::int32_t type = GetInsertedDiscType();
    toc.dvd = type != DiscType::CdR && type != DiscType::CdRw;
    if (Unreadable()) return error.Set(kExceptionFailed, "The drive cannot read the disc in " + name_);
    if (!written_.empty()) {
        for (const auto& w : written_) toc.tracks.push_back({w.audio, 1, w.start, w.blocks});
    } else if (const auto bytes = MediumBytes()) {
        toc.tracks.push_back({false, 1, 0, Blocks(bytes)});
    }
    return kExceptionNone;
}

std::int32_t StdioKitDrive::ExecuteGeneric(std::span<const std::uint8_t> command,
                                           std::span<std::uint8_t> buffer, DataDirection direction,
                                           KitError& error) {
    if (command.size() >= 10 && command[0] == 0x52 && direction == DataDirection::Read)
        return AnswerTrackInformation(command, buffer, error);
    if (IsCueImage()) return error.Set(kExceptionNotSupported, "Command not supported by an image");
    // The pseudo-drive answers READ(10) from its file, which is all the disc facts need.
    if (command.size() >= 9 && command[0] == 0x28 && direction == DataDirection::Read) {
        const std::uint32_t address = (std::uint32_t{command[2]} << 24) | (std::uint32_t{command[3]} << 16) |
                                      (std::uint32_t{command[4]} << 8) | command[5];
        const std::uint32_t count = (std::uint32_t{command[7]} << 8) | command[8];
        if (buffer.size() < std::uint64_t{count} * 2048)
            return error.Set(kExceptionFailed, "Buffer too small");
        return ReadBlocks(std::uint64_t{address} * 2048, buffer.first(std::size_t{count} * 2048), error);
    }
    return error.Set(kExceptionNotSupported, "Command not supported by a pseudo-drive");
}

std::int32_t StdioKitDrive::AnswerTrackInformation(std::span<const std::uint8_t> command,
                                                   std::span<std::uint8_t> buffer, KitError& error) {
    const std::uint32_t track = (std::uint32_t{command[2]} << 24) | (std::uint32_t{command[3]} << 16) |
                                (std::uint32_t{command[4]} << 8) | command[5];
    TocInformation toc;
    GetTOCInformation(toc, error);
    if ((command[1] & 3) != 1 || track < 1 || track > toc.tracks.size()) {
        const std::uint8_t sense[18]{0x70, 0, 0x05, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x24, 0};
        return error.SetCommandFailure("Invalid track number",
                                       command.first(std::min<std::size_t>(command.size(), 10)), sense);
    }
    const auto& t = toc.tracks[track - 1];
    std::array<std::uint8_t, 36> reply{};
    auto put32 = [&](std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i)
            reply[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
    };
    reply[1] = 34;
    reply[2] = static_cast<std::uint8_t>(track);
    reply[3] = t.session;
    reply[5] = t.audio ? 0x00 : 0x04;  // track mode: audio, or data recorded uninterrupted
    reply[6] = t.audio ? 0x0F : 0x01;  // data mode
    put32(8, t.startAddress);
    put32(24, t.blocks);
    std::fill(buffer.begin(), buffer.end(), 0);
    std::copy_n(reply.begin(), std::min(reply.size(), buffer.size()), buffer.begin());
    return kExceptionNone;
}

// --- writing ---

std::int32_t StdioKitDrive::CheckWritable(KitError& error) {
    if (IsCueImage()) return error.Set(kExceptionNotSupported, "An image drive cannot write");
    if (NoDisc(error)) return error.exception;
    if (Unreadable()) return error.Set(kExceptionFailed, "The drive cannot read the disc in " + name_);
    if (WriteProtected()) return error.Set(kExceptionFailed, "The disc in " + name_ + " is write-protected");
    if (NextWritable() != 0 && !LeftOpen())
        return error.Set(kExceptionFailed,
                         "The disc in " + name_ + " is closed: nothing more can be written to it");
    return kExceptionNone;
}

std::int32_t StdioKitDrive::WriteEntries(std::span<const WriteEntry> entries, bool audio, bool withAudio,
                                         bool testWrite, bool leaveOpen, KitError& error) {
    // Audio tracks are recorded as a CD holds them, in a CD image; so is a data track added to
    // such a disc. Other writes are data blocks in the file.
    const bool cdImage = IsCdImage() || withAudio;
    if (!cdImage && !testWrite && MediumBytes() == 0) {
        // A cue sheet left beside a blank disc belongs to no disc: this one becomes data.
        std::error_code ignored;
        std::filesystem::remove(CuePath(), ignored);
    }
    if (entries.size() > 1 && !cdImage) {
        // A pseudo-drive takes one track per write: each goes to the next start address, the
        // disc staying open for the next one.
        for (std::size_t i = 0; i < entries.size(); ++i) {
            Callback(KitCallbackNumber::TrackProgress, i + 1, entries.size());
            const bool last = i + 1 == entries.size();
            if (const auto result = Write(entries.subspan(i, 1), audio, testWrite, leaveOpen || !last, error))
                return result;
        }
        return kExceptionNone;
    }
    // A CD-audio WAV file becomes an audio track of its samples in a CD image; a data disc
    // takes every file as data.
    SessionTracks session;
    if (const auto result = MakeTracks(entries, audio, cdImage, session, error)) return result;
    const std::uint32_t start = NextWritable();
    // libburn sizes a pseudo-drive by its file system alone; the disc it stands for is checked
    // here, before anything is written.
    std::uint64_t needed = 0;
    for (std::size_t i = 0; i < session.sizes.size(); ++i) {
        if (session.tracks[i].audio)
            needed += (session.sizes[i] + 2351) / 2352;
        else  // a CD's data track takes at least the shortest track's sectors
            needed += cdImage ? std::max(Blocks(session.sizes[i]), kShortestCdTrackSectors)
                              : Blocks(session.sizes[i]);
    }
    const std::uint32_t capacity = CapacityBlocks();
    const std::uint64_t room = capacity > start ? capacity - start : 0;
    if (needed > room) {
        return error.Set(kExceptionFailed, "Not enough room on the disc: the session needs " +
                                               std::to_string(needed) + " blocks, " + std::to_string(room) +
                                               " are free");
    }
    if (cdImage) {
        const auto discText = TakeDiscText();
        const auto callback = [this](std::int32_t number, std::uint64_t first, std::uint64_t second) {
            Callback(number, first, second);
        };
        const auto result = WriteCdImage(MediumPath(), CuePath(), session.tracks, testWrite, discText,
                                         cancel_, callback, error);
        if (result || session.Faulted()) return session.Outcome(result, error);
        KeepReadChecksums(session);
        if (!testWrite) {
            leftOpen_ = leaveOpen;
            MarkLeftOpen(leaveOpen);
        }
        return kExceptionNone;
    }
    WriteSettings settings;
    settings.drive = name_;
    settings.startByte = std::uint64_t{start} * 2048;
    settings.simulate = testWrite;
    // A pseudo-drive is written at its start address and has no sessions to leave open;
    // libburn refuses multi-session writing there.
    settings.leaveOpen = false;
    // A pseudo-drive's data disc is no CD: it holds no CD-Text (the library refuses it).
    TakeDiscText();
    if (const auto result = Burn(settings, session, error)) return result;
    KeepReadChecksums(session);
    if (!testWrite) {
        std::uint32_t at = start;
        for (std::size_t i = 0; i < session.sizes.size(); ++i) {
            const auto blocks = Blocks(session.sizes[i]);
            written_.push_back({at, blocks, session.tracks[i].audio});
            at += blocks;
        }
        leftOpen_ = leaveOpen;
        MarkLeftOpen(leaveOpen);
    }
    return kExceptionNone;
}

// --- reading ---

std::int32_t StdioKitDrive::ReadBlocks(std::uint64_t offset, std::span<std::uint8_t> buffer,
                                       KitError& error) {
    if (IsStdio() && Unreadable())
        return error.Set(kExceptionFailed, "The drive cannot read the disc in " + name_);
    Fd fd(OpenMedium());
    if (fd.get() < 0) return SystemFailure(error, "Cannot read " + MediumPath(), errno);
    std::size_t got = 0;
    if (!ReadMedium(fd.get(), IsCdImage(), buffer, offset, got)) return SystemFailure(error, "Read", errno);
    // Blocks the disc does not hold fail, as a drive's read of them does: a copy gets no
    // zeros in place of its source's bytes. Only the end of a partly written last block is
    // filled up.
    if (std::uint64_t{Blocks(offset + got)} * 2048 < offset + buffer.size())
        return error.Set(kExceptionFailed, "Read failed at block " + std::to_string((offset + got) / 2048) +
                                               ": the disc in " + name_ + " ends there");
    std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(got), buffer.end(), 0);
    return kExceptionNone;
}

std::int32_t StdioKitDrive::GrabTrack(std::uint32_t track, std::string_view target, KitError& error) {
    if (!IsStdio() || IsCdImage()) return LibburnKitDrive::GrabTrack(track, target, error);
    cancel_ = false;
    // A pseudo-drive's data tracks: their blocks are copied out of the file.
    TocInformation toc;
    GetTOCInformation(toc, error);
    if (track < 1 || track > toc.tracks.size())
        return error.Set(kExceptionFailed, "No track " + std::to_string(track));
    const auto& t = toc.tracks[track - 1];
    return CopyBlocks(t.startAddress, t.blocks, target, error);
}

std::int32_t StdioKitDrive::GrabWholeDisc(std::string_view target, KitError& error) {
    if (!IsStdio() || IsCdImage()) return LibburnKitDrive::GrabWholeDisc(target, error);
    cancel_ = false;
    if (NoDisc(error)) return error.exception;
    // Every block the pseudo-disc holds, in order: the file itself.
    return CopyBlocks(0, Blocks(MediumBytes()), target, error);
}

std::int32_t StdioKitDrive::CopyBlocks(std::uint32_t start, std::uint32_t blocks, std::string_view target,
                                       KitError& error) {
    Fd out(::open(std::string(target).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (out.get() < 0) return SystemFailure(error, "Cannot write " + std::string(target), errno);
    std::vector<std::uint8_t> buffer(kCopyChunk);
    const std::uint64_t total = std::uint64_t{blocks} * 2048;
    for (std::uint64_t done = 0; done < total;) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), total - done));
        if (const auto result =
                ReadBlocks(std::uint64_t{start} * 2048 + done, std::span(buffer.data(), n), error)) {
            return result;
        }
        if (::write(out.get(), buffer.data(), n) != static_cast<ssize_t>(n)) {
            return SystemFailure(error, "Cannot write " + std::string(target), errno ? errno : EIO);
        }
        done += n;
        Callback(KitCallbackNumber::ReadProgress, total / 2048, done / 2048);
        if (cancel_) return error.Set(kExceptionCancelled, "Read cancelled");
    }
    return kExceptionNone;
}

}  // namespace brisquel::burnkit
