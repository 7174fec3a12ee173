#pragma once

#include <QString>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// The set-up entry (qovasui --vendor-setup): the cartridge identification wizard for a queue,
// run after the queue was installed or when a job found that its cartridges must be
// identified and aligned.
namespace brisquel::driver::ui {

inline constexpr std::string_view kVendorSetupArgument = "--vendor-setup";

// The printer name of the entry's text: what stands between its first and its last double
// quote (text after the closing quote is ignored). Nothing without two quotes or with nothing
// between them.
std::optional<std::string> VendorSetupPrinterName(std::string_view commandLine);

// Shows wizard 249 for the printer of the text, without owner (`showWizard`; empty: the
// plug-in's StartPostInstall). 1 when it was shown; 0, and nothing shown, when the text names
// no printer or the queue cannot be read.
int OEMStartVendorSetup(std::string_view commandLine,
                        const std::function<int(const QString&)>& showWizard = {});

// The entry's argument for a printer: its name in double quotes.
std::string VendorSetupText(std::string_view printerName);
// Starts `<program> --vendor-setup "<printer>"` on its own (the notifier does, when the
// filter asks for wizard 249): the program is qovasui beside the running program unless given.
bool StartVendorSetup(const QString& printerName, const std::filesystem::path& program = {});

}  // namespace brisquel::driver::ui
