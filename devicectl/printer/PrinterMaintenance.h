#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "common/Clock.h"
#include "platform/spooler/Spooler.h"

namespace brisquel::devicectl {

// The unit printer's maintenance without windows: the nozzle check, the cartridge change and
// the alignment that the driver's maintenance page offers a user, run on the page's own
// models (driver/plugins/common) and answered as the library must answer them: every
// question of a dialog (communication lost, printer busy, cover open, retry a failed send)
// counts as cancelled and fails the step.
//
// A run lives from OpenProperties to CloseProperties (or to a failure that ends it); it
// stands where a user has the property sheet open and walks through the cartridge wizard,
// the alignment prompt and the alignment form in their order. Each step gets kStepBudget on
// the clock for its printer exchanges; a step whose budget is spent fails instead of waiting
// on.
//
// Not thread-safe: one caller at a time (CPrinter serialises its users).
class PrinterMaintenance {
public:
    static constexpr std::chrono::milliseconds kStepBudget{20000};

    // What OpenProperties starts with.
    enum class Action { InstallCartridges = 0, NozzleCheck = 1 };

    PrinterMaintenance(std::shared_ptr<spooler::Spooler> spooler, Clock& clock);
    ~PrinterMaintenance();
    PrinterMaintenance(const PrinterMaintenance&) = delete;
    PrinterMaintenance& operator=(const PrinterMaintenance&) = delete;

    // Starts a run on the printer (a run still open is dropped first) and does the action:
    // the nozzle check (1 when the cleaning file was sent; 0 when the printer needs
    // alignment first, as the page shows the cartridge wizard then, or anything failed: the
    // run ends), or the install action that opens the cartridge wizard (0, and no run, when
    // the printer cannot be used).
    int OpenProperties(std::string_view printerName, Action action);
    // Ends the run: 1, or 0 when none was open.
    int CloseProperties();
    bool IsOpen() const;

    // The wizard, as the library always worked it: per slot the first list entry (the second
    // with `next`) is kept when the printer reports a cartridge there, else "No Cartridge" is
    // chosen. Bit 0 the colour (left), bit 1 the black (right) cartridge kept. Any bit:
    // "Continue >" (the types, AlignNeed, the cartridges sent, new cartridges' counters
    // zeroed), the alignment prompt opens; none: Cancel and 0. -1 without an open wizard.
    int SetInkCartSelection(bool next);
    // The prompt's "Continue >": the alignment print. 1 when the prompt was open with its
    // button enabled and the wizard's choice had been stored and sent, else 0.
    int ContinueAlign();
    // 1 when the alignment print went out, so that the alignment form is open.
    int GetAlignWindow();
    // The form's OK with value `a` in section A and, when both cartridge bits are set, `b`,
    // `c`, `d` in sections B to D (the others keep their text): the values stored (range
    // checked) and sent. 1 when done; 0 without an open form or when storing or sending
    // failed. The form closes either way.
    int SetAlignValues(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d,
                       std::uint32_t cartridgeBits);
    // The form's Cancel (AlignNeed and UseDefaultValues cleared): 1, or 0 without a form.
    int CloseAlignValues();
    // Cancels every dialog that the driver shows for the printer (request 1014 to the
    // language monitor): 1 when there was one, else 0.
    int CloseWarning(std::string_view printerName);

private:
    struct Run;
    // Starts a step's budget.
    void BeginStep();

    std::shared_ptr<spooler::Spooler> spooler_;
    Clock& clock_;
    std::unique_ptr<Run> run_;
};

}  // namespace brisquel::devicectl
