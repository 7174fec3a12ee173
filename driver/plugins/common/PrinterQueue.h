#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/settings/LockBudget.h"
#include "platform/spooler/Spooler.h"

// What the driver asks about a print queue, and the queue's own data that the driver keeps.
namespace brisquel::driver {

// The queue sends its jobs through the language monitor (device URI scheme "qovas"), so
// status packets can travel both ways.
bool IsBidiPrinter(const spooler::PrinterInfo& info);
// The queue lives on another host.
bool IsRemotePrinter(const spooler::PrinterInfo& info);
// A port name holding "\\" names a network port.
bool IsNetworkPort(std::string_view portName);
// The queue's port: its device URI.
std::string PortName(const spooler::PrinterInfo& info);

// Driver data of a queue: named strings kept in the machine hive under
// "Printers\<printer>\PrinterDriverData". A printer name that cannot be a key name reads as
// missing and cannot be written.
std::optional<std::string> GetPrinterDriverData(std::string_view printerName, std::string_view valueName);
// `lockBudget`, when given, bounds the write's wait for the key's lock (settings::LockBudget).
bool SetPrinterDriverData(std::string_view printerName, std::string_view valueName, std::string_view value,
                          std::string* error = nullptr,
                          const std::shared_ptr<settings::LockBudget>& lockBudget = nullptr);

// Makes any text usable as one key name or file name: '%', '/', '\', control bytes and a
// leading '.' become "%XX" (upper-case hex), everything else stays.
std::string EncodeNameComponent(std::string_view text);

}  // namespace brisquel::driver
