/*
 * Turns a printer or driver name into a supplier's web page opened in the user's browser. A queue
 * name leads to its make and model, that to an address in the OEM settings, and the address must
 * pass the syntax check before a process is started with it. The first step that yields nothing
 * ends the chain with false.
 */
#include "driver/plugins/ui/SuppliesOrder.h"

#include <QUrl>
#include <algorithm>

#include "driver/plugins/common/DriverFiles.h"
#include "driver/plugins/ui/ProcessStart.h"
#include "platform/process/DetachedProcess.h"
#include "platform/spooler/CupsSpooler.h"

namespace brisquel::driver::ui {

bool IsSuppliesAddress(std::string_view text) {
    // Bytes are compared as unsigned, so UTF-8 bytes from 0x80 up pass here, while blanks, control
    // characters and DEL are refused before the strict URL parse.
    if (text.empty() ||
        std::any_of(text.begin(), text.end(), [](unsigned char c) { return c <= ' ' || c == 0x7F; }))
        return false;
    const QUrl url(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())), QUrl::StrictMode);
    if (!url.isValid()) return false;
    const QString scheme = url.scheme().toLower();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

std::optional<std::string> SuppliesAddress(std::string_view driverName) {
    auto address = LookupOemString(driverName, kOrderUrlKey, CurrentLanguageIds());
    if (!address || !IsSuppliesAddress(*address)) return std::nullopt;
    return address;
}

std::optional<std::filesystem::path> WebPageOpener() {
    return process::FindProgram(kWebPageOpener);
}

bool CanOrderSupplies() {
    return WebPageOpener().has_value();
}

bool OrderSupplies(std::string_view driverName) {
    const auto address = SuppliesAddress(driverName);
    if (!address) return false;
    const auto opener = WebPageOpener();
    if (!opener) return false;
    return ProcessStart({*opener, {*address}, {}}, false);
}

bool OrderSuppliesForPrinter(const QString& printerName) {
    spooler::CupsSpooler spooler;
    const auto printer = spooler.GetPrinter(printerName.toStdString());
    return printer && OrderSupplies(printer->makeAndModel);
}

}  // namespace brisquel::driver::ui
