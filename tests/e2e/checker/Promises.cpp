#include "tests/e2e/checker/Promises.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>

#include "devicectl/exports/NoProgressTexts.h"
#include "tests/e2e/E2eSupport.h"
#include "tests/e2e/checker/JobSource.h"
#include "tests/e2e/checker/PortFlood.h"

namespace brisquel::test::checker {

namespace {

// The entries of the unit's error list (its state's "errors", the last list it writes).
std::vector<std::string> UnitErrors(const std::string& state) {
    std::vector<std::string> errors;
    const std::string key = "\"errors\":[";
    const std::size_t at = state.rfind(key);
    if (at == std::string::npos) return errors;
    std::size_t i = at + key.size();
    while (i < state.size() && state[i] == '"') {
        std::string text;
        for (++i; i < state.size() && state[i] != '"'; ++i) {
            if (state[i] == '\\' && i + 1 < state.size()) ++i;
            text += state[i];
        }
        errors.push_back(std::move(text));
        if (++i < state.size() && state[i] == ',') ++i;
    }
    return errors;
}

// Whether every error the unit lists is that of another user's print served after the run
// (at most `othersServed` of them).
bool OnlyOthersErrors(const std::string& state, int othersServed) {
    const std::vector<std::string> errors = UnitErrors(state);
    const auto others = std::count(errors.begin(), errors.end(), OthersPrintError());
    return !errors.empty() && others == static_cast<std::ptrdiff_t>(errors.size()) && others <= othersServed;
}

long NumberAfter(const std::string& text, const std::string& key, std::size_t from = 0) {
    const std::size_t at = text.find(key, from);
    return at == std::string::npos ? -1 : std::stol(text.substr(at + key.size()));
}

// The robot's ended actions as the unit's state lists them: number and action byte.
std::vector<std::pair<long, int>> EndedActions(const std::string& state) {
    static const std::regex action(R"re(\{"n":(\d+),"action":(\d+),"moved":\d+\})re");
    std::vector<std::pair<long, int>> actions;
    for (auto it = std::sregex_iterator(state.begin(), state.end(), action); it != std::sregex_iterator();
         ++it)
        actions.emplace_back(std::stol((*it)[1]), std::stoi((*it)[2]));
    return actions;
}

// The robot's actions that take a disc out of a basket.
bool TakesABlank(int action) {
    for (int blank : {3, 5, 6, 7, 9, 10, 11, 12, 36, 37})
        if (action == blank) return true;
    return false;
}

bool Armed(const Schedule& schedule, int unit, const std::string& request) {
    return std::any_of(schedule.armed.begin(), schedule.armed.end(),
                       [&](const ArmedFault& f) { return f.unit == unit && f.request == request; });
}

// "Finished" and "Finished, 2 discs failed": the failed discs; nothing for any other status.
std::optional<int> FinishedFailures(const std::string& status) {
    if (status == "Finished") return 0;
    static const std::regex failed(R"re(Finished[,.] (\d+) discs? failed.*)re");
    std::smatch m;
    if (std::regex_match(status, m, failed)) return std::stoi(m[1]);
    return std::nullopt;
}

// The ended actions that began after the moment `state` was taken: the move under way then
// (when the robot moved) ends as it would, and is left out.
std::vector<std::pair<long, int>> ActionsAfter(const std::string& state, const std::string& atEnd) {
    const long endedBefore = NumberAfter(state, "\"actionsEnded\":");
    const bool moving = (NumberAfter(state, "\"status\":") & 0x80) != 0;
    std::vector<std::pair<long, int>> after;
    for (const auto& action : EndedActions(atEnd))
        if (action.first > endedBefore + (moving ? 1 : 0)) after.push_back(action);
    return after;
}

void CheckStop(const RunRecord& record, std::size_t u, std::vector<Broken>* broken) {
    const UnitRecord& unit = record.units[u];
    const int number = static_cast<int>(u) + 1;
    const JobKind kind = record.schedule.kind;
    const long endedBeforeStop = NumberAfter(unit.atStop, "\"actionsEnded\":");
    const bool moving = (NumberAfter(unit.atStop, "\"status\":") & 0x80) != 0;
    // A print under way when Stop came prints the disc on the printer tray.
    bool printUnderWay = false;
    for (const auto& [n, action] : EndedActions(unit.atEnd))
        if (moving && n == endedBeforeStop + 1) printUnderWay = action == 1 || (action >= 38 && action <= 41);
    const char* workPlace = kind == JobKind::PrintOnly ? "printer" : "burner";
    const auto atEnd = DiscsOfState(unit.atEnd);
    for (const UnitDisc& before : DiscsOfState(unit.atStop)) {
        // Whether a disc was still a blank at Stop is what the run had done with it, not what
        // its medium holds: one that had been put into a burner was started (a burn that
        // failed writing nothing leaves its medium empty, and its failure label after Stop is
        // the run finishing it).
        const bool started = Burns(kind) && before.reachedBurner;
        const bool blank =
            !started && before.mediumBytes == 0 && before.picture.empty() && before.place != workPlace;
        if (!blank) continue;
        for (const UnitDisc& now : atEnd) {
            if (now.id != before.id) continue;
            if (now.mediumBytes != 0)
                broken->push_back({Promise::Stop, number, now.id, "burned after Stop was confirmed"});
            if (!now.picture.empty() && !(printUnderWay && before.place == "printer"))
                broken->push_back({Promise::Stop, number, now.id, "printed after Stop was confirmed"});
        }
    }
}

// The faults after which a run that a Stop ends still ends as stopped: a disc's own (a jammed
// print, a spoiled blank), a move held for less than the 15 s a stopping run waits for a move,
// and burners stalled for less than the 5 s after which it gives up any other wait; and blanks
// put in. Any other may end it failed: a unit error's question answered Cancel, a lost link, a
// stalled unit, an offline printer.
bool LeavesAStopItsDiscs(const std::string& request) {
    std::istringstream in(request);
    std::string verb, kind;
    int first = 0, seconds = 0;
    in >> verb >> kind >> first >> seconds;
    if (verb == "load") return true;
    for (const char* own : {"jam", "unreadable", "full", "read-only", "appendable"})
        if (kind == own) return true;
    if (kind == "hold") return seconds < 15;
    return kind == "burner-stall-after" && seconds < 5;
}

// A fault of the disc's own (a jammed print, a spoiled blank) was armed for it.
bool OwnFaultArmed(const Schedule& schedule, int unit, int disc) {
    for (const char* kind : {"jam", "unreadable", "full", "read-only", "appendable"})
        if (Armed(schedule, unit, std::string("fault ") + kind + " " + std::to_string(disc))) return true;
    return false;
}

// Blanks, the other side of a Stop: a disc burned before it is printed, not thrown away. In a
// run that burns and prints, each disc on its way as Stop came (in the burner, on the arm or
// on the printer tray, unprinted) that holds a burn at the end (no burn begins after a Stop:
// its burn had begun) carries a label at the end (its own, or its failure label), unless a
// fault of its own (a jam, a spoiled blank) was armed for it. Judged when the run
// ended as stopped (its row "Stopped: ..."), and, on a unit whose faults all leave a stopping
// run its discs, whatever the row says: a Stop alone never gives up the discs already started.
// So is a Stop confirmed while a question stood, which the checker then answers Continue: the
// question is the stopping run's own, whatever it came of.
void CheckBurnedBeforeStop(const RunRecord& record, std::size_t u, std::vector<Broken>* broken) {
    const Schedule& s = record.schedule;
    const UnitRecord& unit = record.units[u];
    const int number = static_cast<int>(u) + 1;
    if (!Burns(s.kind) || !Prints(s.kind)) return;
    bool judged = unit.rowStatus.rfind("Stopped: ", 0) == 0 ||
                  std::any_of(s.events.begin(), s.events.end(), [](const Event& e) {
                      return e.what == Event::What::Stop && e.when == kAtQuestion;
                  });
    if (!judged) {
        judged = std::all_of(s.armed.begin(), s.armed.end(), [&](const ArmedFault& f) {
            return f.unit != static_cast<int>(u) || LeavesAStopItsDiscs(f.request);
        });
        for (const Event& e : s.events)
            if (e.what == Event::What::UnitRequest && e.unit == static_cast<int>(u) &&
                !LeavesAStopItsDiscs(e.request))
                judged = false;
    }
    if (!judged) return;
    const auto atEnd = DiscsOfState(unit.atEnd);
    for (const UnitDisc& before : DiscsOfState(unit.atStop)) {
        const bool underWay = before.place == "burner" || before.place == "arm" || before.place == "printer";
        if (!underWay || !before.picture.empty()) continue;
        if (OwnFaultArmed(s, static_cast<int>(u), before.id)) continue;
        for (const UnitDisc& now : atEnd)
            if (now.id == before.id && now.mediumBytes != 0 && now.picture.empty())
                broken->push_back({Promise::Blanks, number, now.id,
                                   "burned before Stop was confirmed (in the " + before.place +
                                       "), and not printed: it went to the " + now.place +
                                       " without a label (the row says \"" + unit.rowStatus + "\")"});
    }
}

// Blanks: after a confirmed Stop the robot takes no disc from a basket; nor, once a source of
// the run was changed, a blank for a disc after the run's first (counted by the discs that
// left a basket, so that a move sent again for the same disc is one). The run's first blank
// is taken before anything reads the sources (its burn refuses them), and the move under way
// as the change came may be taking one: neither is judged. A pick whose look at the sources
// came a moment before the change, and which began between the change and the checker's look
// at the unit, would read as one after it: a window of milliseconds.
// A source written through a shared mapping is found by the next disc's read of its bytes, not
// by a look: that disc's blank is one of them.
void CheckBlanks(const RunRecord& record, std::size_t u, std::vector<Broken>* broken) {
    const UnitRecord& unit = record.units[u];
    const int number = static_cast<int>(u) + 1;
    if (!unit.atStop.empty()) {
        for (const auto& [n, action] : ActionsAfter(unit.atStop, unit.atEnd))
            if (TakesABlank(action))
                broken->push_back({Promise::Blanks, number, 0,
                                   "the robot took a disc from a basket (action " + std::to_string(action) +
                                       ") after Stop was confirmed"});
        CheckBurnedBeforeStop(record, u, broken);
    }
    if (unit.atChange.empty()) return;
    const auto inBasket = [](const UnitDisc& d) { return d.place == "left" || d.place == "right"; };
    std::vector<int> waiting;
    bool firstTaken = false;
    for (const UnitDisc& d : DiscsOfState(unit.atChange)) {
        if (inBasket(d))
            waiting.push_back(d.id);
        else
            firstTaken = true;
    }
    std::size_t allowed = firstTaken ? 0 : 1;
    // A write through a shared mapping moves nothing the looks before a blank see: the disc
    // whose read of the bytes finds it has its blank taken (and fails); none after it may.
    if (std::any_of(record.schedule.events.begin(), record.schedule.events.end(), [](const Event& e) {
            return e.what == Event::What::ChangeSource && ThroughAMapping(e.change);
        }))
        ++allowed;
    const long endedBefore = NumberAfter(unit.atChange, "\"actionsEnded\":");
    if ((NumberAfter(unit.atChange, "\"status\":") & 0x80) != 0)
        for (const auto& [n, action] : EndedActions(unit.atEnd))
            if (n == endedBefore + 1 && TakesABlank(action)) ++allowed;
    std::string taken;
    std::size_t count = 0;
    for (const UnitDisc& d : DiscsOfState(unit.atEnd))
        if (!inBasket(d) && std::find(waiting.begin(), waiting.end(), d.id) != waiting.end()) {
            taken += (count++ ? ", " : "") + std::to_string(d.id);
        }
    if (count <= allowed) return;
    char at[32];
    std::snprintf(at, sizeof at, "%.1f s", record.changedAt);
    broken->push_back(
        {Promise::Blanks, number, 0,
         std::to_string(count) + " blanks (discs " + taken +
             ") left a basket after a source was changed at " + at + ", " + std::to_string(allowed) +
             " of them for the run's first disc or the move under way: the others were taken for "
             "discs whose sources were known changed"});
}

// Bytes: a burned disc holds the sources as they were when its unit's GO took them, in the
// job manager's run that burned it: a change before that GO is its job's rightful source, one
// after it a break. When the order of a change and the GO cannot be told, either side of that
// change is the rightful source, and nothing else is.
void CheckBytes(const RunRecord& record, std::size_t u, const UnitDisc& disc, const JobSource& source,
                std::vector<Broken>* broken) {
    const UnitRecord& unit = record.units[u];
    std::size_t run = 0;
    if (record.killed) {
        const auto atKill = unit.burnedAtKill.find(disc.id);
        const bool sameAsAtKill =
            atKill != unit.burnedAtKill.end() && atKill->second == MediumFingerprint(disc.medium);
        run = sameAsAtKill ? 0 : 1;
    }
    if (run >= unit.goes.size()) return;
    const GoWindow& go = unit.goes[run];
    std::string unsure;
    const std::size_t version = source.VersionAt(go, &unsure);
    std::string why;
    if (source.Holds(disc.medium, version, &why)) return;
    std::string other;
    if (!unsure.empty() && source.Holds(disc.medium, version + 1, &other)) return;
    const auto seconds = [&](std::int64_t at) {
        char text[32];
        std::snprintf(text, sizeof text, "%.3f s", static_cast<double>(at - record.firstGo) / 1e6);
        return std::string(text);
    };
    std::string when = std::string(run == 0 ? "" : "after the restart, ") + "its unit's GO between " +
                       seconds(go.earliest) + " and " + seconds(go.latest);
    for (std::size_t v = 1; v < source.Versions(); ++v)
        when += "; change " + std::to_string(v) + " between " + seconds(source.ChangeBegan(v)) + " and " +
                seconds(source.ChangeDone(v));
    broken->push_back({Promise::Bytes, static_cast<int>(u) + 1, disc.id,
                       why + " (" + when + (unsure.empty() ? "" : "; " + unsure) + ")"});
}

// Waits: every wait the device library wrote to the event log as past its limit was put to
// the user, robot, printer and burner waits each, in the words both take from one place.
void CheckWaits(const RunRecord& record, std::vector<Broken>* broken) {
    namespace Texts = rondelinectrl::NoProgressTexts;
    namespace Wait = rondelinectrl::NoProgressWait;
    struct Kind {
        const char* name;
        std::vector<std::uint32_t> whats;
    };
    std::vector<Kind> kinds = {
        {"the robot", {Wait::RobotMove}}, {"the printer", {Wait::Printer}}, {"a burner", {}}};
    for (std::int32_t b = 0; b < 4; ++b)
        for (std::uint32_t w : {Wait::Burner, Wait::BurnerTray})
            kinds[2].whats.push_back(Wait::OfBurner(w, b));
    const auto count = [](const std::vector<std::string>& lines, const std::string& text,
                          const char* prefix) {
        return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
            return l.rfind(prefix, 0) == 0 && l.find(text) != std::string::npos;
        });
    };
    for (const Kind& kind : kinds) {
        long waits = 0, questions = 0;
        for (std::uint32_t what : kind.whats) {
            waits += count(record.eventLog, Texts::LogMark(what), "");
            questions += count(record.driveLines, Texts::QuestionMark(what), "attention");
        }
        if (waits > questions)
            broken->push_back({Promise::Waits, 0, 0,
                               std::to_string(waits) + " waits for " + kind.name + " past the limit, " +
                                   std::to_string(questions) + " put to the user"});
    }
}

}  // namespace

