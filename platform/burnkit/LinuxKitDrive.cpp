#include "platform/burnkit/LinuxKitDrive.h"

#include <fcntl.h>
#include <linux/cdrom.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include "platform/burnkit/Libburn.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/burnkit/CdImageFormat.h"
#include "platform/burnkit/CdReader.h"
#include "platform/burnkit/ImageFileTree.h"
#include "platform/burnkit/IsoTree.h"
#include "platform/burnkit/LinuxBurnKit.h"
#include "platform/burnkit/MediaFormats.h"
#include "platform/burnkit/MmcReplies.h"
#include "platform/burnkit/StdioMedia.h"
#include "platform/burnkit/StdioStall.h"
#include "platform/burnkit/StdioTray.h"
#include "platform/burnkit/WavFormat.h"

namespace brisquel::burnkit {

namespace {

constexpr std::uint32_t kAlignBlocks = 16;  // libburn starts pseudo-drive writes on 32 KiB
constexpr std::size_t kVerifyChunk = 64 * 1024;

std::uint32_t Blocks(std::uint64_t bytes) {
    return static_cast<std::uint32_t>((bytes + 2047) / 2048);
}

std::int32_t SystemFailure(KitError& error, std::string_view what, int number) {
    return error.Set(kExceptionSystem, std::string(what) + ": " + std::strerror(number),
                     static_cast<std::uint32_t>(number));
}

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

bool ReadFull(int fd, std::span<std::uint8_t> buffer, std::uint64_t offset, std::size_t& got) {
    got = 0;
    while (got < buffer.size()) {
        const ssize_t n =
            ::pread(fd, buffer.data() + got, buffer.size() - got, static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

// Data blocks of a CD image: block n is the user data of raw sector n.
bool ReadCdImageData(int fd, std::span<std::uint8_t> buffer, std::uint64_t offset, std::size_t& got) {
    got = 0;
    while (got < buffer.size()) {
        const std::uint64_t at = offset + got;
        const std::uint64_t within = at % kDataBlockBytes;
        const std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(kDataBlockBytes - within, buffer.size() - got));
        std::size_t read = 0;
        if (!ReadFull(fd, buffer.subspan(got, n), at / kDataBlockBytes * kRawSectorBytes + 16 + within, read))
            return false;
        got += read;
        if (read < n) break;
    }
    return true;
}

// Reads a burn source as the burning library would; the bytes read (fewer only at its end),
// or -1.
long ReadSource(burn_source* source, std::uint8_t* buffer, int size) {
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

LinuxKitDrive::LinuxKitDrive(LinuxBurnKit& kit, std::string name, KitCallback callback, void* context)
    : kit_(kit), name_(std::move(name)), callback_(callback), context_(context) {}

LinuxKitDrive::~LinuxKitDrive() {
    if (fd_ >= 0) ::close(fd_);
}

std::int32_t LinuxKitDrive::Open(KitError& error) {
    if (IsCueImage()) {
        if (!std::filesystem::is_regular_file(MediumPath()))
            return error.Set(kExceptionFailed, "No such image: " + name_);
        return kExceptionNone;
    }
    if (IsStdio()) {
        const std::filesystem::path path = MediumPath();
        if (path.empty() ||
            !std::filesystem::is_directory(path.parent_path().empty() ? "." : path.parent_path())) {
            return error.Set(kExceptionFailed, "No such pseudo-drive: " + name_);
        }
        return kExceptionNone;
    }
    // O_NONBLOCK: the sr driver would otherwise close an open tray on open, under the arm.
    fd_ = ::open(name_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) return SystemFailure(error, "Cannot open " + name_, errno);
    transport_ = MakeSgTransport(fd_);
    return kExceptionNone;
}

std::int32_t LinuxKitDrive::Cancel() {
    cancel_ = true;
    return kExceptionNone;
}

std::int32_t LinuxKitDrive::Callback(std::int32_t number, std::uint64_t first, std::uint64_t second) {
    if (!callback_) return 1;
    return callback_(number, context_, &first, &second);
}

std::uint64_t LinuxKitDrive::MediumBytes() const {
    struct stat st {};
    if (::stat(MediumPath().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    return static_cast<std::uint64_t>(st.st_size);
}

bool LinuxKitDrive::IsCdImage() const {
    return IsStdio() && MediumBytes() > 0 && std::filesystem::is_regular_file(CuePath());
}

bool LinuxKitDrive::ReadMedium(int fd, bool cdImage, std::span<std::uint8_t> buffer, std::uint64_t offset,
                               std::size_t& got) const {
    return cdImage ? ReadCdImageData(fd, buffer, offset, got) : ReadFull(fd, buffer, offset, got);
}

bool LinuxKitDrive::WriteProtected() const {
    // A file without any write permission stands for a write-protected disc, for every user
    // (root included, whom the permission alone would not stop).
    struct stat st {};
    return ::stat(MediumPath().c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0;
}

bool LinuxKitDrive::Unreadable() const {
    // As with write protection, the bits themselves count: root could read the file anyway.
    struct stat st {};
    return ::stat(MediumPath().c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0444) == 0;
}

bool LinuxKitDrive::LeftOpen() const {
    if (leftOpen_) return true;
    struct stat st {};
    return ::stat(MediumPath().c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_ISVTX) != 0;
}

void LinuxKitDrive::MarkLeftOpen(bool open) {
    struct stat st {};
    if (::stat(MediumPath().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
    const mode_t mode = open ? (st.st_mode | S_ISVTX) : (st.st_mode & ~S_ISVTX);
    if ((mode & 07777) != (st.st_mode & 07777)) ::chmod(MediumPath().c_str(), mode & 07777);
}

std::uint32_t LinuxKitDrive::NextWritable() const {
    // A data track added to a CD image follows its last sector.
    if (IsCdImage()) return static_cast<std::uint32_t>(MediumBytes() / kRawSectorBytes);
    std::uint32_t end = Blocks(MediumBytes());
    for (const auto& w : written_) end = std::max(end, w.start + w.blocks);
    if (end == 0) return 0;
    return (end + kAlignBlocks - 1) / kAlignBlocks * kAlignBlocks;
}

std::uint32_t LinuxKitDrive::CapacityBlocks() const {
    struct statvfs fs {};
    const auto folder = std::filesystem::path(MediumPath()).parent_path();
    // The disc holds what a blank of its kind holds: a CD-R no more than 80 minutes.
    const std::uint32_t medium =
        std::min(IsStdio() ? StdioMediaBlocks(ReadStdioMedia(folder.empty() ? "." : folder))
                           : kit_.PseudoDriveCapacity(),
                 kit_.PseudoDriveCapacity());
    if (::statvfs(folder.empty() ? "." : folder.c_str(), &fs) != 0 ||
        !std::filesystem::is_regular_file(MediumPath())) {
        return medium;
    }
    const std::uint64_t freeBlocks = std::uint64_t{fs.f_bavail} * fs.f_frsize / 2048 + Blocks(MediumBytes());
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(freeBlocks, medium));
}

// --- tray and readiness ---

std::optional<bool> LinuxKitDrive::TrayOpen() const {
    if (!IsStdio() && !IsCueImage()) return std::nullopt;
    const auto folder = std::filesystem::path(MediumPath()).parent_path();
    // A drive behind a hung link answers nothing until the link is back: the call waits, as
    // a command to such a drive does.
    if (IsStdio()) WaitOutStdioStall(folder.empty() ? "." : folder, [this] { return cancel_.load(); });
    return ReadStdioTray(folder.empty() ? "." : folder);
}

bool LinuxKitDrive::NoDisc(KitError& error) const {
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

void LinuxKitDrive::ForgetDisc() {
    // The disc that comes back may be another one: what this object wrote belonged to the
    // disc that left.
    written_.clear();
    pending_.clear();
    leftOpen_ = false;
}

std::int32_t LinuxKitDrive::MoveStdioTray(bool open, KitError& error) {
    const auto folder = std::filesystem::path(MediumPath()).parent_path();
    std::string reason;
    if (!WriteStdioTray(folder.empty() ? "." : folder, open, &reason))
        return error.Set(kExceptionFailed, reason);
    ForgetDisc();
    return kExceptionNone;
}

std::int32_t LinuxKitDrive::GetMediaTrayStatus(bool& discPresent, bool& trayOpen, KitError& error) {
    if (const auto open = TrayOpen()) {
        // An open tray shows no disc, as a real drive's status does.
        trayOpen = *open;
        discPresent = !*open && std::filesystem::is_regular_file(MediumPath());
        return kExceptionNone;
    }
    if (IsStdio() || IsCueImage()) {
        discPresent = true;
        trayOpen = false;
        return kExceptionNone;
    }
    const int status = ::ioctl(fd_, CDROM_DRIVE_STATUS, CDSL_CURRENT);
    if (status < 0) return SystemFailure(error, "Tray status", errno);
    trayOpen = status == CDS_TRAY_OPEN;
    discPresent = status == CDS_DISC_OK;
    return kExceptionNone;
}

std::int32_t LinuxKitDrive::Load(KitError& error) {
    if (TrayOpen()) return MoveStdioTray(false, error);
    if (fd_ < 0) return kExceptionNone;
    if (::ioctl(fd_, CDROMCLOSETRAY, 0) < 0) return SystemFailure(error, "Load", errno);
    return kExceptionNone;
}

std::int32_t LinuxKitDrive::Eject(KitError& error) {
    if (TrayOpen()) return MoveStdioTray(true, error);
    // A pseudo-drive or image without a tray file has no tray that could open: said at once,
    // so nobody waits for it.
    if (IsStdio() || IsCueImage()) return error.Set(kExceptionNotSupported, name_ + " has no tray to open");
    if (fd_ < 0) return kExceptionNone;
    if (::ioctl(fd_, CDROMEJECT, 0) < 0) return SystemFailure(error, "Eject", errno);
    return kExceptionNone;
}

std::int32_t LinuxKitDrive::TestUnitReady(KitError& error) {
    if (cancel_.exchange(false)) return error.Set(kExceptionCancelled, "Cancelled");
    if (NoDisc(error)) return error.exception;
    if (!IsDevice()) return kExceptionNone;
    const std::uint8_t command[6]{mmc::kTestUnitReady};
    return Sg(command, {}, DataDirection::Read, error);
}

std::int32_t LinuxKitDrive::GetInsertedDiscType() {
    if (KitError none; NoDisc(none)) return DiscType::None;
    if (IsStdio()) {
        const auto folder = std::filesystem::path(MediumPath()).parent_path();
        return ReadStdioMedia(folder.empty() ? "." : folder);
    }
    if (IsCueImage()) return DiscType::CdRom;
    // GET CONFIGURATION, header only: the current profile.
    std::array<std::uint8_t, 8> header{};
    const std::uint8_t command[10]{mmc::kGetConfiguration, 0x02, 0, 0, 0, 0, 0, 0, 8};
    KitError error;
    std::span<const std::uint8_t> reply;
    if (Query(command, header, reply, error)) return DiscType::None;
    return mmc::ParseCurrentDiscType(reply).value_or(DiscType::Unknown);
}

// --- drive facts ---

std::int32_t LinuxKitDrive::GetDeviceInformation(DeviceInformation& info, KitError& error) {
    if (!IsDevice()) {
        info = {"BRISQUEL", "STDIO PSEUDO-DRIVE", "1.00", 0};
        return kExceptionNone;
    }
    std::array<std::uint8_t, 36> inquiry{};
    const std::uint8_t command[6]{mmc::kInquiry, 0, 0, 0, 36, 0};
    std::span<const std::uint8_t> reply;
    if (const auto result = Query(command, inquiry, reply, error)) return result;
    if (reply.size() < 36) return error.Set(kExceptionFailed, "The drive's identification is too short");
    auto text = [&](std::size_t from, std::size_t count) {
        std::string s(reinterpret_cast<const char*>(&inquiry[from]), count);
        while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
        return s;
    };
    info = {text(8, 8), text(16, 16), text(32, 4), 0};
    return kExceptionNone;
}

std::int32_t LinuxKitDrive::GetAdvancedSupportedMediaFormats(
    std::array<std::uint8_t, kMediaFormatCount>& flags, KitError& error) {
    flags.fill(0);
    using namespace MediaFormat;
    if (IsCueImage()) {
        flags[CdRomRead] = flags[CdRRead] = 1;
        return kExceptionNone;
    }
    if (IsStdio()) {
        // A file takes whatever is written to it; it shows as a rewritable DVD.
        for (auto at : {CdRomRead, CdRWrite, CdRRead, DvdRomRead, DvdPlusRwRead, DvdPlusRwWrite})
            flags[at] = 1;
        return kExceptionNone;
    }
    // GET CONFIGURATION, every feature: the profile list and the write features.
    std::vector<std::uint8_t> buffer(0xFFF8);
    const std::uint8_t command[10]{mmc::kGetConfiguration, 0, 0, 0, 0, 0, 0, 0xFF, 0xF8, 0};
    std::span<const std::uint8_t> reply;
    if (const auto result = Query(command, buffer, reply, error))
        return result == kExceptionCommand ? Unsupported(error, "Reading the drive's features") : result;
    const auto parsed = mmc::ParseConfiguration(reply);
    if (!parsed) return error.Set(kExceptionFailed, "The drive's feature list is malformed");
    flags = *parsed;
    return kExceptionNone;
}

std::int32_t LinuxKitDrive::ProbeSupportedWriteModes(std::array<std::uint8_t, 4>& flags, KitError&) {
    // libburn picks the write type that the medium allows at write time; every mode maps to
    // one libburn session.
    flags = {1, 1, 1, 0};
    return kExceptionNone;
}

std::int32_t LinuxKitDrive::ModeSense(std::uint8_t page, bool changeable, std::span<std::uint8_t> buffer,
                                      std::span<const std::uint8_t>& reply, KitError& error) {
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

std::int32_t LinuxKitDrive::GetBUP(bool& supported, bool& enabled, KitError& error) {
    supported = false;
    enabled = false;
    if (!IsDevice()) {
        // A file cannot run dry while it is written.
        supported = enabled = true;
        return kExceptionNone;
    }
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
    const bool changeable = !ModeSense(mmc::kWriteParametersPage, true, mask, maskReply, ignored) &&
                            mmc::ParseBufferUnderrunFree(maskReply).value_or(false);
    supported = changeable || enabled;
    return kExceptionNone;
}

std::int32_t LinuxKitDrive::SetBUP(bool enabled, KitError& error) {
    if (!IsDevice()) return kExceptionNone;
    std::array<std::uint8_t, 255> current{};
    std::span<const std::uint8_t> reply;
    if (const auto result = ModeSense(mmc::kWriteParametersPage, false, current, reply, error))
        return result == kExceptionCommand ? Unsupported(error, "Reading the write parameters") : result;
    const auto page = mmc::FindModePage(reply, mmc::kWriteParametersPage);
    if (!page || page->size() < 3)
        return error.Set(kExceptionFailed, "The drive's write parameters page is malformed");
    // MODE SELECT takes the header with its data length zeroed and the page without its
    // saveable bit.
    const std::size_t pageAt = static_cast<std::size_t>(page->data() - reply.data());
    std::vector<std::uint8_t> data(reply.begin(),
                                   reply.begin() + static_cast<std::ptrdiff_t>(pageAt + page->size()));
    data[0] = data[1] = 0;
    data[pageAt] &= 0x3F;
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
    if (mmc::ParseBufferUnderrunFree(reply) != enabled)
        return error.Set(kExceptionNotSupported,
                         "The drive did not keep the buffer-underrun protection setting");
    return kExceptionNone;
}

std::int32_t LinuxKitDrive::GetSpeeds(Speeds& speeds, KitError& error) {
    if (!IsDevice()) {
        speeds = {kFastestSpeed, kFastestSpeed, kFastestSpeed, kFastestSpeed};
        return kExceptionNone;
    }
    speeds = {};
    // GET PERFORMANCE, write speed descriptors (type 3), up to 32 of them.
    std::array<std::uint8_t, 8 + 32 * 16> performance{};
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
    if (capabilities) speeds = *capabilities;
    if (range) {
        speeds.maxRead = range->maxRead ? range->maxRead : speeds.maxRead;
        speeds.maxWrite = range->maxWrite;
        if (!capabilities) {
            speeds.currentRead = speeds.maxRead;
            speeds.currentWrite = speeds.maxWrite;
        }
    }
    error.Clear();
    return kExceptionNone;
}

std::int32_t LinuxKitDrive::SetSpeeds(std::uint32_t read, std::uint32_t write, KitError& error) {
    if (!IsDevice()) return kExceptionNone;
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
    if (!IsDevice()) return kExceptionNone;  // a file needs no power calibration
    // SEND OPC INFORMATION with DoOpc: the drive calibrates its laser on the medium now.
    const std::uint8_t command[10]{mmc::kSendOpcInformation, 0x01};
    if (const auto result = Sg(command, {}, DataDirection::Write, error))
        return result == kExceptionCommand ? Unsupported(error, "Power calibration") : result;
    return kExceptionNone;
}

std::int32_t LinuxKitDrive::CopyrightInformation(std::array<std::uint8_t, 8>& answer, KitError& error) {
    const std::uint8_t command[12]{mmc::kReadDvdStructure, 0, 0, 0, 0, 0, 0, 0x01, 0, 8, 0, 0};
    std::span<const std::uint8_t> reply;
    if (const auto result = Query(command, answer, reply, error)) return result;
    if (reply.size() < 6)
        return error.Set(kExceptionFailed, "The drive's copyright information is too short");
    return kExceptionNone;
}

std::int32_t LinuxKitDrive::GetDVDProtectionSystem(std::uint8_t& system, KitError& error) {
    system = 0;
    if (!IsDevice()) return kExceptionNone;  // images and pseudo-drives carry no protection
    std::array<std::uint8_t, 8> answer{};
    if (const auto result = CopyrightInformation(answer, error)) return result;
    system = answer[4];
    return kExceptionNone;
}

std::int32_t LinuxKitDrive::GetDVDRegionMask(std::uint8_t& mask, KitError& error) {
    mask = 0;
    if (!IsDevice()) return kExceptionNone;
    std::array<std::uint8_t, 8> answer{};
    if (const auto result = CopyrightInformation(answer, error)) return result;
    mask = answer[5];
    return kExceptionNone;
}

std::int32_t LinuxKitDrive::GetRPC(std::array<std::uint8_t, 5>& values, KitError& error) {
    values = {};
    if (!IsDevice()) return kExceptionNone;
    // REPORT KEY, RPC state (key format 8).
    std::array<std::uint8_t, 8> answer{};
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
    if (IsCueImage()) {
        info = {kDiscComplete, 1};
        return kExceptionNone;
    }
    if (IsStdio()) {
        if (NoDisc(error)) return error.exception;
        if (Unreadable()) return error.Set(kExceptionFailed, "The drive cannot read the disc in " + name_);
        const bool blank = NextWritable() == 0;
        info.discStatus = blank ? kDiscBlank : (LeftOpen() ? kDiscAppendable : kDiscComplete);
        info.sessions = blank ? 0 : 1;
        return kExceptionNone;
    }
    std::array<std::uint8_t, 34> d{};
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
    if (IsCueImage() && track == kNextWritableTrack)
        return error.Set(kExceptionFailed, "The image is finished");
    if (IsStdio() && Unreadable())
        return error.Set(kExceptionFailed, "The drive cannot read the disc in " + name_);
    if (IsStdio() || IsCueImage()) {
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
    std::array<std::uint8_t, 36> d{};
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
    if (IsCueImage()) {
        const auto reader = CdReader::Open(MediumPath(), error);
        return reader ? reader->ReadToc(toc, error) : error.exception;
    }
    if (IsCdImage()) {
        const auto reader = CdReader::Open(CuePath(), error);
        return reader ? reader->ReadToc(toc, error) : error.exception;
    }
    if (IsStdio()) {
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
    toc.dvd = (type >= DiscType::DvdRom && type <= DiscType::BdRe) || type == DiscType::HdDvd;
    return kExceptionNone;
}

std::int32_t LinuxKitDrive::ExecuteGeneric(std::span<const std::uint8_t> command,
                                           std::span<std::uint8_t> buffer, DataDirection direction,
                                           KitError& error) {
    if (IsDevice()) return Sg(command, buffer, direction, error);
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

std::int32_t LinuxKitDrive::Sg(std::span<const std::uint8_t> command, std::span<std::uint8_t> buffer,
                               DataDirection direction, KitError& error, std::size_t* transferred) {
    if (!transport_) return error.Set(kExceptionNotSupported, "No command channel to " + name_);
    std::size_t moved = 0;
    const auto result = transport_->Execute(command, buffer, direction, moved, error);
    if (transferred) *transferred = result ? 0 : std::min(moved, buffer.size());
    return result;
}

std::int32_t LinuxKitDrive::Query(std::span<const std::uint8_t> command, std::span<std::uint8_t> buffer,
                                  std::span<const std::uint8_t>& reply, KitError& error) {
    std::size_t transferred = 0;
    reply = {};
    if (const auto result = Sg(command, buffer, DataDirection::Read, error, &transferred)) return result;
    reply = buffer.first(transferred);
    return kExceptionNone;
}

std::int32_t LinuxKitDrive::Unsupported(KitError& error, std::string_view what) {
    // The failure record stays as the drive gave it; only the outcome is named.
    if (FailureSenseKey(error) != mmc::kSenseIllegalRequest) return error.exception;
    error.exception = kExceptionNotSupported;
    error.text = std::string(what) + " is not supported by the drive: " + error.text;
    return kExceptionNotSupported;
}

std::int32_t LinuxKitDrive::ReadBlocks(std::uint64_t offset, std::span<std::uint8_t> buffer,
                                       KitError& error) {
    if (IsStdio() && Unreadable())
        return error.Set(kExceptionFailed, "The drive cannot read the disc in " + name_);
    Fd fd(::open(MediumPath().c_str(), O_RDONLY | O_CLOEXEC | (IsStdio() ? 0 : O_NONBLOCK)));
    if (fd.get() < 0) return SystemFailure(error, "Cannot read " + MediumPath(), errno);
    std::size_t got = 0;
    if (!ReadMedium(fd.get(), IsCdImage(), buffer, offset, got)) return SystemFailure(error, "Read", errno);
    std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(got), buffer.end(), 0);
    return kExceptionNone;
}

// --- writing ---

void LinuxKitDrive::SetCDTextItem(std::int32_t track, std::string_view artist, std::string_view title) {
    // Kept for the next write, whose entries are tracks 1, 2, ... in order.
    cdText_[track] = {std::string(artist), std::string(title)};
}

std::int32_t LinuxKitDrive::Write(std::span<const WriteEntry> entries, bool audio, bool testWrite,
                                  bool leaveOpen, KitError& error) {
    cancel_ = false;
    if (IsCueImage()) return error.Set(kExceptionNotSupported, "An image drive cannot write");
    if (NoDisc(error)) return error.exception;
    if (IsStdio() && Unreadable())
        return error.Set(kExceptionFailed, "The drive cannot read the disc in " + name_);
    if (IsStdio() && WriteProtected())
        return error.Set(kExceptionFailed, "The disc in " + name_ + " is write-protected");
    if (IsStdio() && NextWritable() != 0 && !LeftOpen())
        return error.Set(kExceptionFailed,
                         "The disc in " + name_ + " is closed: nothing more can be written to it");
    // A WAV file among CD audio tracks that is not CD audio itself would become a data track
    // of its bytes, header and all, which no player plays. And no drive records CD audio on a
    // DVD.
    bool withAudio = false;
    std::string notAudio;
    for (const auto& e : entries) {
        if (e.tree) continue;
        if (FindCdAudio(std::filesystem::path(e.file)))
            withAudio = true;
        else if (notAudio.empty() && IsWavFile(std::filesystem::path(e.file)))
            notAudio = e.file;
    }
    if (withAudio && !notAudio.empty())
        return error.Set(kExceptionFailed, "Not CD audio (44.1 kHz, 16-bit stereo PCM): " + notAudio);
    if (const auto type = GetInsertedDiscType();
        withAudio && ((type >= DiscType::DvdRom && type <= DiscType::BdRe) || type == DiscType::HdDvd)) {
        return error.Set(kExceptionFailed,
                         "CD audio cannot be recorded on the disc in " + name_ + ": it is no CD");
    }
    // Audio tracks on a pseudo-drive are recorded as a CD holds them, in a CD image; so is a
    // data track added to such a disc. Other pseudo-drive writes are data blocks in the file.
    const bool cdImage = IsStdio() && (IsCdImage() || withAudio);
    if (IsStdio() && !cdImage && !testWrite && MediumBytes() == 0) {
        // A cue sheet left beside a blank disc belongs to no disc: this one becomes data.
        std::error_code ignored;
        std::filesystem::remove(CuePath(), ignored);
    }
    if (IsStdio() && entries.size() > 1 && !cdImage) {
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
    std::vector<WriteTrack> tracks;
    std::vector<std::uint64_t> sizes;
    // Where each audio track's samples lie in its file (empty for other tracks).
    std::vector<std::pair<std::string, CdAudioData>> audioRanges;
    // Sources that offset sources read from: freed once the write has ended.
    std::vector<burn_source*> inputs;
    struct FreeInputs {
        std::vector<burn_source*>& list;
        ~FreeInputs() {
            for (auto* input : list) burn_source_free(input);
        }
    } freeInputs{inputs};
    auto freeTracks = [&] {
        for (auto& t : tracks) {
            if (t.source) burn_source_free(t.source);
        }
    };
    for (const auto& entry : entries) {
        burn_source* source = nullptr;
        if (auto* iso = dynamic_cast<IsoTree*>(entry.tree)) {
            source = iso->TakeSource();
            if (!source) {
                freeTracks();
                return error.Set(kExceptionFailed, "The tree has no image (BuildImage was not called)");
            }
        } else {
            const std::string file =
                entry.tree ? dynamic_cast<ImageFileTree&>(*entry.tree).File().string() : entry.file;
            source = burn_file_source_new(file.c_str(), nullptr);
            if (!source) {
                freeTracks();
                return SystemFailure(error, "Cannot open " + file, errno ? errno : ENOENT);
            }
            // A CD-audio WAV file becomes an audio track of its samples on a real drive and in
            // a CD image; a pseudo-drive's data disc takes every file as data.
            if (const auto wav =
                    IsStdio() && !cdImage ? std::nullopt : FindCdAudio(std::filesystem::path(file))) {
                burn_source* samples = burn_offst_source_new(source, nullptr, static_cast<off_t>(wav->offset),
                                                             static_cast<off_t>(wav->bytes), 0);
                inputs.push_back(source);
                source = samples;
                if (!source) {
                    freeTracks();
                    return error.Set(kExceptionFailed, "Cannot read the samples of " + file);
                }
                sizes.push_back(wav->bytes);
                audioRanges.resize(tracks.size());
                audioRanges.push_back({file, *wav});
                const auto text = cdText_.find(static_cast<std::int32_t>(tracks.size()) + 1);
                tracks.push_back({source, true, text == cdText_.end() ? "" : text->second.second,
                                  text == cdText_.end() ? "" : text->second.first});
                continue;
            }
        }
        sizes.push_back(static_cast<std::uint64_t>(source->get_size(source)));
        tracks.push_back({source, audio, "", ""});
    }
    WriteSettings settings;
    settings.drive = name_;
    const std::uint32_t start = NextWritable();
    if (IsStdio()) {
        // libburn sizes a pseudo-drive by its file system alone; the disc it stands for is
        // checked here, before anything is written.
        std::uint64_t needed = 0;
        for (std::size_t i = 0; i < sizes.size(); ++i)
            needed += tracks[i].audio ? (sizes[i] + 2351) / 2352 : Blocks(sizes[i]);
        const std::uint32_t capacity = CapacityBlocks();
        const std::uint64_t room = capacity > start ? capacity - start : 0;
        if (needed > room) {
            freeTracks();
            return error.Set(kExceptionFailed, "Not enough room on the disc: the session needs " +
                                                   std::to_string(needed) + " blocks, " +
                                                   std::to_string(room) + " are free");
        }
    }
    if (cdImage) {
        std::pair<std::string, std::string> discText;
        if (const auto disc = cdText_.find(0); disc != cdText_.end()) discText = disc->second;
        cdText_.clear();
        audioRanges.resize(tracks.size());
        if (const auto result = WriteCdImage(tracks, audioRanges, testWrite, discText, error)) return result;
        if (!testWrite) {
            leftOpen_ = leaveOpen;
            MarkLeftOpen(leaveOpen);
        }
        return kExceptionNone;
    }
    settings.startByte = IsStdio() ? std::uint64_t{start} * 2048 : 0;
    settings.simulate = testWrite;
    // A pseudo-drive is written at its start address and has no sessions to leave open;
    // libburn refuses multi-session writing there.
    settings.leaveOpen = IsStdio() ? false : leaveOpen;
    // A pseudo-drive's data disc is no CD: it holds no CD-Text (the library refuses it).
    if (const auto disc = cdText_.find(0); disc != cdText_.end() && !IsStdio()) {
        settings.cdTextPerformer = disc->second.first;
        settings.cdTextTitle = disc->second.second;
    }
    cdText_.clear();
    int lastTrack = 0;
    Callback(KitCallbackNumber::WriteStarted, 0, 0);
    const auto result = WriteSession(
        settings, tracks,
        [&](int track, int count, std::uint64_t done, std::uint64_t total) {
            if (track != lastTrack && count > 1) {
                lastTrack = track;
                Callback(KitCallbackNumber::TrackProgress, static_cast<std::uint64_t>(track),
                         static_cast<std::uint64_t>(count));
            }
            Callback(KitCallbackNumber::WriteProgress, total, done);
            return !cancel_;
        },
        cancel_, error);
    if (result) return result;
    Callback(KitCallbackNumber::WriteDone, 0, 0);
    if (!testWrite) {
        std::uint32_t at = start;
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            const auto size = sizes[i];
            written_.push_back({at, Blocks(size), i < tracks.size() ? tracks[i].audio : audio});
            at += Blocks(size);
        }
        leftOpen_ = leaveOpen;
        if (IsStdio()) MarkLeftOpen(leaveOpen);
    }
    return kExceptionNone;
}

std::int32_t LinuxKitDrive::WriteCdImage(std::span<WriteTrack> tracks,
                                         std::span<const std::pair<std::string, CdAudioData>> samples,
                                         bool testWrite, const std::pair<std::string, std::string>& discText,
                                         KitError& error) {
    struct FreeSources {
        std::span<WriteTrack> tracks;
        ~FreeSources() {
            for (auto& t : tracks) {
                if (t.source) burn_source_free(t.source);
            }
        }
    } freeSources{tracks};
    const bool appending = IsCdImage();
    std::string cue;
    if (appending) {
        std::ifstream in(CuePath(), std::ios::binary);
        cue.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } else {
        cue = CueHeader(std::filesystem::path(MediumPath()).filename().string(), Latin1(discText.second),
                        Latin1(discText.first));
    }
    int number = 0;
    for (std::size_t at = cue.find("  TRACK "); at != std::string::npos; at = cue.find("  TRACK ", at + 1))
        ++number;
    std::uint64_t total = 0;
    for (const auto& t : tracks) total += static_cast<std::uint64_t>(t.source->get_size(t.source));

    // A test write reads every track as a burn would and leaves the disc as it was.
    Fd out(testWrite ? -1 : ::open(MediumPath().c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    if (!testWrite && out.get() < 0) return SystemFailure(error, "Cannot write " + MediumPath(), errno);
    std::uint32_t at = appending ? static_cast<std::uint32_t>(MediumBytes() / kRawSectorBytes) : 0;
    if (!testWrite && ::ftruncate(out.get(), static_cast<off_t>(std::uint64_t{at} * kRawSectorBytes)) != 0)
        return SystemFailure(error, "Cannot write " + MediumPath(), errno);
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

    Callback(KitCallbackNumber::WriteStarted, 0, 0);
    std::uint64_t written = 0;
    constexpr std::uint32_t kSectorsPerRead = 16;
    std::vector<std::uint8_t> input(kSectorsPerRead * kRawSectorBytes),
        sectors(kSectorsPerRead * kRawSectorBytes);
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        const auto& track = tracks[i];
        if (tracks.size() > 1) Callback(KitCallbackNumber::TrackProgress, i + 1, tracks.size());
        cue += CueTrack(++number, track.audio, at, Latin1(track.cdTextTitle), Latin1(track.cdTextPerformer));
        const std::uint32_t unit = track.audio ? kRawSectorBytes : kDataBlockBytes;
        // Audio samples are read from their file at the place the burning library is given;
        // a data track from its source as the library would read it.
        Fd file(track.audio ? ::open(samples[i].first.c_str(), O_RDONLY | O_CLOEXEC) : -1);
        if (track.audio && file.get() < 0)
            return SystemFailure(error, "Cannot open " + samples[i].first, errno);
        std::uint64_t read = 0;
        for (;;) {
            if (cancel_) return error.Set(kExceptionCancelled, "Write cancelled");
            long got = 0;
            if (track.audio) {
                const std::size_t want = static_cast<std::size_t>(
                    std::min<std::uint64_t>(kSectorsPerRead * unit, samples[i].second.bytes - read));
                std::size_t n = 0;
                got = ReadFull(file.get(), std::span(input.data(), want), samples[i].second.offset + read, n)
                          ? static_cast<long>(n)
                          : -1;
                read += n;
            } else {
                got = ReadSource(track.source, input.data(), static_cast<int>(kSectorsPerRead * unit));
            }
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
            if (!put(data, std::size_t{count} * kRawSectorBytes))
                return SystemFailure(error, "Cannot write " + MediumPath(), errno ? errno : EIO);
            at += count;
            written += static_cast<std::uint64_t>(got);
            Callback(KitCallbackNumber::WriteProgress, total, written);
            if (got < static_cast<long>(kSectorsPerRead * unit)) break;
        }
    }
    if (!testWrite) {
        // The cue sheet is replaced whole: a reader never sees half of it.
        const std::string temporary = CuePath() + ".new";
        {
            std::ofstream sheet(temporary, std::ios::binary | std::ios::trunc);
            sheet << cue;
            if (!sheet.flush()) return SystemFailure(error, "Cannot write " + temporary, errno ? errno : EIO);
        }
        std::error_code failure;
        std::filesystem::rename(temporary, CuePath(), failure);
        if (failure)
            return error.Set(kExceptionSystem, "Cannot write " + CuePath() + ": " + failure.message(),
                             static_cast<std::uint32_t>(failure.value()));
    }
    Callback(KitCallbackNumber::WriteDone, 0, 0);
    return kExceptionNone;
}

std::int32_t LinuxKitDrive::SessionAtOnce(std::span<const WriteEntry> session, bool, bool testWrite,
                                          bool leaveOpen, std::int32_t, std::int32_t, KitError& error) {
    return Write(session, false, testWrite, leaveOpen, error);
}

std::int32_t LinuxKitDrive::SessionAtOnceRawRawPW(std::string_view image, bool testWrite, std::int32_t,
                                                  std::int32_t, std::int32_t, std::int32_t, KitError& error) {
    const WriteEntry entry{std::string(image), nullptr};
    return Write(std::span(&entry, 1), false, testWrite, false, error);
}

std::int32_t LinuxKitDrive::DiscAtOnceFromFile(DiscAtOnceForm, std::span<const WriteEntry> tracks, bool,
                                               bool testWrite, std::int32_t, std::int32_t, std::int32_t,
                                               std::int32_t, KitError& error) {
    return Write(tracks, false, testWrite, false, error);
}

std::int32_t LinuxKitDrive::DiscAtOnceFromTree(DiscAtOnceForm, KitTree& tree, bool, bool testWrite,
                                               std::int32_t, std::int32_t, std::int32_t, KitError& error) {
    const WriteEntry entry{"", &tree};
    return Write(std::span(&entry, 1), false, testWrite, false, error);
}

std::int32_t LinuxKitDrive::TrackAtOnceFromFile(std::string_view file, bool, bool testWrite, bool leaveOpen,
                                                std::int32_t, std::int32_t, KitError& error) {
    if (!std::filesystem::is_regular_file(std::string(file))) {
        return SystemFailure(error, "Cannot open " + std::string(file), ENOENT);
    }
    if (testWrite) {
        // A test write runs now, whole, in the drive's simulation mode: its outcome is the one a
        // real write would have, and the disc is left as it was.
        const WriteEntry entry{std::string(file), nullptr};
        return Write(std::span(&entry, 1), false, true, leaveOpen, error);
    }
    pending_.push_back({std::string(file), false});
    leftOpen_ = leaveOpen;
    return kExceptionNone;
}

// A CD's data goes on in Mode 1 whatever xa asks: libburn writes no other data form, so this
// drive tells its callers that it does not write CD-ROM XA (WritesCdRomXa).
std::int32_t LinuxKitDrive::TrackAtOnceFromTree(KitTree& tree, bool, bool testWrite, bool leaveOpen,
                                                std::int32_t, std::int32_t, KitError& error) {
    const WriteEntry entry{"", &tree};
    return Write(std::span(&entry, 1), false, testWrite, leaveOpen, error);
}

std::int32_t LinuxKitDrive::CloseSession(KitError& error) {
    if (pending_.empty()) return kExceptionNone;
    std::vector<WriteEntry> entries;
    for (const auto& p : pending_) entries.push_back({p.file, nullptr});
    pending_.clear();
    return Write(entries, false, false, leftOpen_, error);
}

// --- verification ---

std::int32_t LinuxKitDrive::VerifyFile(std::string_view file, std::uint32_t startAddress,
                                       std::uint32_t& lastBlock, std::int32_t, KitError& error) {
    cancel_ = false;
    lastBlock = startAddress;
    Fd source(::open(std::string(file).c_str(), O_RDONLY | O_CLOEXEC));
    if (source.get() < 0) return SystemFailure(error, "Cannot open " + std::string(file), errno);
    Fd medium(::open(MediumPath().c_str(), O_RDONLY | O_CLOEXEC | (IsStdio() ? 0 : O_NONBLOCK)));
    if (medium.get() < 0) return SystemFailure(error, "Cannot read " + MediumPath(), errno);
    struct stat st {};
    ::fstat(source.get(), &st);
    const std::uint64_t total = static_cast<std::uint64_t>(st.st_size);
    const bool cdImage = IsCdImage();
    std::vector<std::uint8_t> expected(kVerifyChunk), actual(kVerifyChunk);
    for (std::uint64_t done = 0; done < total;) {
        if (cancel_) return error.Set(kExceptionCancelled, "Verification cancelled");
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(kVerifyChunk, total - done));
        std::size_t gotSource = 0, gotMedium = 0;
        if (!ReadFull(source.get(), std::span(expected.data(), want), done, gotSource)) {
            return SystemFailure(error, "Read " + std::string(file), errno);
        }
        if (!ReadMedium(medium.get(), cdImage, std::span(actual.data(), want),
                        std::uint64_t{startAddress} * 2048 + done, gotMedium)) {
            return SystemFailure(error, "Read " + MediumPath(), errno);
        }
        for (std::size_t i = 0; i < want; ++i) {
            if (i >= gotMedium || expected[i] != actual[i]) {
                lastBlock = startAddress + static_cast<std::uint32_t>((done + i) / 2048);
                return error.Set(kExceptionFailed, "Verification found a difference in " + std::string(file));
            }
        }
        done += want;
        lastBlock = startAddress + Blocks(done) - 1;
        Callback(KitCallbackNumber::VerifyProgress, Blocks(done), Blocks(total));
    }
    return kExceptionNone;
}

std::int32_t LinuxKitDrive::VerifyTree(KitTree& tree, std::uint32_t startAddress, std::uint32_t& lastBlock,
                                       std::int32_t, KitError& error) {
    cancel_ = false;
    lastBlock = startAddress;
    if (auto* image = dynamic_cast<ImageFileTree*>(&tree)) {
        return VerifyFile(image->File().string(), startAddress, lastBlock, 1, error);
    }
    auto* iso = dynamic_cast<IsoTree*>(&tree);
    const auto checksums = iso ? iso->Checksums() : nullptr;
    if (!checksums) return error.Set(kExceptionFailed, "The tree was not written");
    Fd medium(::open(MediumPath().c_str(), O_RDONLY | O_CLOEXEC | (IsStdio() ? 0 : O_NONBLOCK)));
    if (medium.get() < 0) return SystemFailure(error, "Cannot read " + MediumPath(), errno);
    const std::uint64_t total = checksums->Bytes();
    const bool cdImage = IsCdImage();
    std::vector<std::uint8_t> chunk(StreamChecksums::kChunkBytes);
    const auto& expected = checksums->Chunks();
    for (std::size_t index = 0; index < expected.size(); ++index) {
        if (cancel_) return error.Set(kExceptionCancelled, "Verification cancelled");
        const std::uint64_t offset = std::uint64_t{index} * StreamChecksums::kChunkBytes;
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), total - offset));
        std::size_t got = 0;
        if (!ReadMedium(medium.get(), cdImage, std::span(chunk.data(), want),
                        std::uint64_t{startAddress} * 2048 + offset, got)) {
            return SystemFailure(error, "Read " + MediumPath(), errno);
        }
        if (got < want || StreamChecksums::Hash(std::span(chunk.data(), want)) != expected[index]) {
            return error.Set(kExceptionFailed, "Verification found a difference in the data track");
        }
        lastBlock = startAddress + Blocks(offset + want) - 1;
        Callback(KitCallbackNumber::VerifyProgress, Blocks(offset + want), Blocks(total));
    }
    return kExceptionNone;
}

// --- reading ---

std::int32_t LinuxKitDrive::GrabTrack(std::uint32_t track, std::string_view target, KitError& error) {
    cancel_ = false;
    if (!IsStdio() || IsCdImage()) {
        const auto reader = CdReader::Open(IsStdio() ? CuePath() : MediumPath(), error);
        if (!reader) return error.exception;
        auto progress = [&](std::uint64_t done, std::uint64_t total) {
            Callback(KitCallbackNumber::ReadProgress, total, done);
            return !cancel_;
        };
        return reader->GrabTrack(track, std::string(target), kit_.SafeGrabbing(), progress, error);
    }
    // A pseudo-drive's tracks are data: their blocks are copied out of the file.
    TocInformation toc;
    GetTOCInformation(toc, error);
    if (track < 1 || track > toc.tracks.size())
        return error.Set(kExceptionFailed, "No track " + std::to_string(track));
    const auto& t = toc.tracks[track - 1];
    return CopyBlocks(t.startAddress, t.blocks, target, error);
}

std::int32_t LinuxKitDrive::CopyBlocks(std::uint32_t start, std::uint32_t blocks, std::string_view target,
                                       KitError& error) {
    Fd out(::open(std::string(target).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (out.get() < 0) return SystemFailure(error, "Cannot write " + std::string(target), errno);
    std::vector<std::uint8_t> buffer(kVerifyChunk);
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

std::int32_t LinuxKitDrive::GrabWholeDisc(std::string_view target, KitError& error) {
    cancel_ = false;
    if (!IsStdio() || IsCdImage()) {
        const auto reader = CdReader::Open(IsStdio() ? CuePath() : MediumPath(), error);
        if (!reader) return error.exception;
        auto progress = [&](std::uint64_t done, std::uint64_t total) {
            Callback(KitCallbackNumber::ReadProgress, total, done);
            return !cancel_;
        };
        return reader->GrabDisc(std::string(target), progress, error);
    }
    if (NoDisc(error)) return error.exception;
    // Every block the pseudo-disc holds, in order: the file itself.
    return CopyBlocks(0, Blocks(MediumBytes()), target, error);
}

std::int32_t LinuxKitDrive::GrabCD(std::string_view target, const std::array<std::int32_t, 6>&,
                                   KitError& error) {
    return GrabWholeDisc(target, error);
}

std::int32_t LinuxKitDrive::GrabDVD(std::string_view target, const std::array<std::int32_t, 5>&,
                                    KitError& error) {
    return GrabWholeDisc(target, error);
}

std::int32_t LinuxKitDrive::AnswerTrackInformation(std::span<const std::uint8_t> command,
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

}  // namespace brisquel::burnkit
