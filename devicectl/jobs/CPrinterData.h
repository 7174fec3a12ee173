#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "common/Clock.h"
#include "devicectl/burner/CDVDBurnerGrabber.h"
#include "devicectl/exports/CallbackRecord.h"
#include "devicectl/exports/UnitWorkerFrames.h"
#include "devicectl/jobs/BurnerHold.h"
#include "devicectl/jobs/GrabberJobBurner.h"
#include "devicectl/jobs/HandlerJobRobot.h"
#include "devicectl/jobs/HandlerMaintenanceRobot.h"
#include "devicectl/jobs/JobArguments.h"
#include "devicectl/jobs/JobEngine.h"
#include "devicectl/jobs/MaintenanceJobs.h"
#include "devicectl/jobs/OneDiscJob.h"
#include "devicectl/jobs/PrintOnlyJob.h"
#include "devicectl/jobs/TwinplateJob.h"
#include "devicectl/jobs/UnitSetup.h"
#include "devicectl/printer/CPrinter.h"
#include "devicectl/printer/LabelHandOff.h"
#include "devicectl/robot/CHandler.h"

namespace rondelinectrl {

// The record of one unit: its robot link (CHandler) with up to four burner objects, its
// printer with the label hand-off and its counters, its worker frames and busy flags, and
// the caller's records of the last job. The record is the unit's job engine: every job
// export runs one job method of it on the caller's thread; the methods start one worker per
// robot action or burner operation and wait for it in 100 ms ticks (JobEngine).
//
// Life: the library holds five records (Units()), made with device index -1; start-up gives
// each unit its parts with Install() (which also sets the index). Operations are for one
// caller thread at a time, as the job manager drives a unit; the forwarders run on workers.
class CPrinterData {
public:
    CPrinterData();
    virtual ~CPrinterData();
    CPrinterData(const CPrinterData&) = delete;
    CPrinterData& operator=(const CPrinterData&) = delete;

    // Start-up: builds the robot link and burners on the setup's parts, names the printer,
    // sets the port, the bridge and restart identifiers and the drive records, and sets the
    // index (InitHandler). Waits for the record's workers first.
    void Install(std::int32_t device, UnitSetup setup);

    // -1 until InitHandler.
    std::int32_t Device() const { return device_.load(); }
    std::int32_t BurnerCount() const { return burnerCount_; }
    std::string PrinterName() const { return printer_->GetName(); }

    // Parts.
    brisquel::devicectl::CPrinter& Printer() { return *printer_; }
    brisquel::devicectl::LabelHandOff& HandOff() { return *handOff_; }
    CHandler& Robot() { return *handler_; }
    CDVDBurnerGrabber& Burner(std::int32_t burner);
    UnitWorkerFrames& Frames() { return frames_; }
    JobEngine& Engine() { return *engine_; }
    // The external drive's busy flag (disc to disc follows it), apart from the burner table.
    std::atomic<bool>& ExternalBusy() { return externalBusy_; }

