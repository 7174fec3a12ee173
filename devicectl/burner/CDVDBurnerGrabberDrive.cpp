// Drive information of the burner object: device query, speeds, mode pages, track and disc
// facts.
#include <cstdio>
#include <string>

#include "devicectl/audio/AudioConverter.h"
#include "devicectl/audio/AudioSupport.h"
#include "devicectl/burner/CDVDBurnerGrabber.h"
#include "devicectl/burner/SpeedTable.h"
#include "devicectl/burner/VolumeDescriptor.h"
#include "devicectl/exports/CallbackProtocol.h"

namespace rondelinectrl {

namespace kit = brisquel::burnkit;

namespace {
// Reads and changes what the burner object knows about its drive and the disc in it. QueryDevice
// opens the device, fills drive_ and closes it again; the kit queries after it need a device
// already open and return false otherwise, with kit failures kept in error_. Mode pages, raw track
// facts and volume descriptor blocks travel as ten-byte SCSI commands through ExecuteGeneric, with
// numbers high byte first, which Be32 turns back into integers. Mode pages are changed by reading,
// editing, writing and reading back.
std::uint32_t Be32(std::span<const std::uint8_t> b, std::size_t at) {
    return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) |
           b[at + 3];
}
}  // namespace

int CDVDBurnerGrabber::IsAudioFileSupported(const std::filesystem::path& file) const {
    return static_cast<int>(brisquel::audio::IsAudioFileSupported(file, *this));
}

bool CDVDBurnerGrabber::GetAudioAudioFileSize(const std::filesystem::path& file, std::uint64_t* size) const {
    return brisquel::audio::GetAudioAudioFileSize(file, *this, size);
}

// Runs the conversion and passes its progress on to the robot callback together with the caller's
// context. The callback's answer goes back to the converter as the sink's return value.
std::uint32_t CDVDBurnerGrabber::ConvertAudioFile(const std::filesystem::path& file, int converterType,
                                                  std::uintptr_t context,
                                                  const RobotCallbackRecord& robot) const {
    // Captures the arguments by reference, so the sink is valid only until this method returns.
    const brisquel::audio::ProgressSink sink = [&](std::uint32_t code, std::uint32_t value) {
        return robot.Call(device_, RobotEventKind::AudioProgress, code, value, context);
    };
    std::string error;
    const auto status = brisquel::audio::ConvertAudioFile(file, converterType, sink, &error);
    // The text is logged whenever there is one, whatever the status; the status alone tells the
    // caller how the conversion ended.
    if (!error.empty()) Log(error);
    return static_cast<std::uint32_t>(status);
}

// Gives false when the kit is not started, so false does not by itself mean that the format is
// wrong.
bool CDVDBurnerGrabber::AcceptsAudioFile(const std::filesystem::path& path) const {
    return IsStarted() && env_.kit->IsAudioFileSupported(path.string()) == kit::kExceptionNone;
}

// Gives the length of the sound rather than of the file, which CheckAudioTracks needs to count
// sectors. The error is a local one, so error_ keeps what the last drive call left there.
std::optional<std::uint64_t> CDVDBurnerGrabber::AudioStreamSize(const std::filesystem::path& path) const {
    kit::KitError error;
    std::uint64_t bytes = 0;
    if (!IsStarted() ||
        env_.kit->GetAudioFileStreamSize(path.string(), bytes, error) != kit::kExceptionNone) {
        Log(error.text);
        return std::nullopt;
    }
    return bytes;
}

