#pragma once

#include <memory>
#include <string>

#include "platform/burnkit/LibburnKitDrive.h"
#include "platform/burnkit/MmcTransport.h"

namespace brisquel::burnkit {

// A real drive of the Linux kit, named by its device path ("/dev/sr0"). It gets a persistent
// channel (opened without closing the tray) for tray, readiness and raw commands; its facts
// come from the multimedia commands sent over it (SG_IO). Writes go through libburn
// (LibburnKitDrive).
class LinuxKitDrive final : public LibburnKitDrive {
public:
    LinuxKitDrive(LinuxBurnKit& kit, std::string name, KitCallback callback, void* context);
    ~LinuxKitDrive() override;
    std::int32_t Open(KitError& error) override;
    // Sends this drive's commands through the given transport instead of SG_IO on a channel
    // (tests answer them from recorded replies).
    void UseTransport(std::unique_ptr<MmcTransport> transport) { transport_ = std::move(transport); }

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

protected:
    std::string MediumPath() const override { return name_; }
    std::int32_t WriteEntries(std::span<const WriteEntry> entries, bool audio, bool withAudio, bool testWrite,
                              bool leaveOpen, KitError& error) override;

private:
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

    int fd_ = -1;                              // the channel
    std::unique_ptr<MmcTransport> transport_;  // the channel's commands, or a test's
};

}  // namespace brisquel::burnkit
