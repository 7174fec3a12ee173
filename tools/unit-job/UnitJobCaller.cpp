/*
 * Answers the device library's robot and disc callbacks for one job with nobody at the screen, and
 * logs what happened. DoProgress and DoDiscProgress ask the answer script first and fall back on
 * built-in answers, some of which do real work: sending a label, building a data image or listing
 * its tracks. The returned number goes back to the library as its instruction. The printer name
 * and the log have separate mutexes, and the counters are atomic, so callbacks may arrive on other
 * threads. SetPrinter has to run before the first label is handed over, or the queue name is
 * empty.
 */
#include "tools/unit-job/UnitJobCaller.h"

#include <cinttypes>
#include <fstream>
#include <system_error>

#include "common/ReadFileBytes.h"
#include "devicectl/exports/CallbackProtocol.h"
#include "jobmanager/binding/CRondelineDLL.h"
#include "jobmanager/binding/DllTreeFunctions.h"
#include "jobmanager/callbacks/LabelChoice.h"
#include "jobmanager/callbacks/RobotErrorText.h"
#include "jobmanager/jobs/TreeReadChildren.h"
#include "jobmanager/projects/LineReader.h"

namespace brisquel::unitjob {
namespace {

namespace RobotKind = rondelinectrl::RobotEventKind;
namespace DiscKind = rondelinectrl::DiscEventKind;
namespace Startup = rondelinectrl::StartupCode;

// Robot events that report a fault of the unit: the link's time-out, failed actions and unit
// errors, the condition loops (ink low, input empty, printer tray empty), failed calibrations
// and a failed reset; and the label hand-off of a disc that failed.
bool IsRobotFault(std::uint32_t kind, std::uint32_t code) {
    // The middle test is a numeric range, so an event kind numbered between its ends counts as a
    // fault too. DoProgress may still overrule this result.
    return kind == RobotKind::LinkTimeout || (kind == RobotKind::HandOverLabel && code != 0) ||
           (kind >= RobotKind::ActionFailed && kind <= RobotKind::PrinterTrayEmpty + 3) ||
           kind == RobotKind::CalibrateFailed || kind == RobotKind::CalibrateMediaFailed ||
           kind == RobotKind::DiscToDiscResetFailed;
}

// Condition loops that wait for a person's Continue or Abort; headless, an unscripted one is
// aborted rather than polled for ever.
bool WaitsForAPerson(std::uint32_t kind) {
    return kind == RobotKind::CoverOpened || kind == RobotKind::UnitErrorOther ||
           kind == RobotKind::InputEmpty + 3 || kind == RobotKind::PrinterTrayEmpty + 3;
}

// A job that ends with failed discs, or stopped by a refusal (its value), is a fault.
bool IsDiscFault(std::uint32_t kind, std::uint32_t code, std::uint32_t value) {
    return kind == DiscKind::BadBlock || kind == DiscKind::EccBadBlock ||
           kind == DiscKind::BurnerCreateFailed || (kind == DiscKind::WorkerFinished && code != 0) ||
           (kind == DiscKind::JobCompleted && (code != 0 || value != 0));
}

// The library takes the size as two 32-bit halves, low half first. 5,000,000,000 bytes goes over
// as 705,032,704 and 1.
void SetTrack(CRondelineDLL& dll, std::int32_t device, std::int32_t burner, const std::string& file,
              int track, int mode, int session, std::uint64_t sizeBytes) {
    dll.dllSetTrackInfo(device, burner, file.c_str(), "", "", track, mode, session,
                        static_cast<std::uint32_t>(sizeBytes & 0xFFFFFFFFu),
                        static_cast<std::uint32_t>(sizeBytes >> 32));
}

}  // namespace

// The job is held as the caller's own copy, and Context() is the address of that copy. The library
// object and the log are only borrowed: both must outlive the caller, and the log is not closed
// here.
UnitJobCaller::UnitJobCaller(CRondelineDLL& dll, jobmanager::JobRecord job, std::filesystem::path dataFolder,
                             AnswerScript script, std::FILE* log)
    : dll_(dll),
      job_(std::move(job)),
      dataFolder_(std::move(dataFolder)),
      script_(std::move(script)),
      log_(log) {}

RobotCallbackRecord UnitJobCaller::Robot() {
    return rondelinectrl::MakeRobotCallback<&UnitJobCaller::DoProgress>(*this);
}

DiscCallbackRecord UnitJobCaller::Disc() {
    return rondelinectrl::MakeDiscCallback<&UnitJobCaller::DoDiscProgress>(*this);
}

void UnitJobCaller::SetPrinter(std::string name) {
    std::lock_guard lock(printerMutex_);
    printer_ = std::move(name);
}

void UnitJobCaller::Log(const std::string& text, bool error) {
    if (error) ++errors_;
    // One lock spans the time prefix, the text and the flush, so lines from different threads
    // cannot mix.
    std::lock_guard lock(logMutex_);
    if (timestamps_)
        std::fprintf(log_, "+%.3f ",
                     std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count());
    std::fprintf(log_, "%s%s\n", error ? "ERROR " : "", text.c_str());
    std::fflush(log_);
}

std::uint32_t UnitJobCaller::DoProgress(std::int32_t device, std::uint32_t kind, std::uint32_t code,
                                        std::uint32_t value, std::uintptr_t context) {
    std::uint32_t answer = 1;
    // A scripted answer replaces the built-in handling altogether: a scripted HandOverLabel sends
    // no label and leaves the label count alone.
    const std::optional<std::uint32_t> scripted = script_.Answer(AnswerScript::Source::Robot, kind, code);
    bool fault = IsRobotFault(kind, code);
    if (scripted) {
        answer = *scripted;
    } else if (kind == RobotKind::Startup) {
        // A firmware update is never taken without a person.
        answer = code == Startup::STARTUP_UPDATEAVAILABLE ? 0 : 1;
    } else if (kind == RobotKind::HandOverLabel) {
        answer = HandOverLabel(device, code);
    } else if (kind == RobotKind::ActionFailed) {
        // A failed pick at an empty place at the end of a run, or a reset's pick from an empty
        // tray, only means the input ran empty; any other failure waits for a person (42 to 44).
        std::string text;
        // The return value is the answer to give; the text is not used. Only bits 12 and 13 of
        // value pass the mask, so 0x3005 becomes 0x3000.
        answer = jobmanager::GetRobotErrorText(code, value, value & 0x3000, false, &text);
        // IsRobotFault has already marked this kind as a fault; the input-empty answer is the one
        // that clears it.
        fault = answer != jobmanager::kRobotErrorInputEmpty;
    } else if (kind >= RobotKind::UnitErrorBit0 && kind <= RobotKind::UnitErrorOther) {
        answer = rondelinectrl::CallbackAnswer::Abort;
    } else if (WaitsForAPerson(kind)) {
        answer = rondelinectrl::CallbackAnswer::Abort;
        fault = true;
    }
    // The longest possible line is 114 characters, so nothing is cut off. Recount when adding a
    // field.
    char line[160];
    std::snprintf(line, sizeof line,
                  "robot device=%d kind=%" PRIu32 " code=%" PRIu32 " value=%" PRIu32
                  " context=%s answer=0x%" PRIx32 "%s",
                  device, kind, code, value, context == Context() ? "job" : "other", answer,
                  scripted ? " scripted" : "");
    // A scripted event is expected by whoever wrote the script, so it is neither marked ERROR nor
    // counted as one.
    Log(line, fault && !scripted);
    return answer;
}

std::uint32_t UnitJobCaller::DoDiscProgress(std::int32_t device, std::int32_t burner, std::uint32_t kind,
                                            std::uint32_t code, std::uint32_t value, std::uintptr_t context) {
    std::uint32_t answer = 1;
    const std::optional<std::uint32_t> scripted = script_.Answer(AnswerScript::Source::Disc, kind, code);
    bool fault = IsDiscFault(kind, code, value);
    if (scripted) {
        answer = *scripted;
    } else if (kind == DiscKind::FillDataTree) {
        answer = BuildDataImage(device, burner, code);
        // Zero means the image or its track list could not be supplied, which makes the event a
        // fault whatever its kind.
        fault = fault || answer == 0;
    } else if (kind == DiscKind::DataBurnStarting) {
        answer = ImageTrackList(device, burner);
        fault = fault || answer == 0;
    } else if (kind == DiscKind::JobCompleted) {
        // This runs only for an unscripted event; a scripted JobCompleted leaves the count at -1.
        failedDiscs_ = static_cast<int>(code);
    } else if (kind == DiscKind::WorkerFinished) {
        answer = rondelinectrl::JobBurnerResult(code);
    }
    // Progress in percent comes often; only its ends are worth a line.
    const bool progress = kind >= DiscKind::ReadProgress && kind <= DiscKind::PadProgress;
    // For progress kinds code is the percentage: of 0, 50 and 100, the first and last are logged
    // and 50 is dropped unless it is a fault.
    if (!progress || code == 0 || code >= 100 || fault) {
        char line[176];
        std::snprintf(line, sizeof line,
                      "disc device=%d burner=%d kind=%" PRIu32 " code=%" PRIu32 " value=%" PRIu32
                      " context=%s answer=0x%" PRIx32 "%s",
                      device, burner, kind, code, value, context == Context() ? "job" : "other", answer,
                      scripted ? " scripted" : "");
        Log(line, fault && !scripted);
    }
    return answer;
}

std::uint32_t UnitJobCaller::HandOverLabel(std::int32_t device, std::uint32_t code) {
    const std::optional<std::string> file = jobmanager::ChooseLabelFile(code, job_, dataFolder_);
    // With no label file chosen for this disc, the hand-off is answered with success and nothing
    // is sent.
    if (!file) return 1;
    std::string printer;
    {
        // The name is copied so that the mutex is free again before dllSendPrint, which may take a
        // while.
        std::lock_guard lock(printerMutex_);
        printer = printer_;
    }
    const auto begin = std::chrono::steady_clock::now();
    const std::int32_t sent = dll_.dllSendPrint(device, printer.c_str(), file->c_str());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    ++labels_;
    char took[32];
    std::snprintf(took, sizeof took, " (%.3f s)", seconds);
    Log("label " + *file + " to " + printer + (sent ? " sent" : " NOT sent") + took, sent == 0);
    return sent ? 1 : 0;
}

// Reads the project file in order: the line "ROOT", the disc label, then the tree entries. The
// same reader runs through all three, and the tree must be filled before dllTreeBuildImage is
// called. Any failure returns 0.
std::uint32_t UnitJobCaller::BuildDataImage(std::int32_t device, std::int32_t burner, std::uint32_t code) {
    if (job_.JobMode != jobmanager::kJobDataProjectBurn) return 0;
    std::string bytes;
    if (!ReadFileBytes(job_.BurnFile, &bytes)) {
        Log("cannot read the data project " + job_.BurnFile, true);
        return 0;
    }
    jobmanager::LineReader reader(bytes);
    // This return and the one for a missing label log no reason of their own; the ERROR line comes
    // from DoDiscProgress.
    if (reader.ReadLine() != "ROOT") return 0;
    const std::optional<std::string> label = reader.ReadLine();
    if (!label) return 0;
    DllTreeFunctions tree(dll_);
    if (!jobmanager::TreeReadChildren(tree, device, burner, reader, 0)) {
        Log("the library refused the data tree of " + job_.BurnFile, true);
        return 0;
    }
    if (dll_.dllTreeBuildImage(device, burner, label->c_str(), "unit-job", "unit-job", code) == 0) {
        Log("the data image of " + job_.BurnFile + " was not built", true);
        return 0;
    }
    return 1;
}

std::uint32_t UnitJobCaller::ImageTrackList(std::int32_t device, std::int32_t burner) {
    std::error_code error;
    // The error_code form keeps a missing file from throwing an exception out through the
    // library's callback.
    const auto size = std::filesystem::file_size(job_.BurnFile, error);
    if (error) return 0;
    const int mode = job_.CdromXa != 0 ? 2 : 1;
    // The list is sent in track order, with the image as track 1 between two entries that have no
    // file and size 0.
    SetTrack(dll_, device, burner, "", 0, 0, 0, 0);
    SetTrack(dll_, device, burner, job_.BurnFile, 1, mode, 1, size);
    SetTrack(dll_, device, burner, "", 2, 0, 0, 0);
    return 1;
}

}  // namespace brisquel::unitjob