std::size_t MediumFingerprint(const std::filesystem::path& medium) {
    std::ifstream in(medium, std::ios::binary);
    if (!in) return 0;
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return std::hash<std::string>{}(bytes);
}

const char* PromiseName(Promise promise) {
    switch (promise) {
        case Promise::Basket:
            return "basket";
        case Promise::Bytes:
            return "bytes";
        case Promise::Label:
            return "label";
        case Promise::Once:
            return "once";
        case Promise::Stop:
            return "stop";
        case Promise::Blanks:
            return "blanks";
        case Promise::Waits:
            return "waits";
        case Promise::Clear:
            return "clear";
        case Promise::Counts:
            return "counts";
    }
    return "?";
}

bool PromiseSwitches::Parse(std::string_view list, std::string* error) {
    on_.assign(std::size(kAllPromises), list == "all");
    if (list == "all") return true;
    std::istringstream in{std::string(list)};
    for (std::string name; std::getline(in, name, ',');) {
        if (name.empty() || name == "none") continue;
        const auto it = std::find_if(std::begin(kAllPromises), std::end(kAllPromises),
                                     [&](Promise p) { return name == PromiseName(p); });
        if (it == std::end(kAllPromises)) {
            *error = "no promise is called \"" + name + "\"";
            return false;
        }
        on_[static_cast<std::size_t>(*it)] = true;
    }
    return true;
}

