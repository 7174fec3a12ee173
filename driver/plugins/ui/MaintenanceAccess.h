#pragma once

#include <QString>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "driver/plugins/common/MaintenanceFlow.h"
#include "driver/plugins/common/PrinterChannel.h"
#include "driver/plugins/common/PrinterSettings.h"
#include "platform/spooler/Spooler.h"

// What the maintenance page and its dialogs use to reach one printer: its settings key, the
// language monitor's channel (when the queue is bidirectional) and the spooler. Every way out
// is a hook, so that tests put a fake printer behind the real dialogs.
namespace brisquel::driver::ui {

struct MaintenanceAccess {
    std::string printerName;
    // The queue's driver (make and model): the OEM settings file's names come by it.
    std::string driverName;
    // The queue sends through the language monitor, so the printer can be asked.
    bool bidi = false;
    // Not a remote queue and not on a network port: the printer actions are offered.
    bool local = true;

    // A status transaction through the monitor (bidi only).
    Transaction transact;
    // Request 1002: a command file printed through the monitor; true when it was taken.
    std::function<bool(const std::filesystem::path&)> sendFile;
    // SendCommandFile: a command file as a RAW spooler job; true when it was queued.
    std::function<bool(const std::filesystem::path&)> printFile;
    // A status packet as a one-page RAW job (printers without bidi).
    std::function<bool(std::span<const std::uint8_t>)> printPacket;
    // Releases the jobs held for the maintenance (bidi).
    std::function<bool()> resumeJobs;
    // Request 1016 (bidi): kPipeBusy while the monitor would refuse a maintenance print.
    std::function<std::uint32_t()> printCheck;
    // Called before the one repeat that follows a missing monitor socket.
    std::function<void()> loadMonitor;
    // The pause after waking the printer; the view keeps its events running meanwhile.
    std::function<void(std::chrono::milliseconds)> sleep;
    // Opens the supplies page; unset: "&Order Supplies" stays disabled.
    std::function<void()> orderSupplies;
    // Whether the user stopped waiting for the last transaction or print (the busy window's
    // Cancel): set and cleared by the exchanges run off the window's thread (OffGuiThread),
    // shared by every copy of this access.
    std::shared_ptr<std::atomic<bool>> waitCancelled = std::make_shared<std::atomic<bool>>(false);
    // Whether the monitor refused the last file print because the printer is busy (a job's
    // data goes to it, or it holds a job for a disc): the user was told so, and a Retry at
    // once would get the same answer. Set by `sendFile`, shared by every copy of this access.
    std::shared_ptr<std::atomic<bool>> printRefusedBusy = std::make_shared<std::atomic<bool>>(false);

    PrinterSettings settings() const { return PrinterSettings(printerName); }
    QString caption() const { return QString::fromStdString(printerName); }
    // Bidi and the model takes files and settings through the monitor (feature 9).
    bool ThroughPipe() const;
    // Item 0x0011 (and so on) of the printer; not ok without bidi.
    ItemResult AskItem(std::uint16_t key) const;
    // The user cancelled the wait for the last exchange with the printer: the action ends.
    bool WaitCancelled() const { return waitCancelled && waitCancelled->load(); }
    bool PrintRefusedBusy() const { return printRefusedBusy && printRefusedBusy->load(); }
};

// The display name of a cartridge type: the OEM settings file's text, else the string resource.
QString CartridgeDisplayName(std::uint32_t cartridgeType, const std::string& driverName);

// The real access to a queue that `spooler` described.
MaintenanceAccess MakeMaintenanceAccess(std::shared_ptr<spooler::Spooler> spooler,
                                        const spooler::PrinterInfo& info);
// The real access to a queue of the user's scheduler (`server` as CupsSpooler takes it);
// nullopt with the reason when the queue cannot be read.
std::optional<MaintenanceAccess> OpenMaintenanceAccess(const std::string& printerName,
                                                       const std::string& server = {},
                                                       std::string* error = nullptr);

// Waits `duration` with the calling thread's events running (no frozen window).
void WaitWithEvents(std::chrono::milliseconds duration);

}  // namespace brisquel::driver::ui
