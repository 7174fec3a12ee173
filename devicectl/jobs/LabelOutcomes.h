#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/Clock.h"
#include "devicectl/printer/LabelFeed.h"
#include "platform/spooler/Spooler.h"

namespace rondelinectrl {

// What became of the labels a run printed, disc by disc, as the spooler ends their jobs. A
// print action ends the same whether or not the printer printed: a printer that jams leaves
// the disc unprinted and its monitor deletes the label's job. So a disc counts printed only
// on its own label's confirmed end: the label's own spooler job (the one named to the
// printer's daemon) completed, with its page done as its filter reported it, and, while the
// run holds the printer, the daemon's word that a document of that job went to the printer
// alone, with nothing else between its start and its end, and, from a daemon that tells it,
// that the document ended whole. A label cancelled, aborted or stopped at the spooler (because
// the daemon could not serve its filter's requests, when it says so),
// completed with no page done (its filter was killed on the way), cut short or not alone on
// its way to the printer, or never sent there fails its disc, with what was seen in the
// reason; so does one the daemon gave no word on while the run held the printer. A job the
// spooler no longer knows (a finished job may be forgotten at once) counts printed on the
// daemon's word, and without a hold on the printer on the spooler's alone.
//
// Used on the job's thread only.
// Whose label a spooler job is, as the library knows it by the jobs it handed off.
enum class LabelOwner { None, ThisRun, EarlierRun };

// The start of every event-log line of a disc whose label failed ("Disc 3 failed: its label
// (print job 12) "); what was seen follows.
std::string LabelFailedLine(std::int32_t disc, int jobId);
// Why the daemon's word on a label's document fails its disc, said after LabelFailedLine:
// cut short on its way, or not alone on the printer (something else reached it since it was
// last empty: a print it held ahead of the label, or one in the label's course). Empty when the
// word fails nothing.
std::string SpoiledLabelWords(const brisquel::devicectl::LabelFeed& feed);
// Why the printer's word on a label's print, from a daemon that tells it, fails its disc,
// said after LabelFailedLine: it reported the print would not be made (a jam, a cancel), or
// gave no word on it. Empty when the word is that it printed, or not told (yet).
std::string UnprintedLabelWords(const brisquel::devicectl::LabelFeed& feed);
// Why a label that the spooler ended unprinted (stopped, cancelled or aborted) failed its disc
// when the daemon says its filter's requests went unserved, said after LabelFailedLine. Empty
// when the daemon does not say so (or gave no word): the spooler's end is the reason then.
std::string UnservedLabelWords(const std::optional<brisquel::devicectl::LabelFeed>& feed);

class LabelOutcomes {
public:
    using Log = std::function<void(std::string_view)>;
    // How long the end of a run waits for the spooler to end the jobs of its last labels.
    static constexpr std::chrono::seconds kEndWait{60};

    struct Hooks {
        // The spooler job id of the last label handed off (below 1: none).
        std::function<int()> lastLabelJob;
        // A job's status word (devicectl/printer/JobStatusWord.h).
        std::function<std::int32_t(int jobId)> jobStatus;
        // Cancels a job at the spooler (unset: nothing is cancelled).
        std::function<bool(int jobId)> cancelJob;
        // The unit queue's jobs that have not ended, oldest first (unset: none).
        std::function<std::vector<brisquel::spooler::JobInfo>()> openJobs;
        // What the spooler says of one job, its owner included (nullopt, or unset: not told).
        std::function<std::optional<brisquel::spooler::JobInfo>(int jobId)> jobDetails;
        // Whether a spooler job is a label this library handed off, in this run or an earlier
        // one (unset: none is).
        std::function<LabelOwner(int jobId)> labelOwner;
        // While the run holds its printer: what its daemon says of the document of a spooler
        // job: whether it went to the printer, and how it ended there when the daemon tells
        // that (nullopt, or unset: it cannot be told; the spooler alone is asked).
        std::function<std::optional<brisquel::devicectl::LabelFeed>(int jobId)> feed;
        // Whether the run holds its printer, so that a feed of nullopt is the daemon's silence
        // rather than no daemon to ask (unset: it holds none).
        std::function<bool()> holdsPrinter;
        // The pages the spooler says a label job's filter reported done (nullopt, or unset:
        // not told, as for a label that goes through no filter).
        std::function<std::optional<int>(int jobId)> pagesDone;
        // While the run holds its printer: the highest spooler job id as the run began, just
        // before it took the printer (unset, or nullopt: it holds none, or the spooler did not
        // say). A print with a higher id reached the spooler during the run and waits there
        // until the run has ended.
        std::function<std::optional<int>()> highestJobBeforeHold;
        // While the run holds its printer: what its daemon says the printer may hold, as the
        // kHolds* bits of driver/plugins/common/PortClaimMessage.h: its word as the run took the
        // printer (holdsAsTaken), and its word now (holdsNow, a question to the daemon). nullopt,
        // or unset: it cannot be told.
        std::function<std::optional<std::uint32_t>()> holdsAsTaken;
        std::function<std::optional<std::uint32_t>()> holdsNow;
        // While the run holds its printer: the job is not to reach the printer any more;
        // gives whether a document of it went there already (nullopt: cannot be told).
        std::function<std::optional<bool>(int jobId)> withdraw;
    };
    struct Failure {
        std::int32_t disc = 0;
        int jobId = 0;
        std::string reason;  // an event-log line
    };

    explicit LabelOutcomes(Hooks hooks) : hooks_(std::move(hooks)) {}

    const Hooks& LabelJobs() const { return hooks_; }

    // Disc `disc` (counted from 1) is being printed with the label handed off last.
    void Printing(std::int32_t disc);
    // The discs whose labels have ended since the last call and did not print. With a clock,
    // first waits (100 ms ticks) until every label has ended or `limit` has passed; a label
    // whose job the spooler still has then did not print either (its job is cancelled), and
    // one that cannot be checked (no spooler) gets a line in `undecided`.
    std::vector<Failure> Collect(brisquel::Clock* clock = nullptr, std::chrono::milliseconds limit = {},
                                 std::vector<std::string>* undecided = nullptr);

    // The count of discs failed since the last call, each with its event-log line on `log`:
    // during a run without waiting, at its end waiting up to kEndWait for the last labels (one
    // still open at the spooler then fails its disc too; one that cannot be checked gets a
    // line of its own and is not counted).
    std::uint32_t CountFailed(const Log& log);
    std::uint32_t CountFailedAtEnd(brisquel::Clock& clock, const Log& log);

    // After a run that ended early: the label handed off last, for a disc that was not
    // printed, must reach neither the spooler's printer nor the printer through its daemon,
    // where it would wait for the next disc. It is cancelled at the spooler (unless
    // `cancelledAlready` says the run did so) and withdrawn from the daemon. Only the spooler
    // and the daemon are told: the robot may still be moving, and the reset that follows
    // drops a print the printer holds.
    void DropLabelOnItsWay(const std::function<bool(int jobId)>& cancelledAlready = {}) const;

private:
    static std::uint32_t Report(const std::vector<Failure>& failures, const Log& log);

    struct Pending {
        std::int32_t disc;
        int jobId;
        // What a label the spooler has ended still waits for ("the printer's daemon ..."),
        // for the reason should it never come.
        std::string awaited{};
    };
    enum class Outcome { Waiting, Printed, Failed };
    Outcome Judge(Pending& label, std::string* reason) const;
    void GiveUp(std::vector<Failure>& failures, std::vector<std::string>* undecided);

    Hooks hooks_;
    std::vector<Pending> pending_;
};

}  // namespace rondelinectrl
