#pragma once

#include <cstdint>

// The values that cross the library boundary in callbacks and results: event kinds, the
// answers the library compares with, start-up codes and worker results. Both the library
// and the job manager compare raw 32-bit words with these, so they are plain constants.
namespace rondelinectrl {

// Device index of the external drive's events (its burner index is always 0).
inline constexpr std::int32_t kExternalDevice = 5;
inline constexpr std::int32_t kUnitCount = 5;
inline constexpr std::int32_t kBurnersPerUnit = 4;

// Kinds of the robot callback.
namespace RobotEventKind {
inline constexpr std::uint32_t WorkerStarting = 0x40000000;  // answer 0: do not start
inline constexpr std::uint32_t WorkerFinished = 0x80000000;  // result: dllGetLastRetVal
inline constexpr std::uint32_t AudioProgress = 0x8000000;    // code: percent
inline constexpr std::uint32_t Tick = 26;
inline constexpr std::uint32_t Startup = 27;  // code: a start-up code
inline constexpr std::uint32_t LinkTimeout = 28;
inline constexpr std::uint32_t CoverOpened = 29;
inline constexpr std::uint32_t CoverStillOpen = 30;
inline constexpr std::uint32_t CoverClosed = 31;
inline constexpr std::uint32_t InkCheck = 32;
inline constexpr std::uint32_t InkButton = 33;
inline constexpr std::uint32_t ManualInkStart = 34;
inline constexpr std::uint32_t ManualInkWindowOpen = 35;
inline constexpr std::uint32_t ManualInkWindowClosed = 36;
inline constexpr std::uint32_t ExternalPrintHeld = 37;
inline constexpr std::uint32_t ExternalPrintAccepted = 38;
inline constexpr std::uint32_t ExternalPrintPrinting = 39;
inline constexpr std::uint32_t ExternalPrintFinished = 40;
inline constexpr std::uint32_t ActionFailed = 41;
inline constexpr std::uint32_t UnitErrorBit0 = 42;
inline constexpr std::uint32_t UnitErrorBit1 = 43;
inline constexpr std::uint32_t UnitErrorOther = 44;
inline constexpr std::uint32_t InkLow = 45;            // condition loop 46, 47, 48
inline constexpr std::uint32_t InputEmpty = 49;        // condition loop 50, 51, 52
inline constexpr std::uint32_t PrinterTrayEmpty = 53;  // condition loop 54, 55, 56
inline constexpr std::uint32_t CalibrateAsk = 57;
inline constexpr std::uint32_t CalibrateFailed = 58;
inline constexpr std::uint32_t CalibrateAccepted = 59;
inline constexpr std::uint32_t CalibrateMediaAsk = 60;
inline constexpr std::uint32_t CalibrateMediaFailed = 61;
inline constexpr std::uint32_t CalibrateMediaAccepted = 62;
inline constexpr std::uint32_t PowerButton = 63;
inline constexpr std::uint32_t PowerOffDone = 64;
inline constexpr std::uint32_t JobStartPrintOnly = 65;
inline constexpr std::uint32_t JobStartBurnOnly = 66;
inline constexpr std::uint32_t JobStartBurnAndPrint = 67;
inline constexpr std::uint32_t JobStartDvdVideoBurnOnly = 68;
inline constexpr std::uint32_t JobStartDvdVideoBurnAndPrint = 69;
inline constexpr std::uint32_t JobStartRip = 70;
inline constexpr std::uint32_t JobStartStream = 71;
inline constexpr std::uint32_t JobStartAutoInsert = 73;
inline constexpr std::uint32_t JobStartAutoInsertAndPrint = 74;
inline constexpr std::uint32_t JobStartDiscToDisc = 75;
inline constexpr std::uint32_t WaitFirstBurner = 77;  // code: milliseconds waited
inline constexpr std::uint32_t StopPoll = 78;
inline constexpr std::uint32_t NewDisc = 79;         // code: disc number, value: quantity
inline constexpr std::uint32_t NewDiscPrinted = 80;  // code: disc number, value: quantity
inline constexpr std::uint32_t HandOverLabel = 81;   // code: the previous disc's result
inline constexpr std::uint32_t ContinuousRunEmpty = 82;
inline constexpr std::uint32_t WaitLabelHeld = 83;
inline constexpr std::uint32_t PrintActionStarted = 84;
inline constexpr std::uint32_t AboutToPark = 93;
inline constexpr std::uint32_t DiscToDiscResetFailed = 94;
// A wait of a job in which no worker has reported anything (no move, no burn or print
// progress, no question) for longer than any step takes: code the seconds, value what the
// job waits for (NoProgressWait). NoProgressAnswer asks for the answer every tick until it
// is Continue or Abort; NoProgressOver closes the question when the wait ended meanwhile.
inline constexpr std::uint32_t NoProgress = 95;
inline constexpr std::uint32_t NoProgressOver = 96;
inline constexpr std::uint32_t NoProgressAnswer = 98;
// Value of kinds 79 and 80 in a continuous run.
inline constexpr std::uint32_t ContinuousQuantity = 0xFFFFFFFF;
// Code of a tick (kind 26) while a reset's move runs (a run's move ticks with code 0); the
// value is the milliseconds the robot has moved, as for any move.
inline constexpr std::uint32_t ResetMoveTick = 1;
}  // namespace RobotEventKind

// What a job waits for when it asks about a wait without progress (value of NoProgress): the
// low byte says what, the next byte which burner (0 to 3) for the burner's waits.
namespace NoProgressWait {
inline constexpr std::uint32_t RobotMove = 1;   // a robot action (a run's or a reset's)
inline constexpr std::uint32_t Burner = 2;      // a burner's step (a burn, a verify, its start)
inline constexpr std::uint32_t BurnerTray = 3;  // a burner's tray opening or closing
inline constexpr std::uint32_t Printer = 4;     // a print action (the printer prints the label)
constexpr std::uint32_t What(std::uint32_t value) {
    return value & 0xFF;
}
constexpr std::uint32_t BurnerOf(std::uint32_t value) {
    return (value >> 8) & 0xFF;
}
constexpr std::uint32_t OfBurner(std::uint32_t what, std::int32_t burner) {
    return what | (static_cast<std::uint32_t>(burner) & 0xFF) << 8;
}
}  // namespace NoProgressWait

// Kinds of the disc callback.
namespace DiscEventKind {
inline constexpr std::uint32_t WorkerStarting = 0x40000000;  // answer 0: do not start
inline constexpr std::uint32_t WorkerBegins = 0x10000000;
inline constexpr std::uint32_t WorkerEnds = 0x20000000;
inline constexpr std::uint32_t WorkerFinished = 0x80000000;  // code: result; answer stored
inline constexpr std::uint32_t StepStarts = 0;
inline constexpr std::uint32_t ReadProgress = 1;
inline constexpr std::uint32_t WriteProgress = 2;
inline constexpr std::uint32_t VerifyProgress = 3;
inline constexpr std::uint32_t PadProgress = 4;
inline constexpr std::uint32_t TrackProgress = 6;
inline constexpr std::uint32_t SectionProgress = 7;
inline constexpr std::uint32_t FillingCache = 8;
inline constexpr std::uint32_t CacheFilled = 9;
inline constexpr std::uint32_t ClearingCache = 10;
inline constexpr std::uint32_t CacheCleared = 11;
inline constexpr std::uint32_t Formatting = 12;
inline constexpr std::uint32_t FormattingFinished = 13;
inline constexpr std::uint32_t Padding = 14;
inline constexpr std::uint32_t PaddingFinished = 15;
inline constexpr std::uint32_t KitPhase = 16;
inline constexpr std::uint32_t BadBlock = 17;
inline constexpr std::uint32_t EccBadBlock = 18;
inline constexpr std::uint32_t ReadRetry = 19;
inline constexpr std::uint32_t LoadingTray = 20;
inline constexpr std::uint32_t MountingDisc = 21;
inline constexpr std::uint32_t EjectingTray = 22;
inline constexpr std::uint32_t ClosingSession = 23;
inline constexpr std::uint32_t FinalizingDisc = 24;
inline constexpr std::uint32_t DiscFinished = 25;
inline constexpr std::uint32_t SlowStep = 28;
inline constexpr std::uint32_t BurnerCreateFailed = 76;
inline constexpr std::uint32_t FillDataTree = 85;  // code: start address of the data image
inline constexpr std::uint32_t DataBurnStarting = 86;
inline constexpr std::uint32_t AudioBurnStarting = 87;
inline constexpr std::uint32_t MixedBurnStarting = 88;
// code: failed discs; value: the burner result that ended the run early because every
// further blank would have met it (one of CanRefuseEveryDisc, BurnerResultText.h), or why the
// run's printer could not be held for it (PrinterRefusal, RunRefusal.h), else 0
inline constexpr std::uint32_t JobCompleted = 89;
inline constexpr std::uint32_t AutoInsertTrayClosed = 90;
// Sent by a run that a Stop ended, before its last events: code: the discs it made; value:
// the discs it left unmade (a blank put away unburned or unprinted), with RunStoppedToEject
// set when they went to the eject ramp (else the output basket). Callers that do not know it
// answer it as any other event.
inline constexpr std::uint32_t RunStopped = 91;
inline constexpr std::uint32_t RunStoppedToEject = 0x10000;
inline constexpr std::uint32_t InsertSourceDisc = 92;
// Asked by a burn run before each blank it takes (code: the disc the blank is for, 1 the
// first), after the library has looked at the sources it took itself: whether every source of
// the job is still as the caller recorded it when the job was started (GO). No ends the run
// there, before the blank moves, with the refusal of a source that cannot be read
// (BurnerCode::ReadFilesFailed as kind 89's value); the caller names the file. Callers that do
// not know it answer it as any other event.
inline constexpr std::uint32_t SourcesBeforeBlank = 97;
// Sent by a burn run that ends at a source that cannot be read (BurnerCode::ReadFilesFailed as
// kind 89's value) because the bytes a disc read of it were not its first disc's, or changed
// while the first disc read them: a write that moves no stat field, which the caller's record
// made at GO cannot see. Before kind 89; code: why (1: they differ from the first disc's, 2:
// they changed while the first disc read them); value: the file's path as a number
// (brisquel::burnkit::PathTag), by which the caller finds it among its record's files and
// names it. Callers that do not know it answer it as any other event.
inline constexpr std::uint32_t SourceBytesRefused = 98;
}  // namespace DiscEventKind

// Answers the library compares with.
namespace CallbackAnswer {
inline constexpr std::uint32_t No = 0;
inline constexpr std::uint32_t Yes = 1;
inline constexpr std::uint32_t InputEmpty = 0x10000;
inline constexpr std::uint32_t Continue = 0x1000000;
inline constexpr std::uint32_t Abort = 0x2000000;
// The answer to STARTUP_UPDATEAVAILABLE that allows the robot firmware update; any other
// answer declines it. A fixed 16-bit value that no yes/no answer can be taken for.
inline constexpr std::uint32_t AcceptFirmwareUpdate = 0x5A3C;
}  // namespace CallbackAnswer

// Codes of kind 27 (start-up and firmware events).
namespace StartupCode {
inline constexpr std::uint32_t STARTUP_START = 1;
inline constexpr std::uint32_t STARTUP_FOUNDAUTOPRINTER = 2;
inline constexpr std::uint32_t STARTUP_FOUNDCOMPORT = 3;
inline constexpr std::uint32_t STARTUP_FOUNDDRIVE = 4;
inline constexpr std::uint32_t STARTUP_UPDATEAVAILABLE = 5;
inline constexpr std::uint32_t STARTUP_UPDATEPROGRESS = 6;
inline constexpr std::uint32_t STARTUP_UPDATECOMPLETE = 7;
inline constexpr std::uint32_t STARTUP_CLOSE = 0x80000000;
}  // namespace StartupCode

// Results of the robot workers; any other value 0 to 0xFFFF is the unit status word.
namespace RobotResult {
inline constexpr std::uint32_t LinkLost = 0x80000000;
inline constexpr std::uint32_t Cancelled = 0x40000000;
inline constexpr std::uint32_t InputEmpty = 0x10000;
}  // namespace RobotResult

// The burner results a job tells apart; the others are failures of their own kind.
namespace BurnerResult {
inline constexpr std::uint32_t Success = 0;
inline constexpr std::uint32_t KitCallFailed = 0x20000;
inline constexpr std::uint32_t NoDisc = 0x30000;
inline constexpr std::uint32_t OtherFailure = 0x40000;
inline constexpr std::uint32_t Cancelled = 0x40000000;
inline constexpr std::uint32_t LinkLost = 0x80000000;
}  // namespace BurnerResult

// The result a job keeps for a finished burner worker: success, a failed kit call, no disc
// and cancel stay what they are (the job acts on each); every other failure becomes the
// generic failure, so the label hand-off and the failed-disc count see one of 0, 0x20000,
// 0x30000, 0x40000 or 0x40000000.
constexpr std::uint32_t JobBurnerResult(std::uint32_t result) {
    switch (result) {
        case BurnerResult::Success:
        case BurnerResult::KitCallFailed:
        case BurnerResult::NoDisc:
        case BurnerResult::Cancelled:
            return result;
        default:
            return BurnerResult::OtherFailure;
    }
}

}  // namespace rondelinectrl
