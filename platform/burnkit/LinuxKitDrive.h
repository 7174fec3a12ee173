#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/burnkit/BurnKit.h"
#include "platform/burnkit/LibburnWriter.h"
#include "platform/burnkit/MmcTransport.h"
#include "platform/burnkit/WavFormat.h"

namespace brisquel::burnkit {

class LinuxBurnKit;

// One drive of the Linux kit. A device path gets a persistent channel (opened without
// closing the tray) for tray, readiness and raw commands; a "stdio:<file>" pseudo-drive keeps
// its disc in the file: empty or missing is blank, anything else holds the tracks this object
// wrote (or one track over the whole file), and a file without write permission is a
// write-protected disc. When the file's folder holds a tray file (StdioTray.h), the
// pseudo-drive has a tray: Eject and Load write it, the tray status reads it, a missing file
// is no disc, and closing or opening the tray forgets what was written to the disc that left.
// Its discs show as rewritable DVDs, or as the kind its media file names (StdioMedia.h). A "cue:<file>"
// drive holds the finished disc of a bin/cue image, for reading (with a tray the same way, the
// tray file beside the cue sheet). Writes go through libburn, one session per
// write: track-at-once file tracks gather until CloseSession writes them together.
class LinuxKitDrive final : public KitDrive {
public:
    LinuxKitDrive(LinuxBurnKit& kit, std::string name, KitCallback callback, void* context);
    ~LinuxKitDrive() override;
    std::int32_t Open(KitError& error);
    // Sends this drive's commands through the given transport instead of SG_IO on a channel
    // (tests answer them from recorded replies). The drive then acts as a device path.
    void UseTransport(std::unique_ptr<MmcTransport> transport) { transport_ = std::move(transport); }

    std::int32_t Cancel() override;
    std::int32_t GetMediaTrayStatus(bool& discPresent, bool& trayOpen, KitError& error) override;
    std::int32_t Load(KitError& error) override;
    std::int32_t Eject(KitError& error) override;
    std::int32_t TestUnitReady(KitError& error) override;
    std::int32_t GetInsertedDiscType() override;
    std::int32_t GetDeviceInformation(DeviceInformation& info, KitError& error) override;
    std::int32_t GetAdvancedSupportedMediaFormats(std::array<std::uint8_t, kMediaFormatCount>& flags,
                                                  KitError& error) override;
    std::int32_t ProbeSupportedWriteModes(std::array<std::uint8_t, 4>& flags, KitError& error) override;
    std::int32_t GetBUP(bool& supported, bool& enabled, KitError& error) override;
    std::int32_t SetBUP(bool enabled, KitError& error) override;
    std::int32_t GetSpeeds(Speeds& speeds, KitError& error) override;
    std::int32_t SetSpeeds(std::uint32_t read, std::uint32_t write, KitError& error) override;
    std::int32_t SendOPC(KitError& error) override;
    std::int32_t GetDVDProtectionSystem(std::uint8_t& system, KitError& error) override;
    std::int32_t GetDVDRegionMask(std::uint8_t& mask, KitError& error) override;
    std::int32_t GetRPC(std::array<std::uint8_t, 5>& values, KitError& error) override;
    std::int32_t GetDiscInformation(DiscInformation& info, KitError& error) override;
    std::int32_t GetTrackInformation(std::uint32_t track, TrackInformation& info, KitError& error) override;
    std::int32_t GetTOCInformation(TocInformation& toc, KitError& error) override;
    std::int32_t ExecuteGeneric(std::span<const std::uint8_t> command, std::span<std::uint8_t> buffer,
                                DataDirection direction, KitError& error) override;
    void SetCDTextItem(std::int32_t track, std::string_view artist, std::string_view title) override;
    std::int32_t SessionAtOnce(std::span<const WriteEntry> session, bool xa, bool testWrite, bool leaveOpen,
                               std::int32_t n1, std::int32_t n2, KitError& error) override;
    std::int32_t SessionAtOnceRawRawPW(std::string_view image, bool testWrite, std::int32_t n1,
                                       std::int32_t n2, std::int32_t flag1, std::int32_t flag2,
                                       KitError& error) override;
    std::int32_t DiscAtOnceFromFile(DiscAtOnceForm form, std::span<const WriteEntry> tracks, bool xa,
                                    bool testWrite, std::int32_t zero, std::int32_t option, std::int32_t n1,
                                    std::int32_t n2, KitError& error) override;
    std::int32_t DiscAtOnceFromTree(DiscAtOnceForm form, KitTree& tree, bool xa, bool testWrite,
                                    std::int32_t zero, std::int32_t n1, std::int32_t n2,
                                    KitError& error) override;
    std::int32_t TrackAtOnceFromFile(std::string_view file, bool xa, bool testWrite, bool leaveOpen,
                                     std::int32_t n1, std::int32_t n2, KitError& error) override;
    std::int32_t TrackAtOnceFromTree(KitTree& tree, bool xa, bool testWrite, bool leaveOpen, std::int32_t n1,
                                     std::int32_t n2, KitError& error) override;
    std::int32_t CloseSession(KitError& error) override;
    std::int32_t VerifyFile(std::string_view file, std::uint32_t startAddress, std::uint32_t& lastBlock,
                            std::int32_t n, KitError& error) override;
    std::int32_t VerifyTree(KitTree& tree, std::uint32_t startAddress, std::uint32_t& lastBlock,
                            std::int32_t n, KitError& error) override;
    std::int32_t GrabTrack(std::uint32_t track, std::string_view target, KitError& error) override;
    std::int32_t GrabCD(std::string_view target, const std::array<std::int32_t, 6>& numbers,
                        KitError& error) override;
    std::int32_t GrabDVD(std::string_view target, const std::array<std::int32_t, 5>& numbers,
                         KitError& error) override;

private:
    struct Pending {
        std::string file;
        bool audio = false;
    };
    struct Written {
        std::uint32_t start = 0;
        std::uint32_t blocks = 0;
        bool audio = false;
    };

