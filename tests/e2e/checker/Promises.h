#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/e2e/checker/CheckSchedule.h"
#include "tests/e2e/checker/GoMoments.h"

namespace brisquel::test::checker {

class JobSource;

// The job's promises, each with the name that switches it on.
enum class Promise {
    Basket,  // "basket": every disc in the output basket is a good one (burned, printed)
    Bytes,   // "bytes": every burned disc there holds its source's bytes as they were at its
             // unit's GO (the GO of the job manager's run that burned it)
    Label,   // "label": every disc there carries its own job's label, and only a printing job prints
    Once,    // "once": every disc loaded is somewhere once, in a basket or on the ramp
    Stop,    // "stop": nothing is burned or printed after a confirmed Stop
    Blanks,  // "blanks": no blank is taken after a confirmed Stop, nor for a disc whose sources
             // were changed before its load (after the run's first disc; after a write through
             // a shared mapping, after the disc whose read found it); a disc burned before a
             // Stop is printed, not thrown away
    Waits,   // "waits": every wait past its limit was put to the user, with what it waits for
    Clear,   // "clear": the arm, the trays and the units' error lists are empty at the end
    Counts,  // "counts": the row's counts agree with the baskets
};
inline constexpr Promise kAllPromises[] = {Promise::Basket, Promise::Bytes, Promise::Label,
                                           Promise::Once,   Promise::Stop,  Promise::Blanks,
                                           Promise::Waits,  Promise::Clear, Promise::Counts};
const char* PromiseName(Promise promise);

// Which promises a broken one fails the run for: "all", or names joined by commas
// ("once,clear"); a promise that is off is still checked and its breaks reported, marked off.
class PromiseSwitches {
public:
    PromiseSwitches() { on_.assign(std::size(kAllPromises), true); }
    // False for a name that is no promise.
    bool Parse(std::string_view list, std::string* error);
    bool On(Promise promise) const { return on_[static_cast<std::size_t>(promise)]; }
    std::string Describe() const;

private:
    std::vector<bool> on_;
};

// What a run left to be checked, unit by unit.
struct UnitRecord {
    std::vector<int> loaded;  // every disc id the unit was given
    std::string atStop;       // the unit's state when its Stop was confirmed
    std::string atChange;     // its state just after a source was changed
    std::string atEnd;        // its state at the end
    int quantity = 0;         // discs the job of its last run asked for
    std::string rowStatus;    // the Status cell its last run's row ended with
    // When its GO took the sources, for each run of the job manager (the first; after a kill,
    // the run started again).
    std::vector<GoWindow> goes;
    // After a kill: each disc that held a burn then, and a fingerprint of its medium. A disc
    // whose medium is still the same at the end was burned by the killed run, any other by the
    // run started again.
    std::map<int, std::size_t> burnedAtKill;
    // How many of another user's port requests were served after the unit's run let its
    // printer go (PortFlood.h): each may have left the printer an error that is not the run's.
    int othersServed = 0;
};
struct RunRecord {
    Schedule schedule;
    std::vector<UnitRecord> units;
    std::vector<std::string> driveLines;  // every run of the job manager's report
    std::vector<std::string> eventLog;
    bool killed = false;        // the job manager was killed and started again
    double changedAt = -1;      // seconds from GO when a source was changed; -1: none
    std::int64_t firstGo = 0;   // BootMicros() as the first GO was reported
    bool lastRunEnded = false;  // the last run's report has its result line
    // The pictures the virtual printer draws of prints other users sent: no disc of the run
    // may carry one.
    std::vector<std::filesystem::path> foreignPictures;
};

// One broken promise: the seed, the unit and disc (0 when it is the unit's or the run's), and
// what was found.
struct Broken {
    Promise promise;
    int unit = 0;
    int disc = 0;
    std::string what;
};
std::string DescribeBroken(std::uint64_t seed, const Broken& broken, bool on);

// Tallies of one run's discs.
struct DiscTally {
    int discs = 0, good = 0, failed = 0, lost = 0;
};

// A fingerprint of a medium's bytes (0 when it cannot be read).
std::size_t MediumFingerprint(const std::filesystem::path& medium);

std::vector<Broken> CheckPromises(const RunRecord& record, const JobSource& source, DiscTally* tally);

}  // namespace brisquel::test::checker
