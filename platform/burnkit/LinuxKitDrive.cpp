/*
 * Talks to an optical drive through its device node. Tray actions are cdrom ioctls on the
 * descriptor that Open obtains, while queries and settings are SCSI command blocks sent over a
 * transport made on that same descriptor, so Open has to succeed first. Most queries go through
 * Query, which passes Sg a buffer and trims the reply to the bytes received before an mmc parser
 * reads it. A result of zero means success, and a refused command may be renamed "not supported"
 * by Unsupported. Writing takes another path: entries become session tracks that are burned under
 * the drive's name.
 */
#include "platform/burnkit/LinuxKitDrive.h"

#include <fcntl.h>
#include <linux/cdrom.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <tuple>
#include <vector>

#include "platform/burnkit/MediumFile.h"
#include "platform/burnkit/MmcReplies.h"

namespace brisquel::burnkit {

LinuxKitDrive::LinuxKitDrive(LinuxBurnKit& kit, std::string name, KitCallback callback, void* context)
    : LibburnKitDrive(kit, std::move(name), callback, context) {}

// A failed open leaves fd_ negative, so there is nothing to close then.
LinuxKitDrive::~LinuxKitDrive() {
    if (fd_ >= 0) ::close(fd_);
}

// LinuxBurnKit::CreateDrive calls this before it hands the drive out, and drops the drive when it
// fails. Without a transport, Sg answers "not supported" instead of sending anything.
std::int32_t LinuxKitDrive::Open(KitError& error) {
    // O_NONBLOCK: the sr driver would otherwise close an open tray on open, under the arm.
    fd_ = ::open(name_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) return SystemFailure(error, "Cannot open " + name_, errno);
    transport_ = MakeSgTransport(fd_);
    return kExceptionNone;
}

// --- tray and readiness ---

std::int32_t LinuxKitDrive::GetMediaTrayStatus(bool& discPresent, bool& trayOpen, KitError& error) {
    // The tray is asked through the kernel driver, not through Sg, so no sense data comes with a
    // failure, only errno.
    const int status = ::ioctl(fd_, CDROM_DRIVE_STATUS, CDSL_CURRENT);
    if (status < 0) return SystemFailure(error, "Tray status", errno);
    // The two flags are never both true. Both are false when the driver reports no disc, a drive
    // that is not ready, or no information, so two false flags do not prove an empty closed tray.
    trayOpen = status == CDS_TRAY_OPEN;
    discPresent = status == CDS_DISC_OK;
    return kExceptionNone;
}

std::int32_t LinuxKitDrive::Load(KitError& error) {
    // Without an open descriptor there is no tray to move, and that counts as success; Eject does
    // the same.
    if (fd_ < 0) return kExceptionNone;
    if (::ioctl(fd_, CDROMCLOSETRAY, 0) < 0) return SystemFailure(error, "Load", errno);
    return kExceptionNone;
}

std::int32_t LinuxKitDrive::Eject(KitError& error) {
    if (fd_ < 0) return kExceptionNone;
    if (::ioctl(fd_, CDROMEJECT, 0) < 0) return SystemFailure(error, "Eject", errno);
    return kExceptionNone;
}

std::int32_t LinuxKitDrive::TestUnitReady(KitError& error) {
    // The exchange consumes the request: one cancel ends one call, and the next call asks the
    // drive again. No command is sent when a cancel was pending.
    if (cancel_.exchange(false)) return error.Set(kExceptionCancelled, "Cancelled");
    const std::uint8_t command[6]{mmc::kTestUnitReady};
    return Sg(command, {}, DataDirection::Read, error);
}

// Has no error parameter: a failed command reads as None, and a reply the parser cannot place
// reads as Unknown. The drive's failure record goes into a local and is dropped, so
// GetTOCInformation can call this without disturbing its own error.
std::int32_t LinuxKitDrive::GetInsertedDiscType() {
    // GET CONFIGURATION, header only: the current profile.
    std::array<std::uint8_t, 8> header{};
    // The 8 in byte 8 is the allocation length and must match the size of header; the unnamed
    // tenth byte is zero.
    const std::uint8_t command[10]{mmc::kGetConfiguration, 0x02, 0, 0, 0, 0, 0, 0, 8};
    KitError error;
    std::span<const std::uint8_t> reply;
    if (Query(command, header, reply, error)) return DiscType::None;
    return mmc::ParseCurrentDiscType(reply).value_or(DiscType::Unknown);
}

// --- drive facts ---

std::int32_t LinuxKitDrive::GetDeviceInformation(DeviceInformation& info, KitError& error) {
    std::array<std::uint8_t, 36> inquiry{};
    const std::uint8_t command[6]{mmc::kInquiry, 0, 0, 0, 36, 0};
    std::span<const std::uint8_t> reply;
    if (const auto result = Query(command, inquiry, reply, error)) return result;
    // The text fields below are read from the whole array, not from the reply span. Without this
    // check a short reply would pass off the array's zero filling as the drive's words.
    if (reply.size() < 36) return error.Set(kExceptionFailed, "The drive's identification is too short");
    auto text = [&](std::size_t from, std::size_t count) {
        // The fields are padded to a fixed width, so trailing blanks and NULs go: "ABC" followed
        // by five blanks comes out as "ABC". Leading blanks stay, and a field of blanks alone
        // becomes empty.
        std::string s(reinterpret_cast<const char*>(&inquiry[from]), count);
        while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
        return s;
    };
    info = {text(8, 8), text(16, 16), text(32, 4), 0};
    return kExceptionNone;
}

std::int32_t LinuxKitDrive::GetAdvancedSupportedMediaFormats(
    std::array<std::uint8_t, kMediaFormatCount>& flags, KitError& error) {
    // Cleared before the command, so a failed call leaves no flags from an earlier drive or disc.
    flags.fill(0);
    // GET CONFIGURATION, every feature: the profile list and the write features.
    std::vector<std::uint8_t> buffer(0xFFF8);
    // Bytes 7 and 8 repeat the buffer's size, 0xFFF8 or 65528 bytes, high byte first. Change both
    // together, or the drive may be allowed more than the buffer holds.
    const std::uint8_t command[10]{mmc::kGetConfiguration, 0, 0, 0, 0, 0, 0, 0xFF, 0xF8, 0};
    std::span<const std::uint8_t> reply;
    if (const auto result = Query(command, buffer, reply, error))
        return result == kExceptionCommand ? Unsupported(error, "Reading the drive's features") : result;
    const auto parsed = mmc::ParseConfiguration(reply);
    if (!parsed) return error.Set(kExceptionFailed, "The drive's feature list is malformed");
    flags = *parsed;
    return kExceptionNone;
}

// Reads one mode page, with its header, into the caller's buffer. The reply is a view of that
// buffer, so the buffer must outlive it, and a second call on the same buffer overwrites what the
// first reply showed. The length field has 16 bits, so the buffer may not exceed 65535 bytes.
std::int32_t LinuxKitDrive::ModeSense(std::uint8_t page, bool changeable, std::span<std::uint8_t> buffer,
                                      std::span<const std::uint8_t>& reply, KitError& error) {
    // Adding 0x40 asks for the mask of changeable bits instead of the current values: page 0x05
    // goes out as 0x45. In that mask a set bit means the drive lets it be changed.
    const std::uint8_t command[10]{mmc::kModeSense10,
                                   0,
                                   static_cast<std::uint8_t>(page | (changeable ? 0x40 : 0)),
                                   0,
                                   0,
                                   0,
                                   0,
                                   static_cast<std::uint8_t>(buffer.size() >> 8),
                                   static_cast<std::uint8_t>(buffer.size()),
                                   0};
    return Query(command, buffer, reply, error);
}

// Reads the write parameters page twice, first for its current values and then for its changeable
// mask. Only the first read can fail the call.
std::int32_t LinuxKitDrive::GetBUP(bool& supported, bool& enabled, KitError& error) {
    supported = false;
    enabled = false;
    std::array<std::uint8_t, 255> current{}, mask{};
    std::span<const std::uint8_t> reply;
    if (const auto result = ModeSense(mmc::kWriteParametersPage, false, current, reply, error))
        return result == kExceptionCommand ? Unsupported(error, "Reading the write parameters") : result;
    const auto on = mmc::ParseBufferUnderrunFree(reply);
    if (!on) return error.Set(kExceptionFailed, "The drive's write parameters page is malformed");
    enabled = *on;
    // Supported: the drive lets the bit change, or keeps it on by itself.
    std::span<const std::uint8_t> maskReply;
    KitError ignored;
    // ModeSense returns zero on success, hence the negation. A failed or malformed mask read
    // counts as not changeable, and the setting already read is still reported.
    const bool changeable = !ModeSense(mmc::kWriteParametersPage, true, mask, maskReply, ignored) &&
                            mmc::ParseBufferUnderrunFree(maskReply).value_or(false);
    supported = changeable || enabled;
    return kExceptionNone;
}

// Changes one bit by reading the page, editing a copy and sending it back, so the other write
// parameters keep the values the drive reported.
std::int32_t LinuxKitDrive::SetBUP(bool enabled, KitError& error) {
    std::array<std::uint8_t, 255> current{};
    std::span<const std::uint8_t> reply;
    if (const auto result = ModeSense(mmc::kWriteParametersPage, false, current, reply, error))
        return result == kExceptionCommand ? Unsupported(error, "Reading the write parameters") : result;
    const auto page = mmc::FindModePage(reply, mmc::kWriteParametersPage);
    // The bit to change lies in the page's third byte, so a shorter page cannot be edited.
    if (!page || page->size() < 3)
        return error.Set(kExceptionFailed, "The drive's write parameters page is malformed");
    // MODE SELECT takes the header with its data length zeroed and the page without its
    // saveable bit.
    const std::size_t pageAt = static_cast<std::size_t>(page->data() - reply.data());
    // The copy runs from the start of the reply to the end of this page, so whatever lies between
    // header and page goes back too, and bytes after the page are left out. The subtraction above
    // relies on the page being a view into reply, not a copy.
    std::vector<std::uint8_t> data(reply.begin(),
                                   reply.begin() + static_cast<std::ptrdiff_t>(pageAt + page->size()));
    data[0] = data[1] = 0;
    data[pageAt] &= 0x3F;
    // Only bit 0x40 changes: 0x01 becomes 0x41 when enabling, and 0x41 becomes 0x01 when
    // disabling.
    data[pageAt + 2] =
        static_cast<std::uint8_t>(enabled ? data[pageAt + 2] | 0x40 : data[pageAt + 2] & ~0x40);
    const std::uint8_t command[10]{mmc::kModeSelect10,
                                   0x10,
                                   0,
                                   0,
                                   0,
                                   0,
                                   0,
                                   static_cast<std::uint8_t>(data.size() >> 8),
                                   static_cast<std::uint8_t>(data.size()),
                                   0};
    if (const auto result = Sg(command, data, DataDirection::Write, error))
        return result == kExceptionCommand ? Unsupported(error, "Setting buffer-underrun protection")
                                           : result;
    // The drive is asked again: only what it keeps counts.
    if (const auto result = ModeSense(mmc::kWriteParametersPage, false, current, reply, error)) return result;
    // An optional is compared with a bool here, and an empty one differs from both true and false.
    // A malformed second reply therefore fails the call even when protection was being switched
    // off.
    if (mmc::ParseBufferUnderrunFree(reply) != enabled)
        return error.Set(kExceptionNotSupported,
                         "The drive did not keep the buffer-underrun protection setting");
    return kExceptionNone;
}

// Merges two sources, either of which is enough: the performance descriptors and the capabilities
// page. It fails only when neither can be read and parsed, and the error then reported is the one
// from the capabilities page.
std::int32_t LinuxKitDrive::GetSpeeds(Speeds& speeds, KitError& error) {
    speeds = {};
    // GET PERFORMANCE, write speed descriptors (type 3), up to 32 of them.
    std::array<std::uint8_t, 8 + 32 * 16> performance{};
    // Byte 9 limits the answer to 32 descriptors, which is what the array has room for: 8 + 32 *
    // 16 = 520 bytes. Raise both together.
    const std::uint8_t command[12]{mmc::kGetPerformance, 0, 0, 0, 0, 0, 0, 0, 0, 32, 0x03, 0};
    std::span<const std::uint8_t> reply;
    KitError performanceError;
    std::optional<mmc::SpeedRange> range;
    if (!Query(command, performance, reply, performanceError)) range = mmc::ParseWriteSpeeds(reply);
    // The capabilities page gives the current speeds, and the maxima when the drive has no
    // performance descriptors.
    std::array<std::uint8_t, 255> page{};
    const auto result = ModeSense(mmc::kCapabilitiesPage, false, page, reply, error);
    const auto capabilities = result ? std::nullopt : mmc::ParseCapabilitiesPage(reply);
    if (!range && !capabilities) {
        if (result)
            return result == kExceptionCommand ? Unsupported(error, "Reading the drive's speeds") : result;
        return error.Set(kExceptionFailed, "The drive's speed reports are malformed");
    }
    // The page goes in first because the descriptors then override its maxima. If the page says
    // 8467 for reading and the descriptors give 0, 8467 stays; the write maximum is taken from the
    // descriptors in any case.
    if (capabilities) speeds = *capabilities;
    if (range) {
        speeds.maxRead = range->maxRead ? range->maxRead : speeds.maxRead;
        speeds.maxWrite = range->maxWrite;
        // Without the page nothing tells the current speeds, so the maxima stand in for them.
        if (!capabilities) {
            speeds.currentRead = speeds.maxRead;
            speeds.currentWrite = speeds.maxWrite;
        }
    }
    // The page read may have failed and filled error although the descriptors were enough; success
    // must not carry that record.
    error.Clear();
    return kExceptionNone;
}

// Each speed goes out as 16 bits, high byte first: 7056 is 0x1B90 and is sent as 0x1B, 0x90.
// Higher bits are dropped, so values must not exceed 0xFFFF.
std::int32_t LinuxKitDrive::SetSpeeds(std::uint32_t read, std::uint32_t write, KitError& error) {
    // SET CD SPEED: 0xFFFF asks for the fastest.
    const std::uint8_t command[12]{mmc::kSetCdSpeed,
                                   0,
                                   static_cast<std::uint8_t>(read >> 8),
                                   static_cast<std::uint8_t>(read),
                                   static_cast<std::uint8_t>(write >> 8),
                                   static_cast<std::uint8_t>(write)};
    return Sg(command, {}, DataDirection::Read, error);
}

std::int32_t LinuxKitDrive::SendOPC(KitError& error) {
    // SEND OPC INFORMATION with DoOpc: the drive calibrates its laser on the medium now.
    const std::uint8_t command[10]{mmc::kSendOpcInformation, 0x01};
    if (const auto result = Sg(command, {}, DataDirection::Write, error))
        return result == kExceptionCommand ? Unsupported(error, "Power calibration") : result;
    return kExceptionNone;
}

// Shared by the protection and region queries, which read bytes 4 and 5 of the answer, after its
// four-byte header. The check for six bytes covers both, so the callers index without checking
// again.
std::int32_t LinuxKitDrive::CopyrightInformation(std::array<std::uint8_t, 8>& answer, KitError& error) {
    const std::uint8_t command[12]{mmc::kReadDvdStructure, 0, 0, 0, 0, 0, 0, 0x01, 0, 8, 0, 0};
    std::span<const std::uint8_t> reply;
    if (const auto result = Query(command, answer, reply, error)) return result;
    if (reply.size() < 6)
        return error.Set(kExceptionFailed, "The drive's copyright information is too short");
    return kExceptionNone;
}

std::int32_t LinuxKitDrive::GetDVDProtectionSystem(std::uint8_t& system, KitError& error) {
    // Zeroed first, so after a failure the value says nothing; only the returned result tells a
    // failed query from a drive that answered 0.
    system = 0;
    std::array<std::uint8_t, 8> answer{};
    if (const auto result = CopyrightInformation(answer, error)) return result;
    system = answer[4];
    return kExceptionNone;
}

std::int32_t LinuxKitDrive::GetDVDRegionMask(std::uint8_t& mask, KitError& error) {
    mask = 0;
    std::array<std::uint8_t, 8> answer{};
    if (const auto result = CopyrightInformation(answer, error)) return result;
    mask = answer[5];
    return kExceptionNone;
}

std::int32_t LinuxKitDrive::GetRPC(std::array<std::uint8_t, 5>& values, KitError& error) {
    values = {};
    // REPORT KEY, RPC state (key format 8).
    std::array<std::uint8_t, 8> answer{};
    // Byte 9 is the allocation length and byte 10 the key format; both happen to be 8, but only
    // the first is tied to the size of answer.
    const std::uint8_t command[12]{mmc::kReportKey, 0, 0, 0, 0, 0, 0, 0, 0, 8, 0x08, 0};
    std::span<const std::uint8_t> reply;
    if (const auto result = Query(command, answer, reply, error)) return result;
    const auto parsed = mmc::ParseRpcState(reply);
    if (!parsed) return error.Set(kExceptionFailed, "The drive's region state reply is malformed");
    values = *parsed;
    return kExceptionNone;
}

// --- disc facts ---

std::int32_t LinuxKitDrive::GetDiscInformation(DiscInformation& info, KitError& error) {
    std::array<std::uint8_t, 34> d{};
    // The 34 bytes asked for are the fixed part of the reply; any calibration tables after it are
    // not fetched.
    const std::uint8_t command[10]{mmc::kReadDiscInformation, 0, 0, 0, 0, 0, 0, 0, 34};
    std::span<const std::uint8_t> reply;
    if (const auto result = Query(command, d, reply, error)) return result;
    const auto parsed = mmc::ParseDiscInformation(reply);
    if (!parsed) return error.Set(kExceptionFailed, "The drive's disc information is malformed");
    info = *parsed;
    return kExceptionNone;
}

std::int32_t LinuxKitDrive::GetTrackInformation(std::uint32_t track, TrackInformation& info,
                                                KitError& error) {
    std::array<std::uint8_t, 36> d{};
    // The 1 in the second byte makes the following four bytes a track number rather than a block
    // address. They go high byte first: track 5 is sent as 0, 0, 0, 5.
    const std::uint8_t command[10]{mmc::kReadTrackInformation,
                                   1,
                                   static_cast<std::uint8_t>(track >> 24),
                                   static_cast<std::uint8_t>(track >> 16),
                                   static_cast<std::uint8_t>(track >> 8),
                                   static_cast<std::uint8_t>(track),
                                   0,
                                   0,
                                   36};
    std::span<const std::uint8_t> reply;
    if (const auto result = Query(command, d, reply, error)) return result;
    const auto parsed = mmc::ParseTrackInformation(reply);
    if (!parsed) return error.Set(kExceptionFailed, "The drive's track information is malformed");
    info = *parsed;
    return kExceptionNone;
}

std::int32_t LinuxKitDrive::GetTOCInformation(TocInformation& toc, KitError& error) {
    toc = {};
    // Room for a full table: a 4-byte header and 100 descriptors of 8 bytes, for 99 tracks and the
    // lead-out. The length goes out as 0x03, 0x24.
    std::array<std::uint8_t, 804> d{};
    const std::uint8_t command[10]{mmc::kReadTocPmaAtip,
                                   0,
                                   0,
                                   0,
                                   0,
                                   0,
                                   1,
                                   static_cast<std::uint8_t>(d.size() >> 8),
                                   static_cast<std::uint8_t>(d.size())};
    std::span<const std::uint8_t> reply;
    if (const auto result = Query(command, d, reply, error)) return result;
    const auto parsed = mmc::ParseToc(reply);
    if (!parsed) return error.Set(kExceptionFailed, "The drive's table of contents is malformed");
    toc = *parsed;
    const std::int32_t type = GetInsertedDiscType();
    // Set after the parsed table is copied in, which would overwrite it. The range test depends on
    // the order of the DiscType values and takes in BdRe, so the flag is true for rewritable
    // Blu-ray discs as well.
    toc.dvd = (type >= DiscType::DvdRom && type <= DiscType::BdRe) || type == DiscType::HdDvd;
    return kExceptionNone;
}

// Sends the caller's command as it is. The number of bytes moved is not passed on, so a short
// reply cannot be told from a full one here.
std::int32_t LinuxKitDrive::ExecuteGeneric(std::span<const std::uint8_t> command,
                                           std::span<std::uint8_t> buffer, DataDirection direction,
                                           KitError& error) {
    return Sg(command, buffer, direction, error);
}

// The commands built in this class reach the drive through here. The count is zero on failure and
// never exceeds the buffer: 40 bytes reported for a 36-byte buffer count as 36. It is left
// untouched when there is no transport, so callers set it to zero beforehand.
std::int32_t LinuxKitDrive::Sg(std::span<const std::uint8_t> command, std::span<std::uint8_t> buffer,
                               DataDirection direction, KitError& error, std::size_t* transferred) {
    if (!transport_) return error.Set(kExceptionNotSupported, "No command channel to " + name_);
    std::size_t moved = 0;
    const auto result = transport_->Execute(command, buffer, direction, moved, error);
    if (transferred) *transferred = result ? 0 : std::min(moved, buffer.size());
    return result;
}

// Narrows the reply to the bytes the drive sent, so the parsers judge the true length and not the
// buffer's zero filling. The reply is empty after a failure and otherwise points into the buffer.
std::int32_t LinuxKitDrive::Query(std::span<const std::uint8_t> command, std::span<std::uint8_t> buffer,
                                  std::span<const std::uint8_t>& reply, KitError& error) {
    std::size_t transferred = 0;
    reply = {};
    if (const auto result = Sg(command, buffer, DataDirection::Read, error, &transferred)) return result;
    reply = buffer.first(transferred);
    return kExceptionNone;
}

// Callers come here with a command failure already recorded in error. Only an "illegal request"
// sense key, the drive's refusal of the command itself, becomes "not supported"; any other failure
// returns its own code with error unchanged.
std::int32_t LinuxKitDrive::Unsupported(KitError& error, std::string_view what) {
    // The failure record stays as the drive gave it; only the outcome is named.
    if (FailureSenseKey(error) != mmc::kSenseIllegalRequest) return error.exception;
    error.exception = kExceptionNotSupported;
    error.text = std::string(what) + " is not supported by the drive: " + error.text;
    return kExceptionNotSupported;
}

// --- writing ---

std::int32_t LinuxKitDrive::WriteEntries(std::span<const WriteEntry> entries, bool audio, bool,
                                         bool testWrite, bool leaveOpen, KitError& error) {
    // A CD-audio WAV file becomes an audio track of its samples.
    SessionTracks session;
    // Tracks are made before anything reaches the drive, so entries that cannot be used end the
    // call without a burn.
    if (const auto result = MakeTracks(entries, audio, true, session, error)) return result;
    WriteSettings settings;
    settings.drive = name_;
    settings.simulate = testWrite;
    settings.leaveOpen = leaveOpen;
    // The pair comes as performer, then title, the reverse of the order in WriteSettings. Both are
    // strings, so a swap would compile unnoticed.
    std::tie(settings.cdTextPerformer, settings.cdTextTitle) = TakeDiscText();
    if (const auto result = Burn(settings, session, error)) return result;
    // Reached only after a successful burn, simulated ones included.
    KeepReadChecksums(session);
    // A simulated write leaves the disc as it was, so what is remembered about an open disc must
    // not change either.
    if (!testWrite) leftOpen_ = leaveOpen;
    return kExceptionNone;
}

}  // namespace brisquel::burnkit