    bool IsStdio() const { return name_.starts_with("stdio:"); }
    // "cue:<file>": a read-only disc from a bin/cue image.
    bool IsCueImage() const { return name_.starts_with("cue:"); }
    std::string MediumPath() const {
        return IsStdio() ? name_.substr(6) : IsCueImage() ? name_.substr(4) : name_;
    }
    std::uint64_t MediumBytes() const;
    // The cue sheet beside a pseudo-drive's file; with it, the file is a CD image (bin/cue)
    // of an audio or mixed disc rather than data blocks.
    std::string CuePath() const { return MediumPath() + ".cue"; }
    bool IsCdImage() const;
    // Reads data blocks of the medium from a byte offset of its 2048-byte block space: from
    // the mode-1 sectors of a CD image, else straight from the file.
    bool ReadMedium(int fd, bool cdImage, std::span<std::uint8_t> buffer, std::uint64_t offset,
                    std::size_t& got) const;
    // Records tracks as a CD holds them: appended to the pseudo-drive's CD image (or a new
    // one), with the cue sheet beside it. Takes the tracks' sources.
    std::int32_t WriteCdImage(std::span<WriteTrack> tracks,
                              std::span<const std::pair<std::string, CdAudioData>> samples, bool testWrite,
                              const std::pair<std::string, std::string>& discText, KitError& error);
    bool WriteProtected() const;
    // A pseudo-drive's medium file without any read permission stands for a disc the drive
    // cannot read; one with the sticky bit for a disc left open (a further session may follow).
    bool Unreadable() const;
    bool LeftOpen() const;
    // Keeps with the disc whether its last session left it open.
    void MarkLeftOpen(bool open);
    // A pseudo-drive's tray: true open, false closed; nullopt for drives without the tray form.
    std::optional<bool> TrayOpen() const;
    // True (and the error set) when a pseudo-drive with a tray has no disc to use.
    bool NoDisc(KitError& error) const;
    void ForgetDisc();
    std::int32_t MoveStdioTray(bool open, KitError& error);
    std::uint32_t NextWritable() const;
    std::uint32_t CapacityBlocks() const;
    std::int32_t Callback(std::int32_t number, std::uint64_t first, std::uint64_t second);
    // Writes entries (files or trees) as one session at the next writable address.
    std::int32_t Write(std::span<const WriteEntry> entries, bool audio, bool testWrite, bool leaveOpen,
                       KitError& error);
    bool IsDevice() const { return transport_ != nullptr; }
    std::int32_t Sg(std::span<const std::uint8_t> command, std::span<std::uint8_t> buffer,
                    DataDirection direction, KitError& error, std::size_t* transferred = nullptr);
    // A command whose reply is read: `reply` is the part of the buffer that came back.
    std::int32_t Query(std::span<const std::uint8_t> command, std::span<std::uint8_t> buffer,
                       std::span<const std::uint8_t>& reply, KitError& error);
    // A query the drive refused with an illegal request means the drive lacks the function.
    static std::int32_t Unsupported(KitError& error, std::string_view what);
    std::int32_t ModeSense(std::uint8_t page, bool changeable, std::span<std::uint8_t> buffer,
                           std::span<const std::uint8_t>& reply, KitError& error);
    // READ DVD STRUCTURE, copyright information (format 1).
    std::int32_t CopyrightInformation(std::array<std::uint8_t, 8>& answer, KitError& error);
    std::int32_t ReadBlocks(std::uint64_t offset, std::span<std::uint8_t> buffer, KitError& error);
    // Copies blocks of a pseudo-drive's file into a new file, with reading progress.
    std::int32_t CopyBlocks(std::uint32_t start, std::uint32_t blocks, std::string_view target,
                            KitError& error);
    std::int32_t GrabWholeDisc(std::string_view target, KitError& error);
    // READ TRACK INFORMATION of a pseudo-drive, answered from its table of contents.
    std::int32_t AnswerTrackInformation(std::span<const std::uint8_t> command, std::span<std::uint8_t> buffer,
                                        KitError& error);

    LinuxBurnKit& kit_;
    std::string name_;
    KitCallback callback_;
    void* context_;
    int fd_ = -1;                              // the channel of a device path
    std::unique_ptr<MmcTransport> transport_;  // set for a device path
    std::atomic<bool> cancel_{false};
    std::vector<Pending> pending_;
    std::vector<Written> written_;
    // CD-Text of the next write by track (0 the disc): performer, title.
    std::map<std::int32_t, std::pair<std::string, std::string>> cdText_;
    bool leftOpen_ = false;
};

}  // namespace brisquel::burnkit
