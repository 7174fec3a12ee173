#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brisquel::test::checker {

// The job kinds a run may be given. Copying needs a source drive, which the virtual unit does
// not have: the checker names it and leaves it out.
enum class JobKind { BurnAndPrint, BurnOnly, PrintOnly, Audio, Mixed, DvdVideo, IsoImage };
inline constexpr JobKind kAllKinds[] = {JobKind::BurnAndPrint, JobKind::BurnOnly, JobKind::PrintOnly,
                                        JobKind::Audio,        JobKind::Mixed,    JobKind::DvdVideo,
                                        JobKind::IsoImage};
const char* KindName(JobKind kind);
std::optional<JobKind> KindFromName(std::string_view name);
bool Burns(JobKind kind);
bool Prints(JobKind kind);
// Audio and mixed discs are CD-R; the rest the drives' own rewritable DVDs.
bool NeedsCd(JobKind kind);

// How a source is changed while the job runs. MappedWrite: another program that holds the file
// mapped shared, and wrote the page as it was before GO, writes other bytes into it; no stat
// field moves, so only a read of the bytes can tell. It comes only at a moment after the
// run's first disc read the file (a change between GO and that read, unseen by any look, is
// not judged). MappedTear: the same program, holding a large file mapped whole, writes other
// bytes into its first page and its last one while the first disc reads it, the one read and
// the other not yet: a disc of that read would hold a file that never was.
enum class SourceChange { Changed, Cut, Removed, MappedWrite, MappedTear };
// Whether the change is a write through a shared mapping (no stat field moves).
inline bool ThroughAMapping(SourceChange change) {
    return change == SourceChange::MappedWrite || change == SourceChange::MappedTear;
}
const char* ChangeName(SourceChange change);

// What another user sends the printer's port before a run's GO, as the port-requests fault
// begins (PortFlood.h): raw writes of a page of another picture, a command file, the filters'
// transactions for jobs no run names, or a page printed through the spooler.
enum class BeforeGo { Pages, CommandFile, UnknownJobs, SpoolerPage };
const char* BeforeGoName(BeforeGo what);

// One thing that happens at a moment of the run, counted from the first GO.
struct Event {
    // Answer: the user answers Continue to the question that stands; a schedule that holds
    // one answers no question before it (else each is answered Continue as it shows).
    enum class What { UnitRequest, Stop, ChangeSource, KillJobManager, PortRequests, Answer };
    double atSeconds = 0;
    What what = What::UnitRequest;
    int unit = 0;         // 0-based; UnitRequest only
    std::string request;  // UnitRequest: the control request ("fault stall 5")
    // PortRequests: another user sends the unit's printer port its requests (raw writes of an
    // empty print job, transactions, reads) as fast as they are answered, for this long at
    // most, once the run holds the printer and until it lets the printer go.
    int forSeconds = 0;
    // PortRequests: what was sent before GO, from the queues loaded to the unit's first label
    // (one of the first three kinds); and whether a spooler page (lp, no priority) went beside
    // it just before GO.
    BeforeGo beforeGo = BeforeGo::Pages;
    bool spoolerPageBeforeGo = false;
    SourceChange change = SourceChange::Changed;
    // Not empty: the event comes as soon as the unit is at a moment, not at atSeconds, so that
    // it meets the job there every time: fault kinds armed on the unit, joined by commas, all
    // met ("hold": the held move under way; "burner-stall-after": its burners stalled).
    // atSeconds is then a delay after the moment. kAtRestart: right after the job manager was
    // killed (the event before), before it is started again.
    std::string when;
};
inline constexpr const char* kAtRestart = "restart";
// A moment: a question of the run stands (the job manager shows it), not yet answered.
inline constexpr const char* kAtQuestion = "question";
// A moment: the run's first read of the source a change hits has come to a third of it (the
// position of a descriptor open on it, looked at over and over).
inline constexpr const char* kAtFirstRead = "first-read";

// A fault set on a unit before GO: it waits for its disc or its action.
struct ArmedFault {
    int unit = 0;
    std::string request;
};

// Everything a run does, drawn from its seed.
struct Schedule {
    std::uint64_t seed = 0;
    std::string moment;  // a moment's schedule (MomentSchedule): its name; empty for a seed's
    JobKind kind = JobKind::BurnAndPrint;
    std::vector<int> burners;     // per unit, 1 to 4
    std::vector<int> quantities;  // per unit
    std::vector<int> blanks;      // per unit: the quantity and spares for discs that fail
    unsigned actionMs = 100;
    std::vector<ArmedFault> armed;
    std::vector<Event> events;  // in time order

    // The fault kinds it holds ("jam", "stall", "stop", ...), once each.
    std::vector<std::string> FaultKinds() const;
    bool Has(Event::What what) const;
};

struct ScheduleOptions {
    std::vector<JobKind> kinds{std::begin(kAllKinds), std::end(kAllKinds)};
    int maxUnits = 5;
    int maxQuantity = 3;
    bool stops = true;
    bool sourceChanges = true;
    bool kills = true;
    bool portRequests = true;
    // The longest stall of the whole unit, a burner or the robot's link, in seconds.
    int maxStallSeconds = 12;
};

// The same seed and options give the same schedule.
Schedule MakeSchedule(std::uint64_t seed, const ScheduleOptions& options);

// Schedules made by hand to meet the job at one moment every time, where a drawn seed meets it
// only by chance: a Stop in a print-only run as the print of its first disc is under way (the
// next pick is the first to hear it) or as its first disc is picked with its label on the
// way; a source changed while a one-disc-at-a-time run's first burned disc goes to the output
// basket (the next disc's look at its sources must see it); a Stop while such a run closes
// the burner's tray behind that disc; a robot move held past a shortened limit of the waits; a
// source changed while a killed job manager is down, so that the GO of the run started again
// takes it as the job's source; a Stop while a burn-and-print run's first disc burns (the
// next position's move hears it at the gate, and the burned disc is still to be printed); a
// source changed while the "Unit is empty!" question of a pick stands, blanks put in before it
// is answered Continue (the robot's pick after it is the first to meet the change); a Stop
// confirmed while that question stands (blanks put in after it), or while a unit error's
// question of the same pick stands, then Continue: the burned disc is still finished; a write
// through a mapping into a page the first disc's read has read and one it has not; the
// printer jamming on a label it held long after that label's job ended (the jam's report comes
// well after the job's end).
// Each has a seed of its own, above those a run draws from, so that a break names it.
struct Moment {
    const char* name;
    std::uint64_t seed;
};
inline constexpr Moment kMoments[] = {
    {"print-only-stop-at-next-pick", 900001},       {"print-only-stop-while-label-held", 900002},
    {"source-change-between-discs", 900003},        {"one-disc-stop-as-tray-closes", 900004},
    {"robot-stall-past-wait-limit", 900005},        {"source-change-while-restarting", 900006},
    {"burn-and-print-stop-as-first-burns", 900007}, {"source-change-while-unit-empty", 900008},
    {"source-mapped-write-between-discs", 900009},  {"burn-and-print-stop-while-unit-empty", 900010},
    {"burn-and-print-stop-at-unit-error", 900011},  {"source-mapped-write-during-first-read", 900012},
    {"jam-long-after-the-labels-end", 900020}};
std::optional<Schedule> MomentSchedule(std::string_view name);

// The schedule as lines a reader can follow (and compare between two runs of one seed).
std::vector<std::string> DescribeSchedule(const Schedule& schedule);

}  // namespace brisquel::test::checker
