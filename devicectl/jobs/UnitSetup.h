#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "common/Clock.h"
#include "devicectl/burner/DriveRecord.h"
#include "devicectl/jobs/JobDevices.h"
#include "devicectl/jobs/MaintenanceRobot.h"
#include "devicectl/robot/RobotUnitServices.h"
#include "platform/burnkit/BurnKit.h"
#include "platform/serial/SerialDevice.h"
#include "platform/spooler/Spooler.h"

namespace rondelinectrl {

// What start-up learns of a unit and hands to its record (CPrinterData::Install).
struct UnitSetup {
    std::string printerName;
    std::int32_t driveType = 0;
    std::string robotPort;         // the bridge's serial port
    std::string bridgeDeviceId;    // to find the port again
    std::string restartDeviceId;   // the USB device restarted when the port vanished
    std::int32_t burnerCount = 0;  // 0 to 4
    // The start-up drive list's entries of the unit's burners (index and record); a record
    // must outlive the unit record's use of it.
    std::array<std::int32_t, 4> driveListIndex{-1, -1, -1, -1};
    std::array<DriveRecord*, 4> drives{};

    // The parts the record works on. Empty: the production ones (a termios port, the system
    // clock, the library's burning kit, the CUPS scheduler, the library's event log). The
    // virtual unit and the tests put their own here.
    std::unique_ptr<brisquel::serial::SerialDevice> port;
    brisquel::Clock* clock = nullptr;
    // The burners' clock when it is not the unit's (a test's manual clock of their own, so
    // that the job's and the robot's sleeps do not run out the burners' time limits).
    brisquel::Clock* burnerClock = nullptr;
    brisquel::burnkit::BurnKit* kit = nullptr;
    std::shared_ptr<brisquel::spooler::Spooler> spooler;
    DeviceRestarter* restarter = nullptr;
    FirmwareImages* images = nullptr;
    // What the job engine drives instead of the adapters over the unit's robot link and
    // burners (scripted scenarios of the jobs).
    JobRobot* jobRobot = nullptr;
    std::array<JobBurner*, 4> jobBurners{};
    // What the idle step and the maintenance jobs use of the robot link beyond that, and the
    // printer driver's tool that shows the cartridge window (empty: the one beside the library).
    MaintenanceRobot* maintenanceRobot = nullptr;
    std::filesystem::path cartridgeTool;
    // Event log lines (device index or -1, text).
    std::function<void(int device, std::string_view text)> log;
};

}  // namespace rondelinectrl
