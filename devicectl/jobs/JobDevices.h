#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "devicectl/exports/CallbackRecord.h"
#include "devicectl/exports/WorkerStart.h"

namespace rondelinectrl {

// The two narrow views the job engine has of a unit: its robot and one of its burners.
// Production adapters sit over CHandler and CDVDBurnerGrabber; scenario tests script both.
// A start (Action, Start) reports kind 0x40000000 to the given record before it returns and
// kind 0x80000000 when the worker ends, as the worker frames do.

class JobRobot {
public:
    virtual ~JobRobot() = default;
    // Starts the robot action word on the robot's worker with the record and context.
    // continueGate, when set, is asked on that worker before the robot is told to go on with
    // the action after the caller's Continue on its unit error (CHandler::ContinueGate): false
    // aborts it instead, and it ends as one that found its place empty.
    virtual WorkerStart Action(const RobotCallbackRecord& record, std::uintptr_t context,
                               std::uint32_t actionWord, std::function<bool()> continueGate = {}) = 0;
    // Installs the record and context and reads the status word (no-acknowledge clear,
    // notification on, 30 s); negative (bit 31) when the link is lost.
    virtual std::uint32_t GetStatus(const RobotCallbackRecord& record, std::uintptr_t context) = 0;
    virtual std::int32_t LoadStart() = 0;
    virtual std::int32_t EjectStart() = 0;
    // The status word after the printer tray closed; negative on a link failure.
    virtual std::uint32_t TrayFinish() = 0;
    // The result of the last robot worker.
    virtual std::uint32_t LastResult() const = 0;
    // Whether the last action may have ended without the robot doing it: its byte was not
    // acknowledged, or it went on after a unit error (CHandler::LastActionInDoubt).
    virtual bool LastActionInDoubt() const = 0;
};

// The work a burner worker can be started with.
enum class BurnerWork {
    Eject,
    Load,
    BurnFromFile,
    BurnFromTree,
    BurnMixed,
    BurnDVDVideo,
    AutoInsert,
    GrabTracks,
    Streaming,
};

const char* toString(BurnerWork work);

class JobBurner {
public:
    virtual ~JobBurner() = default;
    // Creates the drive object with that write-buffer size; true when it is ready.
    virtual bool Create(std::uint32_t bufferSize) = 0;
    virtual void Destroy() = 0;
    // Media-tray status: bit 0 tray open, bit 1 disc present; 255 when it cannot be read.
    virtual std::uint32_t TrayStatus() = 0;
    virtual void InitBurn(int ejectAfter, int testWrite, int leaveOpen, int verifyAfter, int verifyOnly,
                          int checkCapacity, int discAtOnceOption, int safeReadingFixed) = 0;
    virtual void InitTree(int xa, int value1, int value2, int value3) = 0;
    virtual void InitDVDVideo(const std::string& folder, const std::string& label,
                              const std::string& publisher, const std::string& application) = 0;
    // The DVD-video folder's files as the job starts, before its first blank is taken: every
    // disc of the run, the first included, is then held against them.
    virtual void TakeDvdVideoSources(const std::string& folder) { (void)folder; }
    // The files of the burner's track table (audio tracks, image files) as the job starts,
    // before its first blank is taken: each disc that burns them, the first included, is held
    // against them.
    virtual void TakeProjectSources() {}
    // The rip set-up of the grabs and of streaming (target folder or path, safe reading).
    virtual void InitRip(const std::string& folder, int safeReadingFixed) {
        (void)folder;
        (void)safeReadingFixed;
    }
    virtual WorkerStart Start(const DiscCallbackRecord& record, std::uintptr_t context, BurnerWork work) = 0;
    // The stored result of the last worker, valid once WaitForWorker() has returned.
    virtual std::uint32_t LastResult() const = 0;
    // The last worker's own result when its burn was refused for a reason every further
    // blank of the run would meet, as the burner judged it (RefusalScope.h), else 0; valid as
    // LastResult() is.
    virtual std::uint32_t EveryDiscRefusal() const { return 0; }
    // The first of the run's sources that differs from what the run's first disc took of it,
    // as the text of the refusal; empty when all are as they were (CDVDBurnerGrabber).
    virtual std::string SourcesChanged() const { return {}; }
    // The run's source refused for its bytes (a later disc's read not the first disc's, or the
    // first disc's read of two versions): its path and why (BytesRefusalCode); an empty path
    // while none is.
    virtual std::pair<std::string, std::uint32_t> BytesRefused() const { return {}; }
    virtual void WaitForWorker() = 0;
    // The same for at most `limit`: false when the worker still runs then (a drive stuck after
    // its wait was given up). A burner whose worker cannot stick has no need to override it.
    virtual bool WaitForWorkerFor(std::chrono::milliseconds limit) {
        (void)limit;
        WaitForWorker();
        return true;
    }
};

}  // namespace rondelinectrl
