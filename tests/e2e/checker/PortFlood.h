#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

namespace brisquel::test {
class VirtualUnitRig;
}

namespace brisquel::test::checker {

// Another user at a unit's printer port while a run holds the printer: once the printer's
// daemon has logged the run's claim of that port, an ordinary user (nobody) sends the port's
// requests on its pipe socket (a raw write of an empty print job, a transaction setting the
// printer's cover open, a read of its queued answers, in turn) as fast as they are answered,
// for `most` at most. He stops once `quantity` discs of the unit are printed (the run's last
// label is on its disc, and the run still has that disc's move ahead before it lets the
// printer go), or as soon as the daemon logs that the run let the printer go (or `over` is
// set). Nothing is sent when the run let the printer go before the user came. Tells `say`
// what the user sent and what he heard.
void SendPortRequestsWhileTheRunHoldsThePrinter(const VirtualUnitRig& rig, std::size_t unit, int quantity,
                                                std::chrono::seconds most, const std::atomic<bool>& over,
                                                const std::function<void(const std::string&)>& say);

}  // namespace brisquel::test::checker
