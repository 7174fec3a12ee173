#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "devicectl/exports/CallbackRecord.h"
#include "devicectl/jobs/JobEngine.h"
#include "devicectl/jobs/LabelOutcomes.h"

namespace rondelinectrl {

// The arguments of a print-only run.
struct PrintOnlyArguments {
    std::uintptr_t context = 0;
    std::int32_t quantity = 0;
    bool continuous = false;
    bool kiosk = false;  // every printed disc goes to the eject ramp
    RobotCallbackRecord robot;
    DiscCallbackRecord disc;
};

// Print only: blanks go from the input baskets straight onto the printer tray, are printed
// and delivered; the caller spools each disc's label while the robot picks it, once the print
// of the disc before is settled.
// With a drive in the unit, burner 0's tray is kept closed (and, in kiosk runs, opened
// around each pick so that the arm can pass). log receives event-log lines.
// A disc whose label job the spooler ends cancelled or in error (a printer jam) is a failed
// disc, with an event-log line; it keeps its way to the output (or the eject ramp in kiosk
// runs). A completed run with failed discs ends with disc kind 89 and their count.
// 1 completed, 0 failed or cancelled, 0x80000000 robot link lost in a dialogue.
std::uint32_t RunPrintOnly(JobEngine& engine, const PrintOnlyArguments& arguments, bool hasDrive,
                           const std::function<void(std::string_view)>& log,
                           LabelOutcomes::Hooks labels = {});

}  // namespace rondelinectrl