// Returns true once the device could be opened, even if a query after that fails; the fields then
// show how much was learned. List index, path and name are stored before the first test, so they
// are set even when it returns false.
bool CDVDBurnerGrabber::QueryDevice(std::int32_t listIndex, std::string_view deviceName,
                                    std::string_view path) {
    driveListIndex_ = listIndex;
    drive_->path = std::string(path);
    drive_->deviceName = std::string(deviceName);
    if (!env_.kit || !env_.kit->IsStarted() || !Create(1, 0)) return false;
    // Cleared only after the device has opened: if it cannot be opened, the earlier names stay,
    // and if the inquiry fails, they are empty.
    drive_->vendor.clear();
    drive_->product.clear();
    drive_->revision.clear();
    kit::DeviceInformation info;
    if (IsUpStart() && KitOk(handle_->GetDeviceInformation(info, error_))) {
        drive_->vendor = info.vendor;
        drive_->product = info.product;
        drive_->revision = info.revision;
        drive_->bufferSize = info.bufferSize;
    }
    if (IsUpStart()) KitOk(handle_->ProbeSupportedWriteModes(drive_->writeModes, error_));
    // The media flags' exception is kept, not logged.
    if (IsUpStart())
        error_.exception = handle_->GetAdvancedSupportedMediaFormats(drive_->mediaFormats, error_);
    // Undoes the Create above, so a caller that wants to use the drive afterwards has to create
    // the object again.
    Destroy(0);
    return true;
}

// The table-of-contents and track reads stay quiet about the invalid-field answer of a
// blank disc; every other failure is logged.
bool CDVDBurnerGrabber::GetTrackInformation(std::uint32_t track, kit::TrackInformation& info) {
    // The tests run from left to right and stop at the first failure, so handle_ is not touched
    // before it is known to exist, and a refused call leaves info and error_ as they were. The
    // short methods below follow the same pattern.
    return created_ && handle_ && IsUpStart() &&
           KitOk(handle_->GetTrackInformation(track, info, error_), true);
}
bool CDVDBurnerGrabber::GetDiscInformation(kit::DiscInformation& info) {
    return created_ && handle_ && IsUpStart() && KitOk(handle_->GetDiscInformation(info, error_));
}
bool CDVDBurnerGrabber::GetTOCInformation(kit::TocInformation& toc) {
    return created_ && handle_ && IsUpStart() && KitOk(handle_->GetTOCInformation(toc, error_), true);
}
bool CDVDBurnerGrabber::GetBUP(bool& supported, bool& enabled) {
    return created_ && handle_ && IsUpStart() && KitOk(handle_->GetBUP(supported, enabled, error_));
}
bool CDVDBurnerGrabber::SetBUP(bool enabled) {
    return created_ && handle_ && IsUpStart() && KitOk(handle_->SetBUP(enabled, error_));
}
bool CDVDBurnerGrabber::GetSpeeds(kit::Speeds& speeds) {
    return created_ && handle_ && IsUpStart() && KitOk(handle_->GetSpeeds(speeds, error_));
}
bool CDVDBurnerGrabber::SetSpeeds(std::uint32_t read, std::uint32_t write) {
    return created_ && handle_ && IsUpStart() && KitOk(handle_->SetSpeeds(read, write, error_));
}
bool CDVDBurnerGrabber::SendOPC() {
    return created_ && handle_ && IsUpStart() && KitOk(handle_->SendOPC(error_));
}
bool CDVDBurnerGrabber::GetDVDProtectionSystem(std::uint8_t& system) {
    return created_ && handle_ && IsUpStart() && KitOk(handle_->GetDVDProtectionSystem(system, error_));
}
bool CDVDBurnerGrabber::GetDVDRegionMask(std::uint8_t& mask) {
    return created_ && handle_ && IsUpStart() && KitOk(handle_->GetDVDRegionMask(mask, error_));
}
bool CDVDBurnerGrabber::GetRPC(std::array<std::uint8_t, 5>& values) {
    return created_ && handle_ && IsUpStart() && KitOk(handle_->GetRPC(values, error_));
}

// Turns speed indexes into speeds and stores them as read and write pairs for CD data, audio and
// DVD. Nothing is sent to the drive here; ChooseSpeeds picks a pair at burn time, so a change made
// after that waits for the next burn.
void CDVDBurnerGrabber::SetDriveSpeeds(std::uint32_t cdRead, std::uint32_t cdWrite, std::uint32_t audioRead,
                                       std::uint32_t audioWrite, std::uint32_t dvdRead,
                                       std::uint32_t dvdWrite) {
    speeds_[0] = CdSpeedFromIndex(cdRead);
    speeds_[1] = CdSpeedFromIndex(cdWrite);
    speeds_[2] = CdSpeedFromIndex(audioRead);
    speeds_[3] = CdSpeedFromIndex(audioWrite);
    speeds_[4] = DvdSpeedFromIndex(dvdRead);
    speeds_[5] = DvdSpeedFromIndex(dvdWrite);
}