    // Operations.
    void InitHandler(std::int32_t device);
    // Non-zero buffer size: creates the burner's drive object (true: ready); 0 destroys it.
    bool CreateBurner(std::int32_t burner, std::uint32_t bufferSize);
    // Media-tray status in bits 1 (disc) and 0 (tray open), or 255.
    std::uint32_t GetBurnerStatus(std::int32_t burner);
    std::int32_t LoadStart();
    std::int32_t EjectStart();
    std::uint32_t TrayFinish();
    std::uint32_t GetLastRetVal() const;
    std::uint32_t GetDiscLastRetVal(std::int32_t burner);
    std::uint32_t GetStatus(std::uintptr_t context, const RobotCallbackRecord& record);
    void SetTrackInfo(std::int32_t burner, std::string_view file, std::string_view artist,
                      std::string_view title, std::int32_t track, std::int32_t mode, std::int32_t session,
                      std::uint32_t sizeLow, std::uint32_t sizeHigh);
    int PrintPRNFile(const std::filesystem::path& file);
    std::int32_t GetJobStatus(int jobId);
    int SendPrint(const std::filesystem::path& file);
    // The caller's hand-off names the printer queue itself.
    int SendPrint(std::string_view printerName, const std::filesystem::path& file);
    int PrintSent(int jobId);
    int CheckPrint();
    // Re-opens the robot link and gives its version word; first waits for a robot worker
    // that a cancelled wait left running, so that no two threads use the port.
    std::uint32_t ReConnect();
    // The desktop learns of new media from udev on its own: nothing to do, 1.
    int RefreshFileSystem(std::string_view drive);
    // Moves the cartridges to the change position: 1 when the controller acknowledged.
    std::uint32_t OpenInk();
    WorkerStart Action(std::uintptr_t context, std::uint32_t actionWord, const RobotCallbackRecord& record);
    WorkerStart EjectBurner(std::int32_t burner, std::uintptr_t context, const DiscCallbackRecord& record);
    WorkerStart LoadBurner(std::int32_t burner, std::uintptr_t context, const DiscCallbackRecord& record);
    // Burn starts: the values go to the burner's burn (and tree) set-up, then the worker
    // starts unless one runs. BurnFromTree uses the tree values with the XA flag given and
    // check capacity 0; BurnMixed uses XA 1 and leave open 1. The tree flag counts as 0 or 1.
    WorkerStart BurnFromFile(std::int32_t burner, std::uintptr_t context, const BurnStartValues& values,
                             const DiscCallbackRecord& record);
    WorkerStart BurnFromTree(std::int32_t burner, std::uintptr_t context, const BurnStartValues& values,
                             const DiscCallbackRecord& record);
    WorkerStart BurnMixed(std::int32_t burner, std::uintptr_t context, const BurnStartValues& values,
                          const DiscCallbackRecord& record);
    WorkerStart BurnDVDVideo(std::int32_t burner, std::uintptr_t context, const DvdVideoArguments& source,
                             const BurnStartValues& values, const DiscCallbackRecord& record);
    WorkerStart AutoInsertProcess(std::int32_t burner, std::uintptr_t context,
                                  const DiscCallbackRecord& record);
    // Grab starts: the rip set-up, then the worker unless one runs. Streaming also sets up
    // the burn of a blank disc (eject after, verify after and check capacity as given).
    WorkerStart GrabDisc(std::int32_t burner, std::uintptr_t context, std::string_view ripFolder,
                         int safeReadingFixed, const DiscCallbackRecord& record);
    WorkerStart GrabTracks(std::int32_t burner, std::uintptr_t context, std::string_view ripFolder,
                           int safeReadingFixed, const DiscCallbackRecord& record);
    WorkerStart Streaming(std::int32_t burner, std::uintptr_t context, std::string_view ripFolder,
                          int verifyAfter, int checkCapacity, int safeReadingFixed,
                          const DiscCallbackRecord& record);

    // Forwarders and waits (JobEngine).
    std::uint32_t WaitProgress(std::uintptr_t context) { return engine_->WaitProgress(context); }
    std::uint32_t WaitResetProgress(std::uintptr_t context) { return engine_->WaitResetProgress(context); }
    std::uint32_t WaitDiscProgress(std::int32_t burner, std::uintptr_t context) {
        return engine_->WaitDiscProgress(burner, context);
    }
    std::uint32_t WaitResetDiscProgress(std::int32_t burner, std::uintptr_t context) {
        return engine_->WaitResetDiscProgress(burner, context);
    }

    // Jobs: 1 completed, 0 failed or cancelled, 0x80000000 robot link lost in a dialogue.
    std::uint32_t BurnAndPrint(const BurnJobArguments& arguments);
    std::uint32_t DVDVideoBurnAndPrint(const BurnJobArguments& arguments, const DvdVideoArguments& source);
    // Uses context, quantity, continuous, kiosk, eject bad discs and the records only.
    std::uint32_t AutoInsertAndPrint(const BurnJobArguments& arguments);

    // Print only and the one-disc-at-a-time jobs (CPrinterDataJobs.cpp). BurnOnly uses the
    // burn-and-print list; DVDVideoBurnOnly its burn values 1 to 5; RipDisc the folder, the
    // no-grab and eject-after flags; StreamDisc the path and the two stream values;
    // AutoInsert context, quantity, continuous, kiosk, eject bad discs and the records.
    std::uint32_t PrintOnly(const PrintOnlyArguments& arguments);
    std::uint32_t BurnOnly(const BurnJobArguments& arguments);
    std::uint32_t DVDVideoBurnOnly(const BurnJobArguments& arguments, const DvdVideoArguments& source);
    std::uint32_t RipDisc(const OneDiscArguments& arguments);
    std::uint32_t StreamDisc(const OneDiscArguments& arguments);
    std::uint32_t AutoInsert(const BurnJobArguments& arguments);
    // Disc to disc with the external drive as its source (follows ExternalBusy()).
    std::uint32_t Twinplate(const TwinplateArguments& arguments, SourceDrive& source);

