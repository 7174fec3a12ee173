#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/burnkit/BurnKit.h"

namespace brisquel::burnkit {

// A virtual drive and disc for the logic of the burner object: tray, media type, sessions and
// tracks, with injected faults and the kit callbacks a real write would make. Every call is
// recorded by name (with its main argument) so tests can check what was asked of the kit.
//
// Tests set the script before an operation starts and read the log after it ended; the kit
// itself locks around every access, so watch threads may call Cancel at any time.
struct FakeDiscScript {
    // Tray and disc.
    bool trayOpen = false;
    bool discPresent = true;
    bool trayNeverCloses = false;  // Load leaves the tray open
    bool trayNeverOpens = false;   // Eject leaves the tray closed
    bool discAfterLoad = true;     // a disc is present once the tray closed
    int unitReadyFailures = 0;     // TestUnitReady fails this many times first
    std::int32_t discType = DiscType::CdR;
    bool writesCdRomXa = false;  // what the drive answers to WritesCdRomXa
    // Disc contents.
    bool dvd = false;
    std::uint8_t discStatus = kDiscBlank;
    std::uint32_t nextWritable = 0;
    std::uint32_t freeBlocks = 359847;  // an 80-minute CD
    std::vector<TocTrack> toc;
    // Drive facts.
    std::array<std::uint8_t, 4> writeModes{1, 1, 1, 0};
    DeviceInformation device{"BRISQUEL", "VIRTUAL BURNER", "1.00", 2048};
    // Faults: call name -> exception number returned by every call of that name.
    std::map<std::string, std::int32_t> faults;
    // Tree size reported by fake trees (0: the sum of added file sizes).
    std::uint64_t treeSize = 0;
    // Raw commands: the data of the last write command; a drive that ignores writes keeps
    // answering reads with what it had.
    std::vector<std::uint8_t> lastWrittenData;
    bool ignoreDataWrites = false;
    // Progress callbacks a write emits: number of write-progress steps.
    int writeProgressSteps = 2;
    // The bytes of the virtual disc, 2048 per block: READ(10) answers from them (zeros past
    // the end) and a whole-disc grab writes them out.
    std::vector<std::uint8_t> discImage;
    // Called (outside the kit's lock) with every raw command, before it is answered.
    std::function<void(std::span<const std::uint8_t> command)> onCommand;
};

class FakeBurnKit final : public BurnKit {
public:
    FakeBurnKit();
    ~FakeBurnKit() override;

    bool Start() override;
    void Shutdown() override;
    bool IsStarted() const override { return started_; }
    void SetStarted(bool started) { started_ = started; }

    std::int32_t CreateDrive(std::string_view deviceName, std::uint32_t cacheSize, KitCallback callback,
                             void* context, std::unique_ptr<KitDrive>& drive, KitError& error) override;
    std::int32_t CreateTree(KitCallback callback, void* context, std::int32_t value1, std::int32_t value0,
                            std::int32_t value2, std::int32_t value3, std::unique_ptr<KitTree>& tree,
                            KitError& error) override;
    std::int32_t CreateDvdVideo(const DvdVideoSource& source, std::unique_ptr<KitTree>& tree,
                                KitError& error) override;

    void SetSafeGrabbing(bool enabled) override;
    bool SafeGrabbing() const override { return safeGrabbing_; }
    void SetFastReadToc(bool enabled) override { fastToc_ = enabled; }
    bool GetDvdPadding() const override { return dvdPadding_; }
    void SetDvdPadding(bool enabled) override;

    // Script and log, under the kit's lock.
    FakeDiscScript& Script() { return script_; }
    std::vector<std::string> Calls() const;
    void ClearCalls();
    bool Called(std::string_view prefix) const;
    std::size_t CountCalls(std::string_view prefix) const;
    // Every raw command block ExecuteGeneric received, in order.
    std::vector<std::vector<std::uint8_t>> Commands() const;
    void RecordCommand(std::span<const std::uint8_t> command);
    // Device name the last CreateDrive received.
    std::string LastDeviceName() const;

    // Used by the fake drive and tree.
    void Record(std::string call);
    std::int32_t Fault(const std::string& call, KitError& error) const;
    std::mutex& Mutex() const { return mutex_; }

private:
    mutable std::mutex mutex_;
    FakeDiscScript script_;
    std::vector<std::string> calls_;
    std::vector<std::vector<std::uint8_t>> commands_;
    std::string lastDeviceName_;
    std::atomic<bool> started_{false};
    std::atomic<bool> safeGrabbing_{false};
    std::atomic<bool> fastToc_{false};
    std::atomic<bool> dvdPadding_{true};
};

}  // namespace brisquel::burnkit
