// unit-job: one burn-and-print job on a unit through the device library, headless, as the job
// manager's run core calls it. It finds the units (dllGetFirstPrinter, dllGetNextPrinter),
// resets the unit (dllResetMachine, tray flag 0), sets its drives' speeds (dllSetDriveSpeeds)
// and runs dllBurnAndPrint with the job's values; the library's questions are answered from
// an answer script (see AnswerScript.h). Every event is a line of the log (standard output
// unless --log names a file); the last lines are "result=<n>", "failed=<n>" and "labels=<n>".
// With --timestamps every line begins with the seconds since the start ("+1.234 ").
//
//   unit-job (--project FILE | --image FILE) --label FILE [--quantity N] [--unit N]
//            [--failed-burn 0-3] [--failed-burn-prn FILE] [--failed-other 0-3]
//            [--failed-other-prn FILE] [--eject-bad-discs] [--verify] [--answers FILE]
//            [--data-folder DIR] [--log FILE] [--timestamps]
//
// Exit status 0 when the job ran (whatever its result), 1 when the library, the unit or a
// file could not be used, 2 on bad arguments.
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/NumberArgument.h"
#include "common/Paths.h"
#include "common/ReadFileBytes.h"
#include "common/ToolUsage.h"
#include "devicectl/exports/CallbackProtocol.h"
#include "jobmanager/binding/CRondelineDLL.h"
#include "tools/unit-job/UnitJobCaller.h"

namespace {

using brisquel::jobmanager::JobRecord;
using brisquel::unitjob::AnswerScript;
using brisquel::unitjob::UnitJobCaller;

// The job manager's default "BufferSize" for a burn.
constexpr std::uint32_t kBufferSize = 4u << 20;

constexpr brisquel::ToolUsage kUsage(
    "unit-job",
    "usage: unit-job (--project FILE | --image FILE) --label FILE [--quantity N] [--unit N]\n"
    "                [--failed-burn 0-3] [--failed-burn-prn FILE] [--failed-other 0-3]\n"
    "                [--failed-other-prn FILE] [--eject-bad-discs] [--verify]\n"
    "                [--answers FILE] [--data-folder DIR] [--log FILE] [--timestamps]\n");

struct FileCloser {
    void operator()(std::FILE* file) const {
        if (file) std::fclose(file);
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (kUsage.Asked(argc, argv)) return 0;
    JobRecord job = brisquel::jobmanager::NewJobRecord();
    job.Quantity = 1;
    std::int32_t unit = 0;
    bool ejectBadDiscs = false;
    bool timestamps = false;
    std::string answersFile, logFile;
    std::filesystem::path dataFolder = brisquel::paths::InstalledDataFolder();
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--eject-bad-discs") {
            ejectBadDiscs = true;
            continue;
        }
        if (option == "--verify") {
            job.VerifyAfterBurn = 1;
            continue;
        }
        if (option == "--timestamps") {
            timestamps = true;
            continue;
        }
        if (i + 1 >= argc) return kUsage.Refuse();
        const char* value = argv[++i];
        if (option == "--project") {
            job.JobMode = brisquel::jobmanager::kJobDataProjectBurn;
            job.BurnFile = value;
        } else if (option == "--image") {
            job.JobMode = brisquel::jobmanager::kJobDataBurn;
            job.BurnFile = value;
        } else if (option == "--label") {
            job.LabelFile = value;
        } else if (option == "--quantity") {
            if (!brisquel::NumberArgument(value, 1, 10000, job.Quantity)) return kUsage.Refuse();
        } else if (option == "--unit") {
            if (!brisquel::NumberArgument(value, 0, rondelinectrl::kUnitCount - 1, unit))
                return kUsage.Refuse();
        } else if (option == "--failed-burn") {
            if (!brisquel::NumberArgument(value, 0, 3, job.FailedBurn)) return kUsage.Refuse();
        } else if (option == "--failed-other") {
            if (!brisquel::NumberArgument(value, 0, 3, job.FailedOther)) return kUsage.Refuse();
        } else if (option == "--failed-burn-prn") {
            job.FailedBurnPRN = value;
        } else if (option == "--failed-other-prn") {
            job.FailedOtherPRN = value;
        } else if (option == "--answers") {
            answersFile = value;
        } else if (option == "--data-folder") {
            dataFolder = value;
        } else if (option == "--log") {
            logFile = value;
        } else {
            return kUsage.Refuse();
        }
    }
    if (job.BurnFile.empty() || job.LabelFile.empty()) return kUsage.Refuse();