// Reads a mode page with MODE SENSE (10). Only the read of the current values decides the result;
// a failed read of the changeable mask is logged but not returned, and an empty span skips it.
bool CDVDBurnerGrabber::ModeSense(std::uint8_t page, std::span<std::uint8_t> current,
                                  std::span<std::uint8_t> changeable) {
    if (!created_ || !handle_ || !IsUpStart()) return false;
    auto sense = [&](std::uint8_t pageByte, std::span<std::uint8_t> buffer) {
        // Bytes 7 and 8 carry the buffer length, high byte first: a 20-byte buffer gives 0 and 20.
        // The length therefore has to fit in 16 bits.
        const std::uint8_t command[10]{0x5A,
                                       0,
                                       pageByte,
                                       0,
                                       0,
                                       0,
                                       0,
                                       static_cast<std::uint8_t>(buffer.size() >> 8),
                                       static_cast<std::uint8_t>(buffer.size())};
        return KitOk(handle_->ExecuteGeneric(command, buffer, kit::DataDirection::Read, error_));
    };
    // Adding 0x40 to the page number asks for the mask of changeable bits instead of the current
    // values, so page 1 is requested as 0x41.
    if (!changeable.empty()) sense(static_cast<std::uint8_t>(page | 0x40), changeable);
    return sense(page, current);
}

// Sends a mode page back with MODE SELECT (10). The data must include the 8-byte header that
// ModeSense returned in front of the page. The 0x10 in byte 1 says that the data is in page
// format.
bool CDVDBurnerGrabber::ModeSelect(std::span<std::uint8_t> data) {
    if (!created_ || !handle_ || !IsUpStart()) return false;
    const std::uint8_t command[10]{0x55,
                                   0x10,
                                   0,
                                   0,
                                   0,
                                   0,
                                   0,
                                   static_cast<std::uint8_t>(data.size() >> 8),
                                   static_cast<std::uint8_t>(data.size())};
    return KitOk(handle_->ExecuteGeneric(command, data, kit::DataDirection::Write, error_));
}

// Changes only the fields that have a value and leaves the others as the drive reported them. True
// means that the drive took the page and returned the same bytes afterwards, not merely that the
// command succeeded.
bool CDVDBurnerGrabber::SetReadWriteErrorRecoveryParameter(const RecoveryParameters& p) {
    // 8-byte mode header, then the 12-byte page.
    std::array<std::uint8_t, 20> page{};
    // Reading first is what makes a partial change possible: MODE SELECT sends the whole page, so
    // fields the caller left out must already hold the drive's own values.
    if (!ModeSense(1, page, {})) return false;
    // Offsets from here on count from the start of the page, which has to follow the header
    // directly.
    std::uint8_t* b = page.data() + 8;
    b[0] = 1;
    // Clears the bit and then sets it if asked. With byte 0xC0, position 6 and false the result is
    // 0x80; without a value the byte is not touched.
    auto bit = [&](std::size_t at, int position, const std::optional<bool>& value) {
        if (value)
            b[at] = static_cast<std::uint8_t>((b[at] & ~(1u << position)) | (*value ? 1u << position : 0u));
    };
    if (p.readRetryCount) b[3] = *p.readRetryCount;
    bit(2, 7, p.awre);
    bit(2, 6, p.arre);
    bit(2, 5, p.tb);
    bit(2, 4, p.rc);
    bit(2, 2, p.per);
    bit(2, 1, p.dte);
    bit(2, 0, p.dcr);
    // The field is two bits wide, so the upper six bits of the byte are kept: 0x84 with a value of
    // 2 becomes 0x86. Higher bits of the caller's value are cut off.
    if (p.emcdr) b[7] = static_cast<std::uint8_t>((b[7] & ~3u) | (*p.emcdr & 3u));
    if (p.writeRetryCount) b[8] = *p.writeRetryCount;
    if (p.recoveryTimeLimit) {
        // Stored high byte first: 1000 is 0x03E8, so byte 10 gets 0x03 and byte 11 gets 0xE8.
        b[10] = static_cast<std::uint8_t>(*p.recoveryTimeLimit >> 8);
        b[11] = static_cast<std::uint8_t>(*p.recoveryTimeLimit);
    }
    // Copied before the write, because ModeSelect hands the kit a writable view of page; the
    // comparison must use what was meant to be sent.
    const auto written = page;
    if (!ModeSelect(page)) return false;
    std::array<std::uint8_t, 20> back{};
    // All 20 bytes are compared, header included, so a value that the drive rounded or ignored
    // gives false.
    return ModeSense(1, back, {}) && back == written;
}