    // The idle step and the maintenance jobs (MaintenanceJobs; CPrinterDataMaintenance.cpp).
    std::uint32_t Idle(std::uintptr_t context, const RobotCallbackRecord& robot);
    void CancelPrint(std::uintptr_t context, const RobotCallbackRecord& robot);
    std::int32_t Calibrate(std::uintptr_t context, const RobotCallbackRecord& robot,
                           const DiscCallbackRecord& disc);
    std::int32_t CalibrateMedia(std::uintptr_t context, const RobotCallbackRecord& robot);
    std::uint32_t ChangeInkManual(std::uintptr_t context, const RobotCallbackRecord& robot);
    std::uint32_t ResetMachine(std::uintptr_t context, std::int32_t closeTray,
                               const RobotCallbackRecord& robot, const DiscCallbackRecord& disc);

private:
    void Build(UnitSetup& setup);
    void BuildMaintenance(UnitSetup& setup);
    void Trace(std::string_view name) const;
    // Waits at most `limit` for each worker of the unit: false when one still runs (a worker
    // given up as stuck), whose parts must then not be destroyed under it.
    bool WaitForWorkers(std::chrono::milliseconds limit);
    static constexpr std::chrono::milliseconds kWorkerJoinLimit{10'000};
    // What the printing runs need to count the discs whose labels did not print: the unit's
    // label jobs as the spooler ends them, and the unit's event log.
    LabelOutcomes::Hooks LabelJobs();
    LabelOutcomes::Log EventLog();
    // The caller's records of a job, which a job that ends before it starts reports to.
    struct JobRecords {
        RobotCallbackRecord robot;
        DiscCallbackRecord disc;
        std::uintptr_t context = 0;
    };
    template <typename Arguments>
    static JobRecords RecordsOf(const Arguments& arguments) {
        return {arguments.robot, arguments.disc, arguments.context};
    }
    // Runs a printing job with the unit's printer held for it (LabelHandOff::Claim) from its
    // start to its end. With no printer daemon on the port the job runs as it is, telling its
    // labels apart through the spooler, with a line in the trace. When the daemon is there but
    // the printer cannot be held (another run holds it, the daemon does not let this user
    // hold it, or does not answer), the job ends before its first disc: a line in the event
    // log and the trace says why, and the job's last event (kind 89) carries the
    // PrinterRefusal, so the caller's row says it too.
    std::uint32_t WithPrinterHeld(const JobRecords& records, const std::function<std::uint32_t()>& run);

    std::atomic<std::int32_t> device_{-1};
    std::int32_t burnerCount_ = 0;
    std::function<void(int, std::string_view)> log_;
    brisquel::Clock* clock_ = nullptr;
    UnitWorkerFrames frames_{-1};
    std::atomic<bool> externalBusy_{false};
    // Destroyed in reverse: engine and adapters, burners, robot link, then the printer.
    std::unique_ptr<brisquel::devicectl::CPrinter> printer_;
    std::unique_ptr<brisquel::devicectl::LabelHandOff> handOff_;
    std::unique_ptr<CHandler> handler_;
    std::array<std::unique_ptr<CDVDBurnerGrabber>, 4> burners_;
    std::array<std::unique_ptr<BurnerHold>, 4> holds_;
    std::unique_ptr<HandlerJobRobot> jobRobot_;
    std::array<std::unique_ptr<GrabberJobBurner>, 4> jobBurners_;
    std::unique_ptr<JobEngine> engine_;
    std::unique_ptr<HandlerMaintenanceRobot> maintenanceRobot_;
    std::unique_ptr<MaintenanceJobs> maintenance_;
};

// The library's five unit records, made on first use and kept for the life of the process;
// the event log names units by their printers through them.
std::array<CPrinterData, 5>& Units();

// What the event log names a unit by: its printer's name; empty for any other index.
std::string UnitName(int device);

}  // namespace rondelinectrl