    AnswerScript script;
    if (!answersFile.empty()) {
        std::string text, error;
        if (!brisquel::ReadFileBytes(answersFile, &text, &error)) {
            std::fprintf(stderr, "unit-job: %s: %s\n", answersFile.c_str(), error.c_str());
            return 1;
        }
        auto parsed = AnswerScript::Parse(text, &error);
        if (!parsed) {
            std::fprintf(stderr, "unit-job: %s: %s\n", answersFile.c_str(), error.c_str());
            return 1;
        }
        script = std::move(*parsed);
    }
    std::unique_ptr<std::FILE, FileCloser> ownLog;
    std::FILE* log = stdout;
    if (!logFile.empty()) {
        ownLog.reset(std::fopen(logFile.c_str(), "we"));
        if (!ownLog) {
            std::fprintf(stderr, "unit-job: cannot write %s: %s\n", logFile.c_str(), std::strerror(errno));
            return 1;
        }
        log = ownLog.get();
    }

    CRondelineDLL dll;
    if (!dll.IsLoaded()) {
        std::fprintf(stderr, "unit-job: cannot use %s: %s\n", dll.LibraryPath().c_str(),
                     dll.LoadError().c_str());
        return 1;
    }
    UnitJobCaller caller(dll, job, dataFolder, std::move(script), log);
    caller.SetTimestamps(timestamps);
    const std::uintptr_t context = caller.Context();

    const std::int32_t found = dll.dllGetFirstPrinter(context, 0, caller.Robot(), caller.Disc());
    caller.Log("dllGetFirstPrinter=" + std::to_string(found), found <= 0);
    std::vector<std::string> printers;
    for (;;) {
        char name[256] = "";
        std::int32_t driveType = 0;
        if (dll.dllGetNextPrinter(name, sizeof name, &driveType, context, caller.Robot()) == 0) break;
        caller.Log("dllGetNextPrinter name=" + std::string(name) + " driveType=" + std::to_string(driveType));
        printers.emplace_back(name);
    }
    if (unit >= static_cast<std::int32_t>(printers.size())) {
        caller.Log("unit " + std::to_string(unit) + " was not found", true);
        return 1;
    }
    caller.SetPrinter(printers[static_cast<std::size_t>(unit)]);

    const std::uint32_t reset = dll.dllResetMachine(unit, context, 0, caller.Robot(), caller.Disc());
    caller.Log("dllResetMachine=" + std::to_string(reset));
    const std::int32_t drives = dll.dllGetDriveCount(unit);
    for (std::int32_t burner = 0; burner < drives && burner < rondelinectrl::kBurnersPerUnit; ++burner) {
        // The fastest speed each drive offers, as the job manager sets it by default.
        const std::uint32_t speeds =
            dll.dllSetDriveSpeeds(unit, burner, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF);
        caller.Log("dllSetDriveSpeeds burner=" + std::to_string(burner) + " -> " + std::to_string(speeds));
    }

    const JobRecord& run = caller.Job();
    caller.Log("dllBurnAndPrint starts");
    const std::uint32_t result =
        dll.dllBurnAndPrint(unit, context, kBufferSize, run.JobMode, run.Quantity, run.UntilEmpty,
                            run.TestWrite, run.FinalizeDisc, run.VerifyAfterBurn, run.VerifyOnly,
                            run.CheckDiscCapacity, run.Iso9660Level2, run.Joliet, run.CdromXa,
                            run.SubChannelRepair, 0, ejectBadDiscs ? 1 : 0, 0, caller.Robot(), caller.Disc());
    char line[64];
    std::snprintf(line, sizeof line, "result=%" PRIu32, result);
    caller.Log(line);
    caller.Log("failed=" + std::to_string(caller.FailedDiscs()));
    caller.Log("labels=" + std::to_string(caller.LabelsSent()));
    if (caller.Script().RulesLeft() != 0)
        caller.Log("answer rules not used up: " + std::to_string(caller.Script().RulesLeft()));
    return 0;
}
