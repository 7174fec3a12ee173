// The maintenance sequences that the library's callers run on the unit's printer: each one
// works the steps of PrinterMaintenance in the order the driver's page and dialogs follow.

#include "devicectl/printer/CPrinter.h"
#include "devicectl/printer/PrinterMaintenance.h"

namespace brisquel::devicectl {

int CPrinter::CheckPrinterNozzels() {
    std::lock_guard lock(maintenanceMutex_);
    if (maintenance_->OpenProperties(GetName(), PrinterMaintenance::Action::NozzleCheck) != 1) return 0;
    return maintenance_->CloseProperties() == 1 ? 1 : 0;
}

// Gives the cartridge bits on success, with the properties left open for the steps that follow.
// Failures are -1 for the open, -2 and -3 for the two alignment steps, and the value of
// SetInkCartSelection as it came when that is below 1.
int CPrinter::ChangeInkCartridges(bool next) {
    std::lock_guard lock(maintenanceMutex_);
    const std::string name = GetName();
    if (maintenance_->OpenProperties(name, PrinterMaintenance::Action::InstallCartridges) != 1) return -1;
    const int bits = maintenance_->SetInkCartSelection(next);
    if (bits < 1) {
        maintenance_->CloseWarning(name);
        maintenance_->CloseProperties();
        return bits;
    }
    if (maintenance_->ContinueAlign() != 1) return -2;
    if (maintenance_->GetAlignWindow() != 1) return -3;
    return bits;
}

int CPrinter::SetPrinterAlignment(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d,
                                  std::uint32_t cartridgeBits) {
    std::lock_guard lock(maintenanceMutex_);
    const int result = maintenance_->SetAlignValues(a, b, c, d, cartridgeBits);
    // Only a failure closes the properties here. The result of that close is dropped, so the
    // caller sees the failure of the step itself.
    if (result != 1) maintenance_->CloseProperties();
    return result;
}

int CPrinter::ClosePrinterAlignment() {
    std::lock_guard lock(maintenanceMutex_);
    const int result = maintenance_->CloseAlignValues();
    if (result != 1) maintenance_->CloseProperties();
    return result;
}

int CPrinter::ClosePrinterProperties() {
    std::lock_guard lock(maintenanceMutex_);
    return maintenance_->CloseProperties();
}

void CPrinter::ClosePrinterWarning() {
    std::lock_guard lock(maintenanceMutex_);
    const std::string name = GetName();
    const std::uint64_t deadline =
        clock_.NowMs() + static_cast<std::uint64_t>(PrinterMaintenance::kStepBudget.count());
    // CloseWarning runs at least once, as the deadline is tested after it, and repeats every 10 ms
    // while it still gives 1. The mutex stays locked throughout, so other maintenance calls wait
    // up to about kStepBudget.
    while (maintenance_->CloseWarning(name) == 1 && clock_.NowMs() < deadline) {
        clock_.SleepFor(std::chrono::milliseconds(10));
    }
}

}  // namespace brisquel::devicectl
