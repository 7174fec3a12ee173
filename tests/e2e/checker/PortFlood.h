#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>

#include "tests/e2e/checker/CheckSchedule.h"

namespace brisquel::test {
class VirtualUnitRig;
struct ForeignPage;
}  // namespace brisquel::test

namespace brisquel::test::checker {

// Another user at a unit's printer port while a run holds the printer: once the printer's
// daemon has logged the run's claim of that port, an ordinary user (nobody) sends the port's
// requests on its pipe socket (a raw write of an empty print job, a transaction setting the
// printer's cover open, a read of its queued answers, in turn) as fast as they are answered,
// for `most` at most. He stops once `quantity` discs of the unit are printed (the run's last
// label is on its disc, and the run still has that disc's move ahead before it lets the
// printer go), as soon as the daemon logs that the run let the printer go (or `over` is
// set), and at the first of his requests the daemon serves: it serves none while the run
// holds the printer, so that one came after the run let it go, and no other follows it.
// Nothing is sent when the run let the printer go before the user came. Tells `say` what the
// user sent and what he heard; gives how many of his requests were served after the run let
// the printer go (the daemon's line that it did is there), each of which may have left the
// printer an error of its own (OthersPrintError); one served while the run held the printer
// is not counted: what it left is the run's.
int SendPortRequestsWhileTheRunHoldsThePrinter(const VirtualUnitRig& rig, std::size_t unit, int quantity,
                                               std::chrono::seconds most, const std::atomic<bool>& over,
                                               const std::function<void(const std::string&)>& say);

// The error the virtual printer lists for the empty print job that user sends, once one was
// served after the run: the run's judges leave it out (it is not the run's).
std::string OthersPrintError();

// Another user at a unit's printer port from just before the run's GO (its queues loaded),
// while what he sends still reaches the printer: as `what` says, nobody sends `page` (a print
// of another picture than the label) in raw writes of 4,000 bytes, one every 0.2 s, until he
// is answered busy; or lp prints `commandFile` (that page, padded to 1 MiB) once; or lp sends,
// on 64 connections, the filters' transactions for jobs no run names (900000 and up), each
// waiting for its job's start, until a disc of the unit is printed; or nobody prints a page
// to the unit's queue through the spooler (lp, no priority), written below `folder`, once:
// it goes to the printer as the run takes it, or waits at the spooler until the run's end.
// Each ends at the latest when the daemon logs that the run let the printer go, or `over` is
// set. Tells `say` what he sent and heard.
void SendPortRequestsBeforeTheRun(const VirtualUnitRig& rig, std::size_t unit, BeforeGo what,
                                  const ForeignPage& page, const std::filesystem::path& commandFile,
                                  const std::filesystem::path& folder, const std::atomic<bool>& over,
                                  const std::function<void(const std::string&)>& say);

// Another user's spooler jobs beside the port requests: once the daemon has logged the run's
// claim of the printer, nobody prints a page to the unit's queue every 4 s, of the highest
// priority (lp -q 100) and of none in turn, until the daemon logs that the run let the printer
// go, or `over` is set (at most 5 minutes). His pages wait at the spooler and go after the
// run; the run's labels must not wait behind them. `folder`: where his page is written. Tells
// `say` what he sent.
void SendSpoolerJobsWhileTheRunHoldsThePrinter(const VirtualUnitRig& rig, std::size_t unit,
                                               const std::filesystem::path& folder,
                                               const std::atomic<bool>& over,
                                               const std::function<void(const std::string&)>& say);

}  // namespace brisquel::test::checker
