#include "driver/plugins/render/FilterHooks.h"

#include "driver/plugins/common/ModelProfile.h"
#include "driver/plugins/common/PrinterChannel.h"
#include "driver/plugins/common/PrinterSettings.h"
#include "driver/plugins/common/StatusPackets.h"

namespace brisquel::driver {

FilterHooks::FilterHooks(std::string printerName, std::string portName)
    : printerName_(std::move(printerName)), portName_(std::move(portName)) {}

bool FilterHooks::TakeFlag(const char* name) {
    if (printerName_.empty()) return false;
    PrinterSettings settings(printerName_);
    if (settings.ReadDword(name).value_or(0) != 1) return false;
    settings.WriteDword(name, 0);
    return true;
}

bool FilterHooks::TakeCommNotAvailCanceled() {
    return TakeFlag("CommNotAvailCanceled");
}

bool FilterHooks::TakePrinterStateBlocked() {
    return TakeFlag("PrinterState");
}

void FilterHooks::ReadCartridges(std::uint32_t* left, std::uint32_t* right) {
    *left = kDefaultLeftCartridge;
    *right = kDefaultRightCartridge;
    if (!printerName_.empty()) PrinterSettings(printerName_).ReadCartridges(left, right);
}

bool FilterHooks::SendJobStartTransaction() {
    PrinterChannel channel(printerName_, portName_);
    return channel.Transact(JobStartPacket(true)).answered;
}

}  // namespace brisquel::driver