// Works like the recovery page above, on page 0x1D, with an 8-byte header and 10 bytes of page.
// Here the three flags share byte 4.
bool CDVDBurnerGrabber::SetTimeoutAndProtectParameter(const TimeoutParameters& p) {
    std::array<std::uint8_t, 18> page{};
    if (!ModeSense(0x1D, page, {})) return false;
    std::uint8_t* b = page.data() + 8;
    auto bit = [&](int position, const std::optional<bool>& value) {
        if (value)
            b[4] = static_cast<std::uint8_t>((b[4] & ~(1u << position)) | (*value ? 1u << position : 0u));
    };
    bit(0, p.swpp);
    bit(1, p.disp);
    bit(2, p.tmoe);
    // Each timeout is a 16-bit number, high byte first: 300 is 0x012C, so byte 6 gets 0x01 and
    // byte 7 gets 0x2C.
    if (p.group1Timeout) {
        b[6] = static_cast<std::uint8_t>(*p.group1Timeout >> 8);
        b[7] = static_cast<std::uint8_t>(*p.group1Timeout);
    }
    if (p.group2Timeout) {
        b[8] = static_cast<std::uint8_t>(*p.group2Timeout >> 8);
        b[9] = static_cast<std::uint8_t>(*p.group2Timeout);
    }
    const auto written = page;
    if (!ModeSelect(page)) return false;
    std::array<std::uint8_t, 18> back{};
    return ModeSense(0x1D, back, {}) && back == written;
}

// Sends READ TRACK INFORMATION itself and unpacks the raw answer. On failure summary and size stay
// as they were, so a caller that reuses a summary must look at the return value and not at
// summary.valid.
bool CDVDBurnerGrabber::GetTrackInformationEx(std::uint32_t track, TrackSummary& summary,
                                              std::uint32_t* size) {
    if (!created_ || !handle_ || !IsUpStart()) return false;
    std::array<std::uint8_t, 40> b{};
    // Byte 1 set to 1 means that the number in bytes 2 to 5 is a track number; the 40 in byte 8
    // matches the size of the buffer.
    const std::uint8_t command[10]{0x52,
                                   1,
                                   static_cast<std::uint8_t>(track >> 24),
                                   static_cast<std::uint8_t>(track >> 16),
                                   static_cast<std::uint8_t>(track >> 8),
                                   static_cast<std::uint8_t>(track),
                                   0,
                                   0,
                                   40};
    if (!KitOk(handle_->ExecuteGeneric(command, b, kit::DataDirection::Read, error_), true)) return false;
    summary.valid = true;
    summary.track = b[2];
    summary.session = b[3];
    // The low four bits are the mode and the bits above them are flags: 0x24 gives trackMode 4,
    // copy 0 and damage 1.
    summary.trackMode = b[5] & 0x0F;
    summary.copy = (b[5] >> 4) & 1;
    summary.damage = (b[5] >> 5) & 1;
    summary.dataMode = b[6] & 0x0F;
    summary.fixedPacket = (b[6] >> 4) & 1;
    summary.packet = (b[6] >> 5) & 1;
    summary.blank = (b[6] >> 6) & 1;
    summary.reservedTrack = (b[6] >> 7) & 1;
    // nextWritable is filled in whatever this flag says, so the caller has to test the flag before
    // using the address.
    summary.nwaValid = b[7] & 1;
    summary.startAddress = Be32(b, 8);
    summary.nextWritable = Be32(b, 12);
    summary.freeBlocks = Be32(b, 16);
    summary.fixedPacketSize = Be32(b, 20);
    if (size) *size = Be32(b, 24);
    return true;
}

