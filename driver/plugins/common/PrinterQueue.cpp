/*
 * Answers questions about a queue from its spooler description, and keeps named strings for it in
 * the machine hive. Both driver data functions get their key from DriverDataKey, which refuses
 * unusable printer names before anything is read or written.
 */
#include "driver/plugins/common/PrinterQueue.h"

#include <cstdio>

#include "platform/settings/Key.h"

namespace brisquel::driver {
namespace {

std::optional<settings::Key> DriverDataKey(std::string_view printerName) {
    // A backslash separates key levels, so a name holding one would lead to a key at another
    // depth.
    if (printerName.empty() || printerName.find_first_of("\\/") != std::string_view::npos)
        return std::nullopt;
    settings::Key key(settings::Hive::Machine,
                      "Printers\\" + std::string(printerName) + "\\PrinterDriverData");
    if (!key.Valid()) return std::nullopt;
    return key;
}

}  // namespace

bool IsBidiPrinter(const spooler::PrinterInfo& info) {
    return info.deviceUri.starts_with("qovas:");
}

bool IsRemotePrinter(const spooler::PrinterInfo& info) {
    return !info.serverName.empty();
}

bool IsNetworkPort(std::string_view portName) {
    return portName.find("\\\\") != std::string_view::npos;
}

std::string PortName(const spooler::PrinterInfo& info) {
    return info.deviceUri;
}

std::optional<std::string> GetPrinterDriverData(std::string_view printerName, std::string_view valueName) {
    auto key = DriverDataKey(printerName);
    if (!key) return std::nullopt;
    return key->GetString(valueName);
}

bool SetPrinterDriverData(std::string_view printerName, std::string_view valueName, std::string_view value,
                          std::string* error, const std::shared_ptr<settings::LockBudget>& lockBudget) {
    auto key = DriverDataKey(printerName);
    if (!key) {
        if (error != nullptr) *error = "not a printer name: \"" + std::string(printerName) + "\"";
        return false;
    }
    key->UseLockBudget(lockBudget);
    return key->SetString(valueName, value, error);
}

std::string EncodeNameComponent(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Escaping '%' itself keeps different texts apart: "/" becomes "%2F", while the text "%2F"
        // becomes "%252F". A dot counts only in front, so ".." gives "%2E.". Bytes from 0x80 up
        // pass unchanged, which keeps UTF-8 text whole.
        if (c < 0x20 || c == 0x7F || c == '%' || c == '/' || c == '\\' || (i == 0 && c == '.')) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

}  // namespace brisquel::driver
