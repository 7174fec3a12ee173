/*
 * Builds the set of hooks through which the maintenance dialogs reach one printer. Opening looks
 * the queue up at the spooler, and the result is turned into flags and into functions that share
 * one monitor channel. Exchanges are moved off the window's thread and share one mutex; the file
 * print does this itself, because it also has to show the monitor's message afterwards. The
 * outcome of a wait is kept in two shared flags, which callers read after a failed call to learn
 * whether the user cancelled or the printer was busy.
 */
#include "driver/plugins/ui/MaintenanceAccess.h"

#include <QEventLoop>
#include <QMessageBox>
#include <QTimer>
#include <memory>

#include "driver/plugins/common/CommandFileJob.h"
#include "driver/plugins/common/DriverFiles.h"
#include "driver/plugins/common/InkLevel.h"
#include "driver/plugins/common/ModelProfile.h"
#include "driver/plugins/common/PrinterQueue.h"
#include "driver/plugins/common/StatusPackets.h"
#include "driver/plugins/ui/DialogStrings.h"
#include "driver/plugins/ui/PrinterCall.h"
#include "driver/plugins/ui/SuppliesOrder.h"
#include "platform/spooler/CupsSpooler.h"

namespace brisquel::driver::ui {

// The feature question takes no printer, so the bidi flag is what ties the answer to this queue.
bool MaintenanceAccess::ThroughPipe() const {
    return bidi && IsFeatureSupported(static_cast<std::uint32_t>(DriverFeature::FEATURE_BIDI)) != 0;
}

ItemResult MaintenanceAccess::AskItem(std::uint16_t key) const {
    // The hook is tested as well as the flag, since calling an unset std::function throws.
    if (!bidi || !transact) return {};
    return ItemFromReply(transact(GetItemPacket(key)));
}

QString CartridgeDisplayName(std::uint32_t cartridgeType, const std::string& driverName) {
    const CartridgeNameSource source = CartridgeDisplayNameSource(cartridgeType);
    // The OEM text needs both a key for this cartridge type and a driver name. If either is empty,
    // or the lookup finds nothing, the built-in string is used.
    if (!source.oemKey.empty() && !driverName.empty()) {
        if (const auto text = LookupOemString(driverName, source.oemKey, CurrentLanguageIds()))
            return QString::fromStdString(*text);
    }
    return LoadDialogString(source.stringId);
}

std::optional<MaintenanceAccess> OpenMaintenanceAccess(const std::string& printerName,
                                                       const std::string& server, std::string* error) {
    auto spooler = std::make_shared<spooler::CupsSpooler>(server);
    const auto info = spooler->GetPrinter(printerName, error);
    if (!info) return std::nullopt;
    return MakeMaintenanceAccess(std::move(spooler), *info);
}

MaintenanceAccess MakeMaintenanceAccess(std::shared_ptr<spooler::Spooler> spooler,
                                        const spooler::PrinterInfo& info) {
    MaintenanceAccess access;
    access.printerName = info.name;
    access.driverName = info.makeAndModel;
    access.bidi = IsBidiPrinter(info);
    access.local = !IsRemotePrinter(info) && !IsNetworkPort(PortName(info));
    // The hooks hold the channel by shared_ptr, so it lives as long as some copy of the access
    // does.
    const auto channel = std::make_shared<PrinterChannel>(info.name, PortName(info));
    access.transact = [channel](const BidiPacket& request) { return channel->Transact(request); };
    access.printCheck = [channel] { return channel->PrintCheck(); };
    access.printFile = [spooler, name = info.name](const std::filesystem::path& file) {
        return SendCommandFile(*spooler, name, file).ok;
    };
    access.printPacket = [spooler, printer = info](std::span<const std::uint8_t> packet) {
        return SendPacketAsRawJob(*spooler, printer, packet);
    };
    access.resumeJobs = [spooler, name = info.name] {
        return PrinterSettings(name).ResumePausedJobs(*spooler);
    };
    // The monitor is a system service here: there is nothing to load, the one repeat is
    // all that can be done.
    access.loadMonitor = [] {};
    access.sleep = &WaitWithEvents;
    // Every exchange with the printer or the spooler runs off the window's thread.
    const auto serial = std::make_shared<std::mutex>();
    // Wraps the hooks set so far. sendFile is assigned afterwards and passes the same mutex to its
    // own call.
    access = OffGuiThread(std::move(access), serial);
    // The file print's messages are shown here, on the window's thread, after the exchange.
    access.sendFile = [channel, serial, cancelled = access.waitCancelled,
                       busy = access.printRefusedBusy](const std::filesystem::path& file) {
        using Message = std::optional<std::pair<QString, QString>>;
        auto message = std::make_shared<Message>();
        *cancelled = false;
        *busy = false;
        // The user's Cancel hangs the print up: one that has not started prints nothing.
        auto abandon = std::make_shared<std::atomic<bool>>(false);
        // The captures are by value because a cancelled wait can return while the print is still
        // under way; the file path, the message slot and the abandon flag must then outlive this
        // function.
        const auto sent = PrinterCall::Run<bool>(
            [channel, file, message, abandon] {
                return channel->SendFile(
                    file,
                    [message](std::string_view caption, std::string_view text) {
                        *message = std::pair(
                            QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size())),
                            QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
                    },
                    abandon.get());
            },
            serial);
        // No value means that the user stopped waiting. The result is false as for a failed print,
        // so only waitCancelled tells the two apart.
        if (!sent) {
            *cancelled = true;
            *abandon = true;
        }
        // The message is read only after a completed call, when the worker no longer writes to it.
        // Busy is recognised by comparing the text with kBusyText, so the two must match exactly.
        if (sent && *message) {
            *busy = (*message)->second ==
                    QString::fromUtf8(PrinterChannel::kBusyText.data(),
                                      static_cast<qsizetype>(PrinterChannel::kBusyText.size()));
            QMessageBox::information(nullptr, (*message)->first, (*message)->second);
        }
        return sent.value_or(false);
    };
    if (CanOrderSupplies()) access.orderSupplies = [driver = info.makeAndModel] { OrderSupplies(driver); };
    return access;
}

// Runs a nested event loop that the timer ends. Clicks and other events are handled meanwhile, so
// the caller must expect its own window's handlers to run before this returns.
void WaitWithEvents(std::chrono::milliseconds duration) {
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace brisquel::driver::ui
