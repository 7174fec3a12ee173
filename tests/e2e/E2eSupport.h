#pragma once

#include <cups/ipp.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tools/qovas-print/Png_Image.h"

namespace brisquel::test {

// A disc of the virtual unit's state as its control socket gives it.
struct UnitDisc {
    int id = 0;
    std::string place;  // left, right, arm, burner, printer, output, ramp
    std::filesystem::path medium;
    long long mediumBytes = 0;
    std::filesystem::path picture;  // empty until printed
    bool reachedBurner = false;     // it was put into the burner tray at some time
};
std::vector<UnitDisc> DiscsOfState(const std::string& stateJson);

class VirtualUnitRig;

// How long the waits below give a state that is to come: only a safety net, since on a machine
// with every core busy the unit's moves, the scheduler and its filters take minutes, not seconds.
inline constexpr std::chrono::seconds kStateWait{300};

// Waits (up to kStateWait) for the state of the rig's unit `unit` (0-based) to hold `text`.
bool UnitStateHolds(const VirtualUnitRig& rig, std::size_t unit, const std::string& text);

// How many times `part` stands in `text` (overlapping ones too).
int CountOf(const std::string& text, const std::string& part);

// The monitor daemon's socket for the unit's printer port whose name ends with `suffix`
// (".claim", ".job"); empty when the daemon serves none.
std::filesystem::path PortSocket(const std::string& suffix);

// The whole file as bytes; empty when it cannot be read.
std::string ReadText(const std::filesystem::path& path);

// `bytes` deterministic bytes from `seed`, none of them zero (zeros on a disc could only stand
// in for a source's bytes); WriteRandom puts them in `file`, replacing what it held.
std::string RandomBytes(std::size_t bytes, unsigned seed);
void WriteRandom(const std::filesystem::path& file, std::size_t bytes, unsigned seed);

// The lines of the device library's event logs (every log.txt) below `machine`.
std::vector<std::string> EventLogLines(const std::filesystem::path& machine);

// A data project of `count` files in nested folders below `folder`/files, of several sizes
// and deterministic bytes; writes the project file `folder`/project.vkd with `discName` and
// gives its path.
std::filesystem::path MakeDataProject(const std::filesystem::path& folder, int count,
                                      const std::string& discName);

// Runs a program of the build with its arguments; its standard output lines, and its exit
// status in `status` (-1 when it did not run or was killed).
std::vector<std::string> RunProgram(const std::filesystem::path& program,
                                    const std::vector<std::string>& args, int* status,
                                    int timeLimitSeconds = 600);

// A run of the build's unit job: what it was given, and what it said (its exit status, its
// log's "result=" and "failed=" values, and the whole log).
struct UnitJob {
    std::filesystem::path project, label;
    int quantity = 1;
    std::string answers;  // its questions' answers, one a line
    int timeLimitSeconds = 600;
};
struct UnitJobRun {
    int status = -1;
    std::string result, failed, log;
};
// Runs the unit job (in `bin`) with `job`; its answers file is WORK/answers.txt, its log
// WORK/job.log.
UnitJobRun RunUnitJob(const std::filesystem::path& bin, const std::filesystem::path& work,
                      const UnitJob& job);

// The demo label (WORK/demo.qlb, made by mkdemolabel with `mkdemoArgs`) rendered at 600 dpi with
// the templates of the build that holds `bin`, and made into a printer file, WORK/label.prn,
// which it returns; what the printer must make of that file, dot for dot, is WORK/decoded.png
// at `pictureDpi`. Empty, with the failed step in `error`, when a tool of the build failed.
std::filesystem::path MakeDemoLabelPrinterFile(const std::filesystem::path& bin,
                                               const std::filesystem::path& work,
                                               const std::vector<std::string>& mkdemoArgs, int pictureDpi,
                                               std::string* error);

// What the queue driver (trundlebay-drive) printed of a run, and its exit status.
struct DriveRun {
    int status = -1;
    std::vector<std::string> lines;
    std::vector<std::string> Starting(const std::string& key) const;
    // The Status cell of a row ("1.1": unit 1, row 1).
    std::string Status(const std::string& row) const;
};
// Runs the build's queue driver (in `bin`) with `args`, for 900 s at most; what it printed is
// kept in WORK/drive.txt for a failure's reader.
DriveRun DriveJobManager(const std::filesystem::path& bin, const std::filesystem::path& work,
                         const std::vector<std::string>& args);

// How far a printed picture is from a picture of the design: both are reduced to averages
// of `block` x `block` squares per channel (so that the printer's dot patterns average out),
// the design is laid on the print at the shift (up to `maxShift` squares each way) where they
// agree best, and the mean difference (0 to 255) of the squares they share is given. The
// printer places the page with its own margins, so the shift is found, not assumed.
// Nothing when the pictures share too little.
struct PictureMatch {
    double difference = 0;
    int shiftX = 0, shiftY = 0;  // in squares
};
std::optional<PictureMatch> MatchPicture(const Rgb_Picture& printed, const Rgb_Picture& design,
                                         unsigned block, int maxShift);

// A job of the queue as the scheduler remembers it.
struct QueueJob {
    int id = 0;
    std::string title;
    ipp_jstate_t state = IPP_JSTATE_PENDING;
    long created = 0, processing = 0, completed = 0;  // the scheduler's seconds; 0: not yet
};
// Every job the queue of the scheduler at `server` was given, in every state, by id.
std::map<int, QueueJob> QueueJobs(const std::string& server, const std::string& queue);

// The states of every job the queue of the scheduler at `server` was given, oldest first.
std::vector<ipp_jstate_t> QueueJobStates(const std::string& server, const std::string& queue);
// The same once every job has ended (waits up to kStateWait: the last one may still stream).
std::vector<ipp_jstate_t> EndedJobStates(const std::string& server, const std::string& queue);

}  // namespace brisquel::test