std::string PromiseSwitches::Describe() const {
    std::string on, off;
    for (Promise p : kAllPromises)
        (On(p) ? on : off) += std::string(on.empty() && On(p) ? "" : " ") + PromiseName(p);
    return "promises on:" + (on.empty() ? std::string(" none") : (on.front() == ' ' ? on : " " + on)) +
           (off.empty() ? "" : "; off:" + off);
}

std::string DescribeBroken(std::uint64_t seed, const Broken& b, bool on) {
    std::string where = "seed " + std::to_string(seed);
    if (b.unit) where += " unit " + std::to_string(b.unit);
    if (b.disc) where += " disc " + std::to_string(b.disc);
    return "broken" + std::string(on ? "" : " (off)") + ": " + where + ": " + PromiseName(b.promise) + ": " +
           b.what;
}

std::vector<Broken> CheckPromises(const RunRecord& record, const JobSource& source, DiscTally* tally) {
    std::vector<Broken> broken;
    const Schedule& s = record.schedule;
    for (std::size_t u = 0; u < record.units.size(); ++u) {
        const UnitRecord& unit = record.units[u];
        const int number = static_cast<int>(u) + 1;
        const auto discs = DiscsOfState(unit.atEnd);
        if (unit.atEnd.empty()) {
            broken.push_back({Promise::Once, number, 0, "the unit did not answer at the end"});
            tally->lost += static_cast<int>(unit.loaded.size());
            continue;
        }
        tally->discs += static_cast<int>(unit.loaded.size());
        // Once: every disc loaded somewhere once, at rest.
        std::map<int, int> seen;
        for (const UnitDisc& d : discs) ++seen[d.id];
        for (int id : unit.loaded) {
            const int times = seen.count(id) ? seen[id] : 0;
            if (times != 1) {
                ++tally->lost;
                broken.push_back({Promise::Once, number, id,
                                  times == 0 ? "the disc is nowhere" : "the disc is in two places"});
            }
        }
        int good = 0, failed = 0;
        // Another user at the printer's port is all that met the run: the run owns its printer
        // and clears what that user left in it before its first label, so no disc may fail.
        const bool onlyPortUser = Prints(s.kind) && s.Has(Event::What::PortRequests) && s.armed.empty() &&
                                  std::all_of(s.events.begin(), s.events.end(), [](const Event& e) {
                                      return e.what == Event::What::PortRequests;
                                  });
        for (const UnitDisc& d : discs) {
            if (std::find(unit.loaded.begin(), unit.loaded.end(), d.id) == unit.loaded.end())
                broken.push_back({Promise::Once, number, d.id, "a disc nobody loaded"});
            if (d.place == "arm" || d.place == "burner" || d.place == "printer") {
                ++tally->lost;
                broken.push_back({Promise::Once, number, d.id, "left in the " + d.place});
                continue;
            }
            if (d.place == "ramp") {
                ++failed;
                if (onlyPortUser)
                    broken.push_back(
                        {Promise::Label, number, d.id,
                         "failed though nothing but another user at the printer's port met the run"});
                continue;
            }
            if (d.place != "output") continue;
            bool ok = true;
            if (Burns(s.kind)) {
                if (d.mediumBytes == 0) {
                    ok = false;
                    broken.push_back({Promise::Basket, number, d.id, "unburned in the output basket"});
                } else {
                    const std::size_t before = broken.size();
                    CheckBytes(record, u, d, source, &broken);
                    ok = broken.size() == before;
                }
            }
            if (Prints(s.kind) && d.picture.empty()) {
                ok = false;
                // A jammed label is a failed disc the printer gave back unprinted, not a good one.
                if (Armed(s, static_cast<int>(u), "fault jam " + std::to_string(d.id))) {
                    ++failed;
                    continue;
                }
                broken.push_back({Promise::Label, number, d.id, "unprinted in the output basket"});
            }
            if (Prints(s.kind) && !d.picture.empty() &&
                std::any_of(
                    record.foreignPictures.begin(), record.foreignPictures.end(),
                    [&](const std::filesystem::path& p) { return ReadText(p) == ReadText(d.picture); })) {
                ok = false;
                broken.push_back(
                    {Promise::Label, number, d.id, "printed with another user's print, not its label"});
            }
            if (!Prints(s.kind) && !d.picture.empty()) {
                ok = false;
                broken.push_back({Promise::Label, number, d.id, "printed by a job that prints no label"});
            }
            if (ok) ++good;
        }
        tally->good += good;
        tally->failed += failed;
        // Clear: nothing on the arm, no unit error.
        if (unit.atEnd.find("\"arm\":true") != std::string::npos)
            broken.push_back({Promise::Clear, number, 0, "the robot's arm holds a disc"});
        // Only what the run left: another user's print served after the run let the printer
        // go lists its own error, which is not the run's.
        const std::size_t errors = unit.atEnd.find("\"errors\":[");
        if (errors != std::string::npos && unit.atEnd.compare(errors, 11, "\"errors\":[]") != 0 &&
            !OnlyOthersErrors(unit.atEnd, unit.othersServed))
            broken.push_back(
                {Promise::Clear, number, 0, "the unit lists errors: " + unit.atEnd.substr(errors + 9)});
        // Stop: judged on runs the job manager was not started again after.
        if (!unit.atStop.empty() && !record.killed) CheckStop(record, u, &broken);
        // Blanks: judged, as Stop, on runs the job manager was not started again after.
        if (!record.killed) CheckBlanks(record, u, &broken);
        // Counts: a finished row names as many good and failed discs as the baskets hold.
        const auto rowFailed = FinishedFailures(unit.rowStatus);
        if (!record.lastRunEnded) {
            broken.push_back({Promise::Counts, number, 0, "the job manager's run did not end with a report"});
        } else if (!record.killed && rowFailed) {
            // The quantity is met by good discs, or by good and failed ones together (a failed
            // disc counts as one made when no blank is left for it, or when the job does not
            // make it again); a Stop ends the run short of it, and then only the failed
            // discs are counted.
            const bool stopped = s.Has(Event::What::Stop);
            const bool quantityMet = good == unit.quantity || good + failed == unit.quantity;
            if ((!stopped && !quantityMet) || failed != *rowFailed)
                broken.push_back({Promise::Counts, number, 0,
                                  "the row says \"" + unit.rowStatus + "\" of " +
                                      std::to_string(unit.quantity) + " discs; the output basket holds " +
                                      std::to_string(good) + " good discs and " + std::to_string(failed) +
                                      " failed ones are out"});
        }
    }
    CheckWaits(record, &broken);
    return broken;
}

}  // namespace brisquel::test::checker
