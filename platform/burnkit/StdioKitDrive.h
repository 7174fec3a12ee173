#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/burnkit/LibburnKitDrive.h"

namespace brisquel::burnkit {

// A drive of the Linux kit whose disc is a file. A "stdio:<file>" pseudo-drive keeps its disc
// in the file: empty or missing is blank, anything else holds the tracks this object wrote (or
// one track over the whole file), and a file without write permission is a write-protected
// disc. When the file's folder holds a tray file (StdioTray.h), the pseudo-drive has a tray:
// Eject and Load write it, the tray status reads it, a missing file is no disc, and closing or
// opening the tray forgets what was written to the disc that left; while the folder says the
// drive is stalled (StdioStall.h), the tray status waits. Its discs show as rewritable DVDs,
// or as the kind its media file names (StdioMedia.h); audio goes into a bin/cue CD image in
// the file (CdImageWriter.h). A "cue:<file>" drive holds the finished disc of a bin/cue image,
// for reading (with a tray the same way, the tray file beside the cue sheet).
class StdioKitDrive final : public LibburnKitDrive {
public:
    // `name`: "stdio:<file>" or "cue:<file>".
    StdioKitDrive(LinuxBurnKit& kit, std::string name, KitCallback callback, void* context);
    std::int32_t Open(KitError& error) override;

    std::int32_t GetMediaTrayStatus(bool& discPresent, bool& trayOpen, KitError& error) override;
    std::int32_t Load(KitError& error) override;
    std::int32_t Eject(KitError& error) override;
    std::int32_t TestUnitReady(KitError& error) override;
    std::int32_t GetInsertedDiscType() override;
    std::int32_t GetDeviceInformation(DeviceInformation& info, KitError& error) override;
    std::int32_t GetAdvancedSupportedMediaFormats(std::array<std::uint8_t, kMediaFormatCount>& flags,
                                                  KitError& error) override;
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
    std::int32_t GrabTrack(std::uint32_t track, std::string_view target, KitError& error) override;

protected:
    std::string MediumPath() const override { return IsStdio() ? name_.substr(6) : name_.substr(4); }
    bool IsCdImage() const override;
    int OpenMedium() const override;
    std::string CdReaderPath() const override { return IsStdio() ? CuePath() : MediumPath(); }
    std::int32_t CheckWritable(KitError& error) override;
    std::int32_t WriteEntries(std::span<const WriteEntry> entries, bool audio, bool withAudio, bool testWrite,
                              bool leaveOpen, KitError& error) override;
    std::int32_t GrabWholeDisc(std::string_view target, KitError& error) override;

private:
    struct Written {
        std::uint32_t start = 0;
        std::uint32_t blocks = 0;
        bool audio = false;
    };

    bool IsStdio() const { return name_.starts_with("stdio:"); }
    // "cue:<file>": a read-only disc from a bin/cue image.
    bool IsCueImage() const { return name_.starts_with("cue:"); }
    // The folder of the medium file, where its tray, media and stall files lie.
    std::filesystem::path MediumFolder() const;
    std::uint64_t MediumBytes() const;
    // The cue sheet beside a pseudo-drive's file; with it, the file is a CD image (bin/cue)
    // of an audio or mixed disc rather than data blocks.
    std::string CuePath() const { return MediumPath() + ".cue"; }
    bool WriteProtected() const;
    // A pseudo-drive's medium file without any read permission stands for a disc the drive
    // cannot read; one with the sticky bit for a disc left open (a further session may follow).
    bool Unreadable() const;
    bool LeftOpen() const;
    // Keeps with the disc whether its last session left it open.
    void MarkLeftOpen(bool open);
    // The drive's tray: true open, false closed; nullopt for a drive without the tray form.
    std::optional<bool> TrayOpen() const;
    // True (and the error set) when a drive with a tray has no disc to use.
    bool NoDisc(KitError& error) const;
    void ForgetDisc();
    std::int32_t MoveTray(bool open, KitError& error);
    std::uint32_t NextWritable() const;
    // The blocks the disc holds: those of a blank of its kind, curbed by the kit's pseudo-drive
    // capacity and by the free space of the file's file system.
    std::uint32_t CapacityBlocks() const;
    std::int32_t ReadBlocks(std::uint64_t offset, std::span<std::uint8_t> buffer, KitError& error);
    // Copies blocks of a pseudo-drive's file into a new file, with reading progress.
    std::int32_t CopyBlocks(std::uint32_t start, std::uint32_t blocks, std::string_view target,
                            KitError& error);
    // READ TRACK INFORMATION, answered from the table of contents.
    std::int32_t AnswerTrackInformation(std::span<const std::uint8_t> command, std::span<std::uint8_t> buffer,
                                        KitError& error);

    std::vector<Written> written_;
};

}  // namespace brisquel::burnkit
