#include "devicectl/hardware/UnitStartup.h"

#include <optional>
#include <string>

#include "devicectl/exports/CallbackProtocol.h"
#include "devicectl/exports/LibraryApp.h"
#include "devicectl/robot/RobotStatus.h"

namespace rondelinectrl {

namespace {

std::string Format(const char* pattern, long long value) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

}  // namespace

// One run of the search: the caller's records and the state of the unit being set up.
class UnitStartup::Search {
public:
    Search(UnitStartup& owner, std::uintptr_t context, std::int32_t systemWide,
           const RobotCallbackRecord& startup, const DiscCallbackRecord& disc)
        : owner_(owner),
          parts_(owner.parts_),
          hardware_(*owner.parts_.hardware),
          context_(context),
          systemWide_(systemWide),
          startup_(startup),
          disc_(disc),
          clock_(owner.parts_.clock ? *owner.parts_.clock : brisquel::SystemClock()) {}

    std::uint32_t Run();

private:
    std::uint32_t Report(std::uint32_t code, std::uint32_t value = 0) const {
        return startup_.Call(0, RobotEventKind::Startup, code, value, context_);
    }
    // Ends the search with a close event.
    std::uint32_t Close(std::uint32_t result) {
        Report(StartupCode::STARTUP_CLOSE);
        return Fail(result);
    }
    // A failed search hands out no unit.
    std::uint32_t Fail(std::uint32_t result) {
        owner_.unitCount_ = 0;
        return result;
    }
    // Steps 1 to 11 for one printer interface: 0 when it was no unit or the unit was set up,
    // else the result that ends the search.
    std::uint32_t Interface(const std::string& interfaceId);
    std::uint32_t FindPort(CHandler& robot, const UnitDeviceIds& ids);
    std::uint32_t Connect(CHandler& robot, const UnitDeviceIds& ids, std::uint32_t* version);
    std::uint32_t NamePrinters();
    // Gives up the unit being set up without counting it: it is named in the trace
    // and the event log, and its record is emptied for the next unit found.
    void LeaveOut(CPrinterData& unit, const UnitDeviceIds& ids, const std::string& port);

