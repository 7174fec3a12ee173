/*
 * Carries a printer name from one process to another and shows the wizard for it there. The
 * starting side puts the name in double quotes, and the started side cuts it out again, so both
 * must keep to the same quoting.
 */
#include "driver/plugins/ui/VendorSetup.h"

#include "common/Paths.h"
#include "driver/plugins/ui/MaintenanceDialogs.h"
#include "driver/plugins/ui/ProcessStart.h"

namespace brisquel::driver::ui {

std::optional<std::string> VendorSetupPrinterName(std::string_view commandLine) {
    const std::size_t first = commandLine.find('"');
    const std::size_t last = commandLine.rfind('"');
    // For the text "A" with its quotes, first is 0, last is 2 and the name has length 1. Equal
    // positions mean a single quote, neighbouring ones an empty pair.
    if (first == std::string_view::npos || last == first + 1 || last == first) return std::nullopt;
    return std::string(commandLine.substr(first + 1, last - first - 1));
}

int OEMStartVendorSetup(std::string_view commandLine, const std::function<int(const QString&)>& showWizard) {
    const auto printer = VendorSetupPrinterName(commandLine);
    if (!printer) return 0;
    const QString name = QString::fromStdString(*printer);
    return (showWizard ? showWizard(name) : StartPostInstall(name)) == 1 ? 1 : 0;
}

std::string VendorSetupText(std::string_view printerName) {
    std::string text;
    text.reserve(printerName.size() + 2);
    text.push_back('"');
    text.append(printerName);
    text.push_back('"');
    return text;
}

bool StartVendorSetup(const QString& printerName, const std::filesystem::path& program) {
    const std::filesystem::path tool = program.empty() ? paths::ProgramFolder() / "qovasui" : program;
    return ProcessStart(
        {tool, {std::string(kVendorSetupArgument), VendorSetupText(printerName.toStdString())}, {}}, false);
}

}  // namespace brisquel::driver::ui
