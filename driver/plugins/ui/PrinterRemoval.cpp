#include "driver/plugins/ui/PrinterRemoval.h"

#include <algorithm>
#include <optional>

#include "driver/plugins/common/PipeClient.h"
#include "driver/plugins/common/PrinterQueue.h"
#include "driver/plugins/common/PrinterSettings.h"

namespace brisquel::driver::ui {
namespace {

// Only this driver's dialogs of this queue, through the monitor that shows them; never any
// window that merely carries the queue's name.
void CloseDriverDialogs(const spooler::PrinterInfo& printer, const RemovalOptions& options) {
    if (!IsBidiPrinter(printer)) return;
    PipeClient client(PortName(printer), *options.clock);
    for (int pass = 0; pass < options.closePasses; ++pass) {
        const std::optional<std::uint32_t> closed = client.CloseDialogs(printer.name, false);
        if (!closed || *closed == 0) return;
        options.clock->SleepFor(options.passPause);
    }
}

void SetError(std::string* error, std::string text) {
    if (error != nullptr) *error = std::move(text);
}

}  // namespace

bool OEMDeletePrinterDriver(spooler::Spooler& spooler, std::string_view printerName,
                            const RemovalOptions& options, std::string* error) {
    options.clock->SleepFor(options.startDelay);
    std::string why;
    const auto printer = spooler.GetPrinter(printerName, &why);
    if (!printer) {
        SetError(error, why);
        return false;
    }
    CloseDriverDialogs(*printer, options);
    if (!spooler.DeletePrinter(printer->name, &why)) {
        SetError(error, why);
        return false;
    }
    // The settings belong to the driver as long as one of its queues is left. A list that
    // cannot be read keeps them: they can be removed later, not brought back.
    const auto left = spooler.ListPrinters(&why);
    if (!left) {
        SetError(error, "the printer was deleted; its driver's settings stay: " + why);
        return true;
    }
    const bool driverInUse = std::any_of(left->begin(), left->end(), [&](const spooler::PrinterInfo& other) {
        return other.makeAndModel == printer->makeAndModel;
    });
    if (!driverInUse && !RemoveDriverSettings(printer->makeAndModel, &why)) {
        SetError(error, "the printer was deleted; its driver's settings could not be removed: " + why);
    }
    return true;
}

}  // namespace brisquel::driver::ui
