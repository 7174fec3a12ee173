#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "common/Clock.h"
#include "devicectl/burner/CDVDBurnerGrabber.h"
#include "devicectl/exports/CallbackRecord.h"
#include "devicectl/hardware/CHardware.h"
#include "devicectl/hardware/DriveTable.h"
#include "devicectl/hardware/UnitModels.h"
#include "devicectl/jobs/CPrinterData.h"
#include "platform/spooler/Spooler.h"

namespace rondelinectrl {

// Results of the search that are not a unit count.
namespace StartupResult {
inline constexpr std::uint32_t Declined = 0xFFFF0000;  // STARTUP_START answered 0
inline constexpr std::uint32_t TooFewDrives = 0xFFFE0000;
inline constexpr std::uint32_t TooManyDrives = 0xFFFD0000;
inline constexpr std::uint32_t NoRobotPort = 0xFFFC0000;
inline constexpr std::uint32_t FirmwareTooOld = 0xFFFB0000;  // version 1 to 0x129
inline constexpr std::uint32_t FirmwareStillWrong = 0xFFFA0000;
inline constexpr std::uint32_t UpdateDeclined = 0xFFF90000;
inline constexpr std::uint32_t UpdateFailed = 0xFFF80000;  // plus the update's result
inline constexpr std::uint32_t DriveNotListed = 0xFFF70000;
// The printer list cannot be allocated: no cause on Linux, never given.
inline constexpr std::uint32_t NoMemoryForPrinters = 0xFFF60000;
inline constexpr std::uint32_t PrintersUnreadable = 0xFFF50000;
inline constexpr std::uint32_t NoPrinterQueue = 0xFFF40000;
// The unit's robot answered neither its version nor its status, and the search's caller gave
// the wait for it up.
inline constexpr std::uint32_t UnitSilent = 0xFFF30000;
}  // namespace StartupResult

// What the search works with. The library fills it with the machine's parts; tests and the
// virtual unit put their own.
struct StartupParts {
    CHardware* hardware = nullptr;
    DriveTable* drives = nullptr;
    std::array<CPrinterData, 5>* units = nullptr;
    std::function<UnitModelTable()> loadModels;
    std::shared_ptr<brisquel::spooler::Spooler> spooler;
    // The temporary burner object's surroundings for the drives' device queries.
    BurnerEnvironment driveQuery;
    FirmwareImages* images = nullptr;
    // Gives unit `index` its parts (port, clocks, kit) before it is installed; may be empty.
    std::function<void(std::int32_t index, UnitSetup& setup)> equip;
    // The debug trace; empty: the library's.
    std::function<void(std::string_view)> trace;
    // The event log; empty: the library's.
    std::function<void(std::string_view)> log;
    // The clock the wait for a unit's version is measured on; null: the system clock.
    brisquel::Clock* clock = nullptr;
};

// The search for the units on the PC and the hand-out of what it found: the module-wide
// start-up state (unit count, next unit, drive list) over its parts. Runs on the caller's
// thread; no other function of the library may run during a search.
class UnitStartup {
public:
    static constexpr std::uint32_t kCurrentFirmware = 0x182;
    static constexpr std::uint32_t kOldestFirmware = 0x129;
    static constexpr int kPortLookups = 4;
    static constexpr int kConnectCalls = 4;
    static constexpr int kConnectRounds = 3;
    // A unit that answers its status but has not reported its version this long after its
    // first status answer is left out: it is named in the trace and the event log, and the
    // search goes on with the other units.
    static constexpr std::uint32_t kVersionSeconds = 30;

    explicit UnitStartup(StartupParts parts);

    // The search: the number of units found (0 to 5) or a StartupResult.
    std::uint32_t GetFirstPrinter(std::uintptr_t context, std::int32_t systemWide,
                                  const RobotCallbackRecord& startup, const DiscCallbackRecord& disc);
    // The next unit's printer name and drive type, once per unit; false after the last one.
    // Asks the unit's robot whether the ink button was pressed (127): then kind 33 goes to
    // `robot` with the unit's index, and an answer of 0 sets the unit's change-ink flag.
    bool GetNextPrinter(std::string* printerName, std::int32_t* driveType, std::uintptr_t context,
                        const RobotCallbackRecord& robot);

    std::int32_t UnitCount() const { return unitCount_; }
    DriveTable& Drives() { return *parts_.drives; }

private:
    class Search;
    void Trace(std::string_view text) const;
    void Log(std::string_view text) const;

    StartupParts parts_;
    std::int32_t unitCount_ = 0;
    std::int32_t nextUnit_ = 0;
};

}  // namespace rondelinectrl
