#pragma once

#include <QString>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// "Order Supplies" of the maintenance page (button 1004) and of the ink-low dialog: the
// supplier's web page, named by the installation's OEM settings file, opened in the user's
// browser with xdg-open.
namespace brisquel::driver::ui {

inline constexpr std::string_view kOrderUrlKey = "ORDER_URL";
inline constexpr std::string_view kWebPageOpener = "xdg-open";

// Only a web address that parses whole: http or https, a host, nothing but printable
// characters without blanks. Anything else (javascript:, file:, a text with a blank) is no
// address to hand to a browser.
bool IsSuppliesAddress(std::string_view text);
// The OEM settings file's ORDER_URL for the driver, when it is such an address.
std::optional<std::string> SuppliesAddress(std::string_view driverName);

// xdg-open on the user's path; the supplies buttons are enabled only when it is there.
std::optional<std::filesystem::path> WebPageOpener();
bool CanOrderSupplies();

// Opens the address with xdg-open (the address as its one argument, not waited for). False
// when there is no address or no xdg-open, or it could not start.
bool OrderSupplies(std::string_view driverName);
// The same for a queue of the user's scheduler (its driver read from the queue).
bool OrderSuppliesForPrinter(const QString& printerName);

}  // namespace brisquel::driver::ui