    UnitStartup& owner_;
    StartupParts& parts_;
    CHardware& hardware_;
    std::uintptr_t context_;
    std::int32_t systemWide_;
    RobotCallbackRecord startup_;
    DiscCallbackRecord disc_;
    brisquel::Clock& clock_;
    UnitModelTable models_;
    std::array<std::string, kUnitCount> printerDeviceIds_{};
};

std::uint32_t UnitStartup::Search::Run() {
    if (Report(StartupCode::STARTUP_START) == CallbackAnswer::No) return StartupResult::Declined;
    models_ = parts_.loadModels ? parts_.loadModels() : UnitModelTable{};
    hardware_.Refresh();
    parts_.drives->UpdateDriveIDs(hardware_, parts_.driveQuery,
                                  [this](std::string_view t) { owner_.Trace(t); });
    const auto interfaces = hardware_.PrinterInterfaces();
    owner_.unitCount_ = 0;
    for (std::size_t k = 0; k < interfaces.size(); ++k) {
        if (const std::uint32_t result = Interface(interfaces[k]); result != 0) return result;
        Report(StartupCode::STARTUP_UPDATEPROGRESS, static_cast<std::uint32_t>(k));
    }
    Report(StartupCode::STARTUP_UPDATEPROGRESS, 100);
    if (const std::uint32_t result = NamePrinters(); result != 0) return result;
    Report(StartupCode::STARTUP_CLOSE);
    owner_.nextUnit_ = 0;
    return static_cast<std::uint32_t>(owner_.unitCount_);
}

std::uint32_t UnitStartup::Search::Interface(const std::string& interfaceId) {
    // The topology decides which bridge and drives belong to a unit; the system-wide search
    // takes the PC's only bridge, so with two bridges present it could bind the wrong one.
    const UnitModel* chosen = models_.Find(hardware_.PrinterHardwareId(interfaceId));
    bool systemWide = (chosen && chosen->systemWide) || systemWide_ != 0;
    if (systemWide && hardware_.BridgeCount() != 1) {
        owner_.Trace("Not exactly one bridge on the PC: the unit is searched below its hub");
        systemWide = false;
    }
    UnitDeviceIds ids;
    const int found = systemWide ? hardware_.GetDeviceIDs(interfaceId, models_.systemDriveModel, &ids)
                                 : hardware_.GetUSBDeviceIDs(interfaceId, &ids);
    const UnitModel* model = models_.Find(ids.printerHardwareId);
    if (ids.printerHardwareId.empty() || ids.printerDeviceId.empty() || !model) return 0;
    if (owner_.unitCount_ == kUnitCount) {
        owner_.Trace("More than 5 units: the unit of printer " + ids.printerDeviceId + " is left out");
        return 0;
    }

    Report(StartupCode::STARTUP_FOUNDAUTOPRINTER);
    const int burners = model->burners;
    // A discovery that could not read a property gives -1, which counts as too many drives.
    if (static_cast<std::uint32_t>(found) != static_cast<std::uint32_t>(burners))
        return Close(static_cast<std::uint32_t>(found) < static_cast<std::uint32_t>(burners)
                         ? StartupResult::TooFewDrives
                         : StartupResult::TooManyDrives);

    const std::int32_t index = owner_.unitCount_;
    CPrinterData& unit = (*parts_.units)[static_cast<std::size_t>(index)];
    UnitSetup setup;
    setup.driveType = burners > 0 ? 3 : 0;
    setup.bridgeDeviceId = ids.bridgeDeviceId;
    setup.restartDeviceId = ids.restartDeviceId;
    setup.burnerCount = burners;
    for (std::size_t b = 0; b < ids.driveDeviceIds.size() && b < setup.drives.size(); ++b) {
        const std::int32_t entry = parts_.drives->Find(ids.driveDeviceIds[b]);
        if (DriveEntry* drive = parts_.drives->Entry(entry)) {
            setup.driveListIndex[b] = entry;
            setup.drives[b] = &drive->record;
        }
    }
    setup.spooler = parts_.spooler;
    setup.restarter = &hardware_;
    setup.images = parts_.images;
    if (parts_.equip) parts_.equip(index, setup);
    unit.Install(index, std::move(setup));
    CHandler& robot = unit.Robot();
    robot.SetCallback(startup_, context_);
    printerDeviceIds_[static_cast<std::size_t>(index)] = ids.printerDeviceId;

    if (const std::uint32_t result = FindPort(robot, ids); result != 0) return result;
    bool updated = false;
    // When the unit first answered its status without having reported its version.
    std::optional<std::uint64_t> statusSince;
    for (;;) {
        std::uint32_t version = 0;
        if (const std::uint32_t result = Connect(robot, ids, &version); result != 0) return result;
        if (!robot.VersionReported()) {
            // A unit that does not answer (it hangs, or is busy past the reads) has reported
            // no version, so it is no firmware to update: its status is waited for, with the
            // link's time-out events to the caller, who may give it up; once it answers, its
            // version is read again. One that answers its status but never its version would
            // be read for ever, with nobody asked: it is given up after kVersionSeconds.
            if (Negative(robot.GetStatus(false, true, CHandler::kStatusSeconds)))
                return Close(StartupResult::UnitSilent);
            const std::uint64_t now = clock_.NowMs();
            if (!statusSince) statusSince = now;
            if (now - *statusSince < std::uint64_t{kVersionSeconds} * 1000) continue;
            LeaveOut(unit, ids, robot.DevicePath());
            return 0;
        }
        Report(StartupCode::STARTUP_FOUNDCOMPORT);
        version &= 0xFFFF;
        if (version == kCurrentFirmware) break;
        if (version >= 1 && version <= kOldestFirmware) return Close(StartupResult::FirmwareTooOld);
        if (updated) return Close(StartupResult::FirmwareStillWrong);
        if (Report(StartupCode::STARTUP_UPDATEAVAILABLE) != CallbackAnswer::AcceptFirmwareUpdate)
            return Fail(StartupResult::UpdateDeclined);
        if (const std::uint32_t r = robot.UpdateFirmware(); r != 0)
            return Close(StartupResult::UpdateFailed + r);
        updated = true;
        Report(StartupCode::STARTUP_UPDATECOMPLETE);
    }
    robot.GetStatus(false, true, CHandler::kStatusSeconds);

    if (burners > 0) {
        for (std::size_t b = 0; b < ids.driveDeviceIds.size(); ++b) {
            if (ids.driveDeviceIds[b].empty()) continue;
            if (parts_.drives->Find(ids.driveDeviceIds[b]) < 0) return Close(StartupResult::DriveNotListed);
            Report(StartupCode::STARTUP_FOUNDDRIVE);
        }
    }
    // A new program moves the arm's reference points: the unit is calibrated before use.
    if (updated) unit.Calibrate(context_, startup_, disc_);
    ++owner_.unitCount_;
    return 0;
}

void UnitStartup::Search::LeaveOut(CPrinterData& unit, const UnitDeviceIds& ids, const std::string& port) {
    const std::string text = "The unit of printer " + ids.printerDeviceId + " (robot port " + port +
                             ") answered its status but not its version for " +
                             std::to_string(kVersionSeconds) + " s: it is left out and did not start";
    owner_.Trace(text);
    owner_.Log(text);
    printerDeviceIds_[static_cast<std::size_t>(owner_.unitCount_)].clear();
    unit.Install(-1, {});
}

std::uint32_t UnitStartup::Search::FindPort(CHandler& robot, const UnitDeviceIds& ids) {
    for (int lookup = 1;; ++lookup) {
        const std::string path = hardware_.FindDevicePath(ids.bridgeDeviceId);
        if (!path.empty()) {
            robot.SetDevicePath(path);
            return 0;
        }
        if (lookup == kPortLookups) return Close(StartupResult::NoRobotPort);
        hardware_.Restart(ids.restartDeviceId);
    }
}

std::uint32_t UnitStartup::Search::Connect(CHandler& robot, const UnitDeviceIds& ids,
                                           std::uint32_t* version) {
    for (int round = 1;; ++round) {
        std::uint32_t result = 0;
        *version = 0;
        for (int call = 0; call < kConnectCalls && *version == 0; ++call)
            result = robot.ConnectRondeline(version);
        if (result != RobotResult::LinkLost) return 0;
        // The port would not open. A restart brings it back, perhaps under another name.
        if (round == kConnectRounds) return Close(StartupResult::NoRobotPort);
        hardware_.Restart(ids.restartDeviceId);
        if (const std::string path = hardware_.FindDevicePath(ids.bridgeDeviceId); !path.empty())
            robot.SetDevicePath(path);
    }
}

std::uint32_t UnitStartup::Search::NamePrinters() {
    std::string error;
    const auto listed = parts_.spooler ? parts_.spooler->ListPrinters(&error) : std::nullopt;
    if (!listed) {
        owner_.Trace("The printer list cannot be read: " + error);
        return Close(StartupResult::PrintersUnreadable);
    }
    std::vector<brisquel::spooler::PrinterInfo> printers;
    for (const auto& printer : *listed)
        if (!printer.remote) printers.push_back(printer);
    owner_.Trace(Format("%i printers installed", owner_.unitCount_));
    owner_.Trace(Format("%i printer drivers installed", static_cast<long long>(printers.size())));
    for (std::int32_t i = 0; i < owner_.unitCount_; ++i) {
        const std::string& wanted = printerDeviceIds_[static_cast<std::size_t>(i)];
        CPrinterData& unit = (*parts_.units)[static_cast<std::size_t>(i)];
        owner_.Trace("Searching for Instance ID " + wanted);
        bool named = false;
        for (const auto& printer : printers) {
            std::string id;
            if (unit.Printer().GetInstanceID(printer.name, &id) == 0) id.clear();
            owner_.Trace(printer.name + " Instance ID is " + id);
            if (!named && id == wanted) {
                unit.Printer().SetName(printer.name);
                named = true;
            }
        }
        if (!named) return Close(StartupResult::NoPrinterQueue);
    }
    return 0;
}

UnitStartup::UnitStartup(StartupParts parts) : parts_(std::move(parts)) {}

void UnitStartup::Trace(std::string_view text) const {
    if (parts_.trace)
        parts_.trace(text);
    else
        LibraryApp().DebugTrace(text);
}

void UnitStartup::Log(std::string_view text) const {
    if (parts_.log)
        parts_.log(text);
    else
        LibraryApp().WriteEventLog(-1, text);
}

std::uint32_t UnitStartup::GetFirstPrinter(std::uintptr_t context, std::int32_t systemWide,
                                           const RobotCallbackRecord& startup,
                                           const DiscCallbackRecord& disc) {
    Search search(*this, context, systemWide, startup, disc);
    return search.Run();
}

bool UnitStartup::GetNextPrinter(std::string* printerName, std::int32_t* driveType, std::uintptr_t context,
                                 const RobotCallbackRecord& robot) {
    if (unitCount_ <= 0 || nextUnit_ >= kUnitCount) return false;
    const std::int32_t index = nextUnit_;
    CPrinterData& unit = (*parts_.units)[static_cast<std::size_t>(index)];
    if (printerName) *printerName = unit.PrinterName();
    if (driveType) *driveType = unit.Printer().GetDriveType();
    --unitCount_;
    if (unit.Robot().CheckInk() == 127 && !robot.IsEmpty()) {
        if (robot.Call(index, RobotEventKind::InkButton, 0, 0, context) == CallbackAnswer::No)
            unit.Robot().ChangeInk(true);
    }
    ++nextUnit_;
    return true;
}

}  // namespace rondelinectrl
