#pragma once

#include <atomic>
#include <filesystem>

#include "platform/burnkit/BurnKit.h"

namespace brisquel::burnkit {

// The kit on Linux: libburn writes (the drive is grabbed for one write only), libisofs makes
// data trees, SG_IO and the cdrom ioctls do tray, readiness and raw commands on a channel
// kept open without closing the tray, and genisoimage makes DVD-video images. Drive names are
// device paths ("/dev/sr0", LinuxKitDrive) or libburn pseudo-drives ("stdio:<file>") and
// bin/cue images ("cue:<file>"), which behave as a blank or written disc in the file
// (StdioKitDrive).
class LinuxBurnKit final : public BurnKit {
public:
    // genisoimage: the program that makes DVD-video images; scratch: where they go.
    explicit LinuxBurnKit(std::filesystem::path genisoimage = "/usr/bin/genisoimage",
                          std::filesystem::path scratch = std::filesystem::temp_directory_path());
    ~LinuxBurnKit() override;

    bool Start() override;
    void Shutdown() override;
    bool IsStarted() const override { return started_; }

    std::int32_t CreateDrive(std::string_view deviceName, std::uint32_t cacheSize, KitCallback callback,
                             void* context, std::unique_ptr<KitDrive>& drive, KitError& error) override;
    std::int32_t CreateTree(KitCallback callback, void* context, std::int32_t value1, std::int32_t value0,
                            std::int32_t value2, std::int32_t value3, std::unique_ptr<KitTree>& tree,
                            KitError& error) override;
    std::int32_t CreateDvdVideo(const DvdVideoSource& source, std::unique_ptr<KitTree>& tree,
                                KitError& error) override;

    void SetSafeGrabbing(bool enabled) override { safeGrabbing_ = enabled; }
    bool SafeGrabbing() const override { return safeGrabbing_; }
    void SetFastReadToc(bool enabled) override { fastToc_ = enabled; }
    bool GetDvdPadding() const override { return dvdPadding_; }
    void SetDvdPadding(bool enabled) override { dvdPadding_ = enabled; }
    // A "stdio:" pseudo-drive's disc holds what a blank of its kind holds (StdioMedia.h: a
    // CD-R 80 minutes, a DVD a single layer), curbed by this many blocks (default: a
    // single-layer DVD's) and by the free space of the file's file system.
    void SetPseudoDriveCapacity(std::uint32_t blocks) { pseudoCapacity_ = blocks; }
    std::uint32_t PseudoDriveCapacity() const { return pseudoCapacity_; }

private:
    std::filesystem::path genisoimage_;
    std::filesystem::path scratch_;
    std::atomic<bool> started_{false};
    std::atomic<bool> safeGrabbing_{false};
    std::atomic<bool> fastToc_{false};
    std::atomic<bool> dvdPadding_{true};
    std::atomic<std::uint32_t> pseudoCapacity_{2295104};
};

}  // namespace brisquel::burnkit