// Fills info as far as the disc allows. Path, time stamp and an empty label are set first, so they
// are there even when the drive is not ready; the other fields then keep what the caller passed
// in, apart from dvdVideoValid, which is false.
void CDVDBurnerGrabber::GetDiscInfo(DiscInfo& info) {
    if (!created_ || !handle_ || !IsUpStart()) return;
    // Lives until the method returns, so it covers each early return below as well.
    BusyBracket bracket(*this);
    info.dvdVideoValid = false;
    info.path = drive_->path;
    info.label.clear();
    const std::tm t = env_.localTime();
    char stamp[64];
    // The order is hour, minute, second, year, month, day, each padded to at least two digits:
    // 09:05:07 on 3 February 2024 gives 09050720240203. The text therefore does not sort by date.
    std::snprintf(stamp, sizeof stamp, "%2.2u%2.2u%2.2u%2.2u%2.2u%2.2u", unsigned(t.tm_hour),
                  unsigned(t.tm_min), unsigned(t.tm_sec), unsigned(t.tm_year + 1900), unsigned(t.tm_mon + 1),
                  unsigned(t.tm_mday));
    info.timeStamp = stamp;
    // Done before the readiness test, so the names and texts of the previous disc are gone even if
    // the new one cannot be read.
    tracks_.ClearNamesAndText();
    if (TestUnitReady()) return;
    kit::DiscInformation disc;
    if (!KitOk(handle_->GetDiscInformation(disc, error_))) return;
    if (disc.discStatus == kit::kDiscBlank) {
        info.hasData = 0;
        kit::TrackInformation next;
        if (ReadNextWritable(next)) {
            // For a blank disc the size is the room left on it: 359,848 free blocks give
            // 736,968,704 bytes. If the drive does not report the next track, the size is left
            // alone.
            info.sizeBytes = std::uint64_t{next.freeBlocks} * 2048;
            info.label.clear();
            info.artist.clear();
            info.title.clear();
            info.serial = 0;
            info.trackCount = 0;
        }
        return;
    }
    info.hasData = 1;
    kit::TocInformation toc;
    const bool haveToc = KitOk(handle_->GetTOCInformation(toc, error_), true);
    // Label, size and serial come from the disc's own volume descriptors, read from the
    // start of its last data track (the newest session of a multi-session disc).
    std::uint32_t sessionStart = 0;
    if (haveToc) {
        // Each data track overwrites the address, so the last one wins: data at 0, audio, then
        // data at 200,000 gives 200,000. Without a data track or a table of contents the address
        // stays 0.
        for (const auto& track : toc.tracks) {
            if (!track.audio) sessionStart = track.startAddress;
        }
    }
    const auto facts = ReadVolumeDescriptors(
        [&](std::uint32_t address, std::span<std::uint8_t, 2048> block) {
            // READ (10) for a single block, which fills exactly the 2048 bytes of the buffer. The
            // address goes high byte first, so 0x00012345 is sent as 00 01 23 45.
            const std::uint8_t command[10]{0x28,
                                           0,
                                           static_cast<std::uint8_t>(address >> 24),
                                           static_cast<std::uint8_t>(address >> 16),
                                           static_cast<std::uint8_t>(address >> 8),
                                           static_cast<std::uint8_t>(address),
                                           0,
                                           0,
                                           1};
            // Compared directly instead of through KitOk, so a block that cannot be read, as on an
            // audio disc, is not logged here; the reader only learns that it failed.
            return handle_->ExecuteGeneric(command, block, kit::DataDirection::Read, error_) ==
                   kit::kExceptionNone;
        },
        sessionStart);
    // Without usable descriptors the label stays empty as set above, while size and serial keep
    // the values the caller passed in.
    if (facts) {
        info.label = facts->label;
        info.sizeBytes = facts->sizeBytes;
        info.serial = facts->serial;
    }
    DvdVideoAttributes attributes{};
    // Parsed into a local first, so info.dvdVideo changes only when the parse succeeds and always
    // together with its valid flag.
    if (!drive_->path.empty() && ParseIFO(drive_->path, attributes)) {
        info.dvdVideoValid = true;
        info.dvdVideo = attributes;
    }
    if (haveToc) info.trackCount = static_cast<std::int32_t>(toc.tracks.size());
}

}  // namespace rondelinectrl
