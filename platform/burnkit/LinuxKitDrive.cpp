#include "platform/burnkit/LinuxKitDrive.h"

#include <fcntl.h>
#include <linux/cdrom.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include "platform/burnkit/Libburn.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/burnkit/CdReader.h"
#include "platform/burnkit/ImageFileTree.h"
#include "platform/burnkit/IsoTree.h"
#include "platform/burnkit/LinuxBurnKit.h"
#include "platform/burnkit/WavFormat.h"

namespace brisquel::burnkit {

namespace {

constexpr std::uint32_t kDvdBlocks = 2295104;  // a single-layer DVD
constexpr std::uint32_t kAlignBlocks = 16;     // libburn starts pseudo-drive writes on 32 KiB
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

std::uint32_t LinuxKitDrive::NextWritable() const {
    std::uint32_t end = Blocks(MediumBytes());
    for (const auto& w : written_) end = std::max(end, w.start + w.blocks);
    if (end == 0) return 0;
    return (end + kAlignBlocks - 1) / kAlignBlocks * kAlignBlocks;
}

std::uint32_t LinuxKitDrive::CapacityBlocks() const {
    struct statvfs fs {};
    const auto folder = std::filesystem::path(MediumPath()).parent_path();
    if (::statvfs(folder.empty() ? "." : folder.c_str(), &fs) != 0 ||
        !std::filesystem::is_regular_file(MediumPath())) {
        return kDvdBlocks;
    }
    const std::uint64_t freeBlocks = std::uint64_t{fs.f_bavail} * fs.f_frsize / 2048 + Blocks(MediumBytes());
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(freeBlocks, kDvdBlocks));
}

// --- tray and readiness ---

std::int32_t LinuxKitDrive::GetMediaTrayStatus(bool& discPresent, bool& trayOpen, KitError& error) {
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
    if (cancel_.exchange(false)) return error.Set(kExceptionCancelled, "Cancelled");
    if (fd_ < 0) return kExceptionNone;
    const std::uint8_t command[6]{0x00};
    return Sg(command, {}, DataDirection::Read, error);
}

std::int32_t LinuxKitDrive::GetInsertedDiscType() {
    if (IsStdio()) return DiscType::DvdPlusRw;
    if (IsCueImage()) return DiscType::CdRom;
    std::array<std::uint8_t, 8> header{};
    const std::uint8_t command[10]{0x46, 0x02, 0, 0, 0, 0, 0, 0, 8};
    KitError error;
    if (Sg(command, header, DataDirection::Read, error)) return DiscType::None;
    switch ((header[6] << 8) | header[7]) {
        case 0x08:
            return DiscType::CdRom;
        case 0x09:
            return DiscType::CdR;
        case 0x0A:
            return DiscType::CdRw;
        case 0x10:
            return DiscType::DvdRom;
        case 0x11:
            return DiscType::DvdR;
        case 0x12:
            return DiscType::DvdRam;
        case 0x13:
        case 0x14:
            return DiscType::DvdRw;
        case 0x15:
            return DiscType::DvdRDl;
        case 0x1A:
            return DiscType::DvdPlusRw;
        case 0x1B:
            return DiscType::DvdPlusR;
        case 0x2B:
            return DiscType::DvdPlusRDl;
        case 0x41:
            return DiscType::BdR;
        case 0x43:
            return DiscType::BdRe;
        case 0x51:
            return DiscType::HdDvd;
        case 0x00:
            return DiscType::None;
        default:
            return DiscType::Unknown;
    }
}

// --- drive facts ---

std::int32_t LinuxKitDrive::GetDeviceInformation(DeviceInformation& info, KitError& error) {
    if (fd_ < 0) {
        info = {"BRISQUEL", "STDIO PSEUDO-DRIVE", "1.00", 0};
        return kExceptionNone;
    }
    std::array<std::uint8_t, 36> inquiry{};
    const std::uint8_t command[6]{0x12, 0, 0, 0, 36, 0};
    if (const auto result = Sg(command, inquiry, DataDirection::Read, error)) return result;
    auto text = [&](std::size_t from, std::size_t count) {
        std::string s(reinterpret_cast<const char*>(&inquiry[from]), count);
        while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
        return s;
    };
    info = {text(8, 8), text(16, 16), text(32, 4), 0};
    return kExceptionNone;
}

std::int32_t LinuxKitDrive::GetAdvancedSupportedMediaFormats(
    std::array<std::uint8_t, kMediaFormatCount>& flags, KitError&) {
    flags.fill(0);
    flags[0] = 1;  // CD-ROM reading
    flags[1] = 1;  // CD-R writing
    return kExceptionNone;
}

std::int32_t LinuxKitDrive::ProbeSupportedWriteModes(std::array<std::uint8_t, 4>& flags, KitError&) {
    // libburn picks the write type that the medium allows at write time; every mode maps to
    // one libburn session.
    flags = {1, 1, 1, 0};
    return kExceptionNone;
}

std::int32_t LinuxKitDrive::GetBUP(bool& supported, bool& enabled, KitError&) {
    supported = true;
    enabled = true;
    return kExceptionNone;
}

std::int32_t LinuxKitDrive::SetBUP(bool, KitError&) {
    return kExceptionNone;
}

std::int32_t LinuxKitDrive::GetSpeeds(Speeds& speeds, KitError&) {
    speeds = {kFastestSpeed, kFastestSpeed, kFastestSpeed, kFastestSpeed};
    return kExceptionNone;
}

std::int32_t LinuxKitDrive::SetSpeeds(std::uint32_t read, std::uint32_t write, KitError& error) {
    if (fd_ < 0) return kExceptionNone;
    // SET CD SPEED: 0xFFFF asks for the fastest.
    const std::uint8_t command[12]{0xBB,
                                   0,
                                   static_cast<std::uint8_t>(read >> 8),
                                   static_cast<std::uint8_t>(read),
                                   static_cast<std::uint8_t>(write >> 8),
                                   static_cast<std::uint8_t>(write)};
    return Sg(command, {}, DataDirection::Read, error);
}

std::int32_t LinuxKitDrive::SendOPC(KitError&) {
    return kExceptionNone;
}

std::int32_t LinuxKitDrive::CopyrightInformation(std::array<std::uint8_t, 8>& answer, KitError& error) {
    const std::uint8_t command[12]{0xAD, 0, 0, 0, 0, 0, 0, 0x01, 0, 8, 0, 0};
    return Sg(command, answer, DataDirection::Read, error);
}

std::int32_t LinuxKitDrive::GetDVDProtectionSystem(std::uint8_t& system, KitError& error) {
    system = 0;
    if (fd_ < 0) return kExceptionNone;  // images and pseudo-drives carry no protection
    std::array<std::uint8_t, 8> answer{};
    if (const auto result = CopyrightInformation(answer, error)) return result;
    system = answer[4];
    return kExceptionNone;
}

std::int32_t LinuxKitDrive::GetDVDRegionMask(std::uint8_t& mask, KitError& error) {
    mask = 0;
    if (fd_ < 0) return kExceptionNone;
    std::array<std::uint8_t, 8> answer{};
    if (const auto result = CopyrightInformation(answer, error)) return result;
    mask = answer[5];
    return kExceptionNone;
}

std::int32_t LinuxKitDrive::GetRPC(std::array<std::uint8_t, 5>& values, KitError& error) {
    values = {};
    if (fd_ < 0) return kExceptionNone;
    // REPORT KEY, RPC state (key format 8).
    std::array<std::uint8_t, 8> answer{};
    const std::uint8_t command[12]{0xA4, 0, 0, 0, 0, 0, 0, 0, 0, 8, 0x08, 0};
    if (const auto result = Sg(command, answer, DataDirection::Read, error)) return result;
    values = {static_cast<std::uint8_t>(answer[4] >> 6), static_cast<std::uint8_t>((answer[4] >> 3) & 7),
              static_cast<std::uint8_t>(answer[4] & 7), answer[5], answer[6]};
    return kExceptionNone;
}

// --- disc facts ---

std::int32_t LinuxKitDrive::GetDiscInformation(DiscInformation& info, KitError& error) {
    if (IsCueImage()) {
        info = {kDiscComplete, 1};
        return kExceptionNone;
    }
    if (IsStdio()) {
        const bool blank = NextWritable() == 0;
        info.discStatus = blank ? kDiscBlank : (leftOpen_ ? kDiscAppendable : kDiscComplete);
        info.sessions = blank ? 0 : 1;
        return kExceptionNone;
    }
    std::array<std::uint8_t, 34> d{};
    const std::uint8_t command[10]{0x51, 0, 0, 0, 0, 0, 0, 0, 34};
    if (const auto result = Sg(command, d, DataDirection::Read, error)) return result;
    info.discStatus = d[2] & 3;
    info.sessions = d[4];
    return kExceptionNone;
}

std::int32_t LinuxKitDrive::GetTrackInformation(std::uint32_t track, TrackInformation& info,
                                                KitError& error) {
    if (IsCueImage() && track == kNextWritableTrack)
        return error.Set(kExceptionFailed, "The image is finished");
    if (IsStdio() || IsCueImage()) {
        if (track == kNextWritableTrack) {
            const std::uint32_t next = NextWritable();
            const std::uint32_t capacity = CapacityBlocks();
            info = {next, next, capacity > next ? capacity - next : 0, 0};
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
    const std::uint8_t command[10]{0x52,
                                   1,
                                   static_cast<std::uint8_t>(track >> 24),
                                   static_cast<std::uint8_t>(track >> 16),
                                   static_cast<std::uint8_t>(track >> 8),
                                   static_cast<std::uint8_t>(track),
                                   0,
                                   0,
                                   36};
    if (const auto result = Sg(command, d, DataDirection::Read, error)) return result;
    auto be = [&](std::size_t at) {
        return (std::uint32_t{d[at]} << 24) | (std::uint32_t{d[at + 1]} << 16) |
               (std::uint32_t{d[at + 2]} << 8) | d[at + 3];
    };
    info = {be(8), be(12), be(16), be(24)};
    return kExceptionNone;
}

std::int32_t LinuxKitDrive::GetTOCInformation(TocInformation& toc, KitError& error) {
    toc = {};
    if (IsCueImage()) {
        const auto reader = CdReader::Open(MediumPath(), error);
        return reader ? reader->ReadToc(toc, error) : error.exception;
    }
    if (IsStdio()) {
        toc.dvd = true;
        if (!written_.empty()) {
            for (const auto& w : written_) toc.tracks.push_back({w.audio, 1, w.start, w.blocks});
        } else if (const auto bytes = MediumBytes()) {
            toc.tracks.push_back({false, 1, 0, Blocks(bytes)});
        }
        return kExceptionNone;
    }
    std::array<std::uint8_t, 804> d{};
    const std::uint8_t command[10]{0x43,
                                   0,
                                   0,
                                   0,
                                   0,
                                   0,
                                   1,
                                   static_cast<std::uint8_t>(d.size() >> 8),
                                   static_cast<std::uint8_t>(d.size())};
    if (const auto result = Sg(command, d, DataDirection::Read, error)) return result;
    const std::size_t length = std::min<std::size_t>(((d[0] << 8) | d[1]) + 2, d.size());
    for (std::size_t at = 4; at + 8 <= length; at += 8) {
        const std::uint32_t start = (std::uint32_t{d[at + 4]} << 24) | (std::uint32_t{d[at + 5]} << 16) |
                                    (std::uint32_t{d[at + 6]} << 8) | d[at + 7];
        // A track ends where the next one (or the lead-out) begins.
        if (!toc.tracks.empty() && start > toc.tracks.back().startAddress) {
            toc.tracks.back().blocks = start - toc.tracks.back().startAddress;
        }
        if (d[at + 2] == 0xAA) break;  // lead-out
        toc.tracks.push_back({(d[at + 1] & 0x04) == 0, 1, start, 0});
    }
    const std::int32_t type = GetInsertedDiscType();
    toc.dvd = (type >= DiscType::DvdRom && type <= DiscType::BdRe) || type == DiscType::HdDvd;
    return kExceptionNone;
}

std::int32_t LinuxKitDrive::ExecuteGeneric(std::span<const std::uint8_t> command,
                                           std::span<std::uint8_t> buffer, DataDirection direction,
                                           KitError& error) {
    if (fd_ >= 0) return Sg(command, buffer, direction, error);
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
                               DataDirection direction, KitError& error) {
    std::array<std::uint8_t, 32> sense{};
    sg_io_hdr_t io{};
    io.interface_id = 'S';
    io.cmdp = const_cast<unsigned char*>(command.data());
    io.cmd_len = static_cast<unsigned char>(command.size());
    io.dxferp = buffer.data();
    io.dxfer_len = static_cast<unsigned>(buffer.size());
    io.dxfer_direction = buffer.empty()
                             ? SG_DXFER_NONE
                             : (direction == DataDirection::Read ? SG_DXFER_FROM_DEV : SG_DXFER_TO_DEV);
    io.sbp = sense.data();
    io.mx_sb_len = static_cast<unsigned char>(sense.size());
    io.timeout = 60000;
    if (::ioctl(fd_, SG_IO, &io) < 0) return SystemFailure(error, "SG_IO", errno);
    if ((io.info & SG_INFO_OK_MASK) != SG_INFO_OK) {
        KitError failure;
        failure.SetCommandFailure("Command failed", command, std::span(sense.data(), io.sb_len_wr));
        failure.failure[51] = static_cast<std::uint8_t>(io.host_status);
        failure.failure[52] = static_cast<std::uint8_t>(io.status);
        failure.failure[53] = static_cast<std::uint8_t>(io.driver_status);
        error = failure;
        return kExceptionCommand;
    }
    return kExceptionNone;
}

std::int32_t LinuxKitDrive::ReadBlocks(std::uint64_t offset, std::span<std::uint8_t> buffer,
                                       KitError& error) {
    Fd fd(::open(MediumPath().c_str(), O_RDONLY | O_CLOEXEC | (IsStdio() ? 0 : O_NONBLOCK)));
    if (fd.get() < 0) return SystemFailure(error, "Cannot read " + MediumPath(), errno);
    std::size_t got = 0;
    if (!ReadFull(fd.get(), buffer, offset, got)) return SystemFailure(error, "Read", errno);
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
    if (IsStdio() && entries.size() > 1) {
        // A pseudo-drive takes one track per write: each goes to the next start address.
        for (std::size_t i = 0; i < entries.size(); ++i) {
            Callback(KitCallbackNumber::TrackProgress, i + 1, entries.size());
            if (const auto result = Write(entries.subspan(i, 1), audio, testWrite, leaveOpen, error))
                return result;
        }
        return kExceptionNone;
    }
    std::vector<WriteTrack> tracks;
    std::vector<std::uint64_t> sizes;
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
            // A CD-audio WAV file becomes an audio track of its samples on a real drive; a
            // pseudo-drive takes every file as data.
            if (const auto wav = IsStdio() ? std::nullopt : FindCdAudio(std::filesystem::path(file))) {
                burn_source* samples = burn_offst_source_new(source, nullptr, static_cast<off_t>(wav->offset),
                                                             static_cast<off_t>(wav->bytes), 0);
                inputs.push_back(source);
                source = samples;
                if (!source) {
                    freeTracks();
                    return error.Set(kExceptionFailed, "Cannot read the samples of " + file);
                }
                sizes.push_back(wav->bytes);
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
    settings.startByte = IsStdio() ? std::uint64_t{start} * 2048 : 0;
    settings.simulate = testWrite;
    // A pseudo-drive is written at its start address and has no sessions to leave open;
    // libburn refuses multi-session writing there.
    settings.leaveOpen = IsStdio() ? false : leaveOpen;
    if (const auto disc = cdText_.find(0); disc != cdText_.end()) {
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
    }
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
    if (testWrite) return kExceptionNone;
    pending_.push_back({std::string(file), false});
    leftOpen_ = leaveOpen;
    return kExceptionNone;
}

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
    std::vector<std::uint8_t> expected(kVerifyChunk), actual(kVerifyChunk);
    for (std::uint64_t done = 0; done < total;) {
        if (cancel_) return error.Set(kExceptionCancelled, "Verification cancelled");
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(kVerifyChunk, total - done));
        std::size_t gotSource = 0, gotMedium = 0;
        if (!ReadFull(source.get(), std::span(expected.data(), want), done, gotSource)) {
            return SystemFailure(error, "Read " + std::string(file), errno);
        }
        if (!ReadFull(medium.get(), std::span(actual.data(), want), std::uint64_t{startAddress} * 2048 + done,
                      gotMedium)) {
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
    std::vector<std::uint8_t> chunk(StreamChecksums::kChunkBytes);
    const auto& expected = checksums->Chunks();
    for (std::size_t index = 0; index < expected.size(); ++index) {
        if (cancel_) return error.Set(kExceptionCancelled, "Verification cancelled");
        const std::uint64_t offset = std::uint64_t{index} * StreamChecksums::kChunkBytes;
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), total - offset));
        std::size_t got = 0;
        if (!ReadFull(medium.get(), std::span(chunk.data(), want),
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
    auto progress = [&](std::uint64_t done, std::uint64_t total) {
        Callback(KitCallbackNumber::ReadProgress, total, done);
        return !cancel_;
    };
    if (!IsStdio()) {
        const auto reader = CdReader::Open(MediumPath(), error);
        if (!reader) return error.exception;
        return reader->GrabTrack(track, std::string(target), kit_.SafeGrabbing(), progress, error);
    }
    // A pseudo-drive's tracks are data: their blocks are copied out of the file.
    TocInformation toc;
    GetTOCInformation(toc, error);
    if (track < 1 || track > toc.tracks.size())
        return error.Set(kExceptionFailed, "No track " + std::to_string(track));
    const auto& t = toc.tracks[track - 1];
    Fd out(::open(std::string(target).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (out.get() < 0) return SystemFailure(error, "Cannot write " + std::string(target), errno);
    std::vector<std::uint8_t> buffer(kVerifyChunk);
    const std::uint64_t total = std::uint64_t{t.blocks} * 2048;
    for (std::uint64_t done = 0; done < total;) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), total - done));
        if (const auto result =
                ReadBlocks(std::uint64_t{t.startAddress} * 2048 + done, std::span(buffer.data(), n), error)) {
            return result;
        }
        if (::write(out.get(), buffer.data(), n) != static_cast<ssize_t>(n)) {
            return SystemFailure(error, "Cannot write " + std::string(target), errno ? errno : EIO);
        }
        done += n;
        if (!progress(done / 2048, total / 2048)) return error.Set(kExceptionCancelled, "Read cancelled");
    }
    return kExceptionNone;
}

}  // namespace brisquel::burnkit
