/*
 * Prepares a queue step by step, and the first step that fails ends it with false.
 */
#include "driver/plugins/common/PrinterInitialize.h"

#include "driver/plugins/common/DriverFiles.h"
#include "driver/plugins/common/PrinterSettings.h"
#include "driver/plugins/common/UserDestination.h"

namespace brisquel::driver {

bool InitializePrinter(spooler::Spooler& spooler, std::string_view queue, std::string* error) {
    const auto info = spooler.GetPrinter(queue, error);
    if (!info) return false;
    // Settings come first, so a queue becomes the default destination only once they are in place.
    if (!PrinterSettings(info->name).InstallDefaults(*info, error)) return false;
    if (ReadOption(info->makeAndModel, "DefaultPrinter", false))
        return SetUserDefaultDestination(info->name, error);
    return true;
}

}  // namespace brisquel::driver
