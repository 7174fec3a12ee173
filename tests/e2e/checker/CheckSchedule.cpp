#include "tests/e2e/checker/CheckSchedule.h"

#include <algorithm>
#include <cstdio>
#include <random>

namespace brisquel::test::checker {

namespace {

// The robot's actions a fault may wait for: the prints, picks, drops and swaps the jobs ask
// for with blanks in the left basket, and the end of a run.
constexpr int kActions[] = {1, 3, 6, 8, 9, 11, 13, 15, 20, 22, 24, 29, 35, 36, 40, 41};

class Draw {
public:
    explicit Draw(std::uint64_t seed) : engine_(seed) {}
    int Below(int n) { return static_cast<int>(std::uniform_int_distribution<int>(0, n - 1)(engine_)); }
    int Between(int low, int high) { return low + Below(high - low + 1); }
    bool OneIn(int n) { return Below(n) == 0; }
    double Seconds(double low, double high) {
        return std::uniform_real_distribution<double>(low, high)(engine_);
    }
    int Action() { return kActions[Below(static_cast<int>(std::size(kActions)))]; }

private:
    std::mt19937_64 engine_;
};

Event At(double seconds, Event::What what) {
    Event e;
    e.atSeconds = seconds;
    e.what = what;
    return e;
}

std::string FirstWord(const std::string& text, std::size_t word) {
    std::size_t at = 0;
    for (std::size_t i = 0; i < word; ++i) at = text.find(' ', at) + 1;
    return text.substr(at, text.find(' ', at) - at);
}

}  // namespace

const char* KindName(JobKind kind) {
    switch (kind) {
        case JobKind::BurnAndPrint:
            return "burn-and-print";
        case JobKind::BurnOnly:
            return "burn-only";
        case JobKind::PrintOnly:
            return "print-only";
        case JobKind::Audio:
            return "audio";
        case JobKind::Mixed:
            return "mixed";
        case JobKind::DvdVideo:
            return "dvd-video";
        case JobKind::IsoImage:
            return "iso";
    }
    return "?";
}

std::optional<JobKind> KindFromName(std::string_view name) {
    for (JobKind kind : kAllKinds)
        if (name == KindName(kind)) return kind;
    return std::nullopt;
}

bool Burns(JobKind kind) {
    return kind != JobKind::PrintOnly;
}

bool Prints(JobKind kind) {
    return kind != JobKind::BurnOnly;
}

bool NeedsCd(JobKind kind) {
    return kind == JobKind::Audio || kind == JobKind::Mixed;
}

const char* BeforeGoName(BeforeGo what) {
    switch (what) {
        case BeforeGo::Pages:
            return "nobody's raw writes of a page of another picture until answered busy";
        case BeforeGo::CommandFile:
            return "lp's command file of 1 MiB";
        case BeforeGo::UnknownJobs:
            return "lp's transactions for jobs no run names, on 64 connections, until the first label";
        case BeforeGo::SpoolerPage:
            return "nobody's page through the spooler (lp, no priority)";
    }
    return "?";
}

const char* ChangeName(SourceChange change) {
    switch (change) {
        case SourceChange::Changed:
            return "changed";
        case SourceChange::Cut:
            return "cut";
        case SourceChange::Removed:
            return "removed";
        case SourceChange::MappedWrite:
            return "map-written";
        case SourceChange::MappedTear:
            return "map-written at its first and last page";
    }
    return "?";
}

Schedule MakeSchedule(std::uint64_t seed, const ScheduleOptions& options) {
    Draw draw(seed);
    Schedule s;
    s.seed = seed;
    s.kind = options.kinds[static_cast<std::size_t>(draw.Below(static_cast<int>(options.kinds.size())))];
    const int units = draw.Between(1, std::max(1, options.maxUnits));
    const int stall = std::max(2, options.maxStallSeconds);
    for (int u = 0; u < units; ++u) {
        s.burners.push_back(draw.Between(1, 4));
        s.quantities.push_back(draw.Between(1, std::max(1, options.maxQuantity)));
        // Three spares: a disc may fail to a fault of its own, and a Stop or a kill may leave
        // one on the ramp.
        s.blanks.push_back(s.quantities.back() + 3);
        // Faults that wait for their disc: spoiled blanks of a burn, a jam of a print.
        for (int disc = 1; disc <= s.blanks.back(); ++disc) {
            if (!draw.OneIn(6)) continue;
            static const char* kMedia[] = {"unreadable", "full", "read-only"};
            if (Burns(s.kind) && (!Prints(s.kind) || draw.OneIn(2)))
                s.armed.push_back(
                    {u, std::string("fault ") + kMedia[draw.Below(3)] + " " + std::to_string(disc)});
            else
                s.armed.push_back({u, "fault jam " + std::to_string(disc)});
        }
        // Faults that wait for the robot's next action of a kind.
        for (int n = draw.Below(3); n > 0; --n) {
            const std::string action = std::to_string(draw.Action());
            switch (draw.Below(4)) {
                case 0:
                    s.armed.push_back({u, "fault unit-error " + action});
                    break;
                case 1:
                    s.armed.push_back({u, "fault error-after " + action});
                    break;
                case 2:
                    s.armed.push_back({u, "fault false-done " + action});
                    break;
                default:
                    s.armed.push_back({u, "fault hold " + action + " " + std::to_string(draw.Between(1, 8))});
            }
        }
        // Faults in time.
        for (int n = draw.Below(3); n > 0; --n) {
            Event e;
            e.atSeconds = draw.Seconds(1, 40);
            e.unit = u;
            switch (draw.Below(Prints(s.kind) ? 6 : 5)) {
                case 0:
                    e.request = "fault link-down " + std::to_string(draw.Between(1, stall));
                    break;
                case 1:
                    e.request = "fault stall " + std::to_string(draw.Between(1, stall));
                    break;
                case 2:
                    e.request = "fault stall-burner " + std::to_string(draw.Below(s.burners.back())) + " " +
                                std::to_string(draw.Between(1, stall));
                    break;
                case 3:
                    e.request = "fault drop-ack " + std::to_string(draw.Action());
                    break;
                case 4:
                    e.request = "fault link-down-at " + std::to_string(draw.Action()) + " " +
                                std::to_string(draw.Between(1, stall));
                    break;
                default:
                    e.request = "fault offline " + std::to_string(draw.Between(1, stall));
            }
            s.events.push_back(e);
        }
    }
    if (options.stops && draw.OneIn(3)) s.events.push_back(At(draw.Seconds(3, 45), Event::What::Stop));
    if (options.sourceChanges && Burns(s.kind) && draw.OneIn(2)) {
        Event e = At(draw.Seconds(1, 40), Event::What::ChangeSource);
        e.change = static_cast<SourceChange>(draw.Below(3));
        s.events.push_back(e);
    }
    if (options.kills && draw.OneIn(4))
        s.events.push_back(At(draw.Seconds(6, 45), Event::What::KillJobManager));
    // Drawn last, so that the schedule a seed drew before this fault existed is kept. Not with a
    // Stop or a kill: a run that ends early lets the printer go while the user still sends, and
    // what reaches the printer then is his right, not the run's fault.
    if (options.portRequests && Prints(s.kind) && !s.Has(Event::What::Stop) &&
        !s.Has(Event::What::KillJobManager) && draw.OneIn(3)) {
        Event e = At(draw.Seconds(1, 30), Event::What::PortRequests);
        e.unit = draw.Below(units);
        e.forSeconds = draw.Between(5, 40);
        e.beforeGo = static_cast<BeforeGo>(draw.Below(3));
        // Drawn after the rest, so that what a seed drew before it existed is kept.
        e.spoolerPageBeforeGo = draw.Below(2) == 1;
        s.events.push_back(e);
    }
    std::stable_sort(s.events.begin(), s.events.end(),
                     [](const Event& a, const Event& b) { return a.atSeconds < b.atSeconds; });
    // A job started again after a kill must be able to run: GO rightly refuses a source cut
    // short or removed, and only a job's start clears what the killed run left in the unit.
    // Before a kill a source is therefore changed, not cut or removed.
    const auto kill = std::find_if(s.events.begin(), s.events.end(),
                                   [](const Event& e) { return e.what == Event::What::KillJobManager; });
    for (auto e = s.events.begin(); e != kill; ++e)
        if (e->what == Event::What::ChangeSource) e->change = SourceChange::Changed;
    return s;
}

std::optional<Schedule> MomentSchedule(std::string_view name) {
    const auto* moment = std::find_if(std::begin(kMoments), std::end(kMoments),
                                      [&](const Moment& m) { return name == m.name; });
    if (moment == std::end(kMoments)) return std::nullopt;
    Schedule s;
    s.seed = moment->seed;
    s.moment = moment->name;
    s.burners = {1};
    s.quantities = {3};
    s.blanks = {6};
    const auto when = [&](Event::What what, const char* moment, const char* request = "", double after = 0) {
        Event e = At(after, what);
        e.when = moment;
        e.request = request;
        s.events.push_back(e);
    };
    // A Stop's move is held 6 s, the window the Stop comes in; the source change's is let go
    // once the change is made.
    if (name == "print-only-stop-at-next-pick") {
        s.kind = JobKind::PrintOnly;
        s.armed.push_back({0, "fault hold 40 6"});  // the first disc's print
        when(Event::What::Stop, "hold");
    } else if (name == "print-only-stop-while-label-held") {
        s.kind = JobKind::PrintOnly;
        // The first disc's pick, its label on the way (held by the printer by the pick's end).
        s.armed.push_back({0, "fault hold 3 6"});
        when(Event::What::Stop, "hold");
    } else if (name == "source-change-between-discs") {
        s.kind = JobKind::BurnOnly;
        s.armed.push_back({0, "fault hold 15 60"});  // the first burned disc to the output basket
        when(Event::What::ChangeSource, "hold");
        when(Event::What::UnitRequest, "hold", "release");
    } else if (name == "source-mapped-write-between-discs") {
        s.kind = JobKind::BurnOnly;
        s.armed.push_back({0, "fault hold 15 60"});  // the first burned disc to the output basket
        when(Event::What::ChangeSource, "hold");
        s.events.back().change = SourceChange::MappedWrite;
        when(Event::What::UnitRequest, "hold", "release");
    } else if (name == "source-mapped-write-during-first-read") {
        s.kind = JobKind::BurnOnly;
        when(Event::What::ChangeSource, kAtFirstRead);
        s.events.back().change = SourceChange::MappedTear;
    } else if (name == "one-disc-stop-as-tray-closes") {
        s.kind = JobKind::BurnOnly;
        // The burner's tray, closed behind the first disc, stalls: long enough for the Stop to
        // be confirmed meanwhile, short of the 5 s after which a run that ends gives up a wait
        // (then the close itself ends the run).
        // The Stop comes 1.5 s into the stall: after the position's first look for one, which
        // follows the move at once, while the tray's close hangs.
        s.armed.push_back({0, "fault burner-stall-after 15 4"});
        when(Event::What::Stop, "burner-stall-after", "", 1.5);
    } else if (name == "burn-and-print-stop-as-first-burns") {
        s.kind = JobKind::BurnAndPrint;
        // The burners stall as the first disc is put in, so that its burn stands, short of the
        // 5 s after which a stopping run gives up a wait; the Stop comes 1.5 s into the stall.
        // The burn then ends, and the next position's move, which would take a blank, hears
        // the Stop at the gate: the burned disc is taken out and printed by a move that takes
        // none.
        s.armed.push_back({0, "fault burner-stall-after 9 4"});
        when(Event::What::Stop, "burner-stall-after", "", 1.5);
    } else if (name == "source-change-while-restarting") {
        // Two units; the job manager killed as unit 1's first burned disc goes to the output
        // basket (held until the run started again lets it go), the source changed while it
        // is down: the discs burned before the kill hold the source as made, those after the
        // restart's GO the changed one.
        s.kind = JobKind::BurnOnly;
        s.burners = {1, 1};
        s.quantities = {2, 2};
        s.blanks = {5, 5};
        s.armed.push_back({0, "fault hold 15 60"});
        when(Event::What::KillJobManager, "hold");
        when(Event::What::ChangeSource, kAtRestart);
        Event release = At(0, Event::What::UnitRequest);
        release.request = "release";
        s.events.push_back(release);
    } else if (name == "source-change-while-unit-empty") {
        // One blank for two discs: disc 2's pick (the swap) finds the basket empty. While its
        // question stands, blanks are put in and then the source changed; only then Continue.
        s.kind = JobKind::BurnAndPrint;
        s.quantities = {2};
        s.blanks = {1};
        when(Event::What::UnitRequest, kAtQuestion, "load left 2");
        when(Event::What::ChangeSource, kAtQuestion);
        when(Event::What::Answer, kAtQuestion);
    } else if (name == "burn-and-print-stop-while-unit-empty") {
        // One blank for three discs: disc 2's pick (the swap) finds the basket empty. While its
        // question stands Stop is confirmed, then blanks are put in and Continue answered: no
        // blank is taken, and disc 1 is printed and delivered.
        s.kind = JobKind::BurnAndPrint;
        s.blanks = {1};
        when(Event::What::Stop, kAtQuestion);
        when(Event::What::UnitRequest, kAtQuestion, "load left 3");
        when(Event::What::Answer, kAtQuestion);
    } else if (name == "burn-and-print-stop-at-unit-error") {
        // Disc 2's swap ends in a unit error; Stop is confirmed while its question stands, then
        // Continue answered: the same.
        s.kind = JobKind::BurnAndPrint;
        s.armed.push_back({0, "fault unit-error 36"});
        when(Event::What::Stop, kAtQuestion);
        when(Event::What::Answer, kAtQuestion);
    } else if (name == "jam-long-after-the-labels-end") {
        // The move that takes the first burned disc to the printer tray (the swap from the
        // left basket, 36) is held 35 s. Its label goes to the printer as the move starts and
        // waits there for the disc, its job's data long ended: far past the passes after which
        // a printer answering that it still holds the print was once taken as idle. Let go, the
        // disc is printed and the printer jams on it (the first disc taken is the last loaded,
        // 5): the jam's report comes long after the job's end, and the disc must fail.
        s.kind = JobKind::BurnAndPrint;
        s.quantities = {2};
        s.blanks = {5};
        s.armed.push_back({0, "fault jam 5"});
        s.armed.push_back({0, "fault hold 36 60"});
        when(Event::What::UnitRequest, "hold", "release", 35);
    } else {
        s.kind = JobKind::BurnOnly;
        s.quantities = {1};
        s.blanks = {4};
        s.armed.push_back({0, "fault hold 6 8"});  // the first pick, past a limit of 3 s twice
    }
    return s;
}

std::vector<std::string> Schedule::FaultKinds() const {
    std::vector<std::string> kinds;
    auto add = [&](const std::string& kind) {
        if (std::find(kinds.begin(), kinds.end(), kind) == kinds.end()) kinds.push_back(kind);
    };
    for (const ArmedFault& f : armed) add(FirstWord(f.request, 1));
    for (const Event& e : events) {
        switch (e.what) {
            case Event::What::UnitRequest:
                add(FirstWord(e.request, 1));
                break;
            case Event::What::Stop:
                add("stop");
                break;
            case Event::What::ChangeSource:
                add(std::string("source-") + ChangeName(e.change));
                break;
            case Event::What::KillJobManager:
                add("kill");
                break;
            case Event::What::PortRequests:
                add("port-requests");
                break;
            case Event::What::Answer:
                add("late-answer");
                break;
        }
    }
    return kinds;
}

bool Schedule::Has(Event::What what) const {
    return std::any_of(events.begin(), events.end(), [&](const Event& e) { return e.what == what; });
}

std::vector<std::string> DescribeSchedule(const Schedule& s) {
    std::vector<std::string> lines;
    std::string units;
    for (std::size_t u = 0; u < s.burners.size(); ++u)
        units += (u ? ", " : "") + std::to_string(u + 1) + ": " + std::to_string(s.burners[u]) +
                 " burners, " + std::to_string(s.quantities[u]) + " discs of " + std::to_string(s.blanks[u]) +
                 " blanks";
    lines.push_back("seed " + std::to_string(s.seed) + (s.moment.empty() ? "" : " (" + s.moment + ")") +
                    ": " + KindName(s.kind) + " on " + std::to_string(s.burners.size()) + " units (" + units +
                    ")");
    for (const ArmedFault& f : s.armed)
        lines.push_back("  before GO, unit " + std::to_string(f.unit + 1) + ": " + f.request);
    for (const Event& e : s.events) {
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "  at %.1f s: ", e.atSeconds);
        char after[32];
        std::snprintf(after, sizeof after, " + %.1f s", e.atSeconds);
        const std::string at = e.when.empty()         ? seconds
                               : e.when == kAtRestart ? "  as the job manager starts again: "
                                                      : "  at unit " + std::to_string(e.unit + 1) + "'s " +
                                                            e.when + (e.atSeconds > 0 ? after : "") + ": ";
        switch (e.what) {
            case Event::What::UnitRequest:
                lines.push_back(at + ("unit " + std::to_string(e.unit + 1) + ": " + e.request));
                break;
            case Event::What::Stop:
                lines.push_back(at + std::string("Stop"));
                break;
            case Event::What::ChangeSource:
                lines.push_back(at + std::string("a source is ") + ChangeName(e.change));
                break;
            case Event::What::KillJobManager:
                lines.push_back(at + std::string("the job manager is killed and started again"));
                break;
            case Event::What::PortRequests:
                lines.push_back("  before GO, unit " + std::to_string(e.unit + 1) + ": " +
                                BeforeGoName(e.beforeGo));
                if (e.spoolerPageBeforeGo)
                    lines.push_back("  before GO, unit " + std::to_string(e.unit + 1) + ": " +
                                    BeforeGoName(BeforeGo::SpoolerPage));
                lines.push_back(at + "unit " + std::to_string(e.unit + 1) +
                                ": another user's port requests while the run holds the printer, for " +
                                std::to_string(e.forSeconds) + " s at most");
                break;
            case Event::What::Answer:
                lines.push_back(at + std::string("the user answers the question Continue"));
                break;
        }
    }
    return lines;
}

}  // namespace brisquel::test::checker
