// The unit record's idle step and maintenance jobs, run by MaintenanceJobs on the record's
// parts.

#include "devicectl/exports/LibraryApp.h"
#include "devicectl/jobs/CPrinterData.h"

namespace rondelinectrl {

void CPrinterData::BuildMaintenance(UnitSetup& setup) {
    // The old jobs object goes first, because it may still hold a plain pointer to the robot view
    // that the next line replaces.
    maintenance_.reset();
    maintenanceRobot_ = std::make_unique<HandlerMaintenanceRobot>(*handler_);
    // Settled once here and copied into the window hook below, which runs long after this
    // function's locals are gone.
    const std::filesystem::path tool =
        setup.cartridgeTool.empty() ? DefaultCartridgeTool(LibraryApp().ModuleFolder()) : setup.cartridgeTool;

    MaintenanceJobs::Parts parts;
    parts.engine = engine_.get();
    // A robot given in the set-up takes precedence over the handler's own view. Only a plain
    // pointer is kept, so that robot must live as long as maintenance_.
    parts.robot = setup.maintenanceRobot ? setup.maintenanceRobot : maintenanceRobot_.get();
    parts.hasDrive = [this] { return printer_->GetDriveType() != 0; };
    parts.printsSent = [this] { return handOff_->PrintsSent(); };
    // Any value of CheckPrint() other than 0 counts as a label still pending.
    parts.labelPending = [this] { return handOff_->CheckPrint() != 0; };
    parts.openCartridgeWindow = [this, tool]() -> std::unique_ptr<CartridgeWindow> {
        // The queue name is read when the window opens, not when the parts are built. The result
        // is nullptr when the tool cannot be started.
        return CartridgeTool::Open(tool, printer_->GetName(),
                                   [](std::string_view line) { LibraryApp().DebugTrace(line); });
    };
    parts.log = [this](std::string_view text) { log_(Device(), text); };
    maintenance_ = std::make_unique<MaintenanceJobs>(std::move(parts));
}

// Like the jobs below, this uses maintenance_ directly, so BuildMaintenance has to run before any
// of them.
std::uint32_t CPrinterData::Idle(std::uintptr_t context, const RobotCallbackRecord& robot) {
    Trace("CPrinterData::Idle");
    return maintenance_->Idle(context, robot);
}

void CPrinterData::CancelPrint(std::uintptr_t context, const RobotCallbackRecord& robot) {
    Trace("CPrinterData::CancelPrint");
    maintenance_->CancelPrint(context, robot);
}

std::int32_t CPrinterData::Calibrate(std::uintptr_t context, const RobotCallbackRecord& robot,
                                     const DiscCallbackRecord& disc) {
    Trace("CPrinterData::Calibrate");
    return maintenance_->Calibrate(context, robot, disc);
}

std::int32_t CPrinterData::CalibrateMedia(std::uintptr_t context, const RobotCallbackRecord& robot) {
    Trace("CPrinterData::CalibrateMedia");
    return maintenance_->CalibrateMedia(context, robot);
}

std::uint32_t CPrinterData::ChangeInkManual(std::uintptr_t context, const RobotCallbackRecord& robot) {
    Trace("CPrinterData::ChangeInkManual");
    return maintenance_->ChangeInkManual(context, robot);
}

// closeTray is handed on as it came; the reset inside a twinplate run passes 0.
std::uint32_t CPrinterData::ResetMachine(std::uintptr_t context, std::int32_t closeTray,
                                         const RobotCallbackRecord& robot, const DiscCallbackRecord& disc) {
    Trace("CPrinterData::ResetMachine");
    return maintenance_->ResetMachine(context, closeTray, robot, disc);
}

}  // namespace rondelinectrl
