#pragma once

#include "common/EventLog.h"
#include "common/TraceWriter.h"
#include "common/VersionInfo.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace brisquel {

// Starts and stops the burning kit for the library; the kit itself lives elsewhere.
struct BurnKitHooks {
    std::function<bool()> start;     // true when the kit started
    std::function<void()> shutdown;  // called at exit only when start succeeded
};

// The device control library's application object: its folders, the debug trace, the event
// log, its version texts and the burning kit's start and stop. The library owns exactly one
// for its whole life (created when it is loaded, InitInstance, ..., ExitInstance).
//
// DebugTrace and WriteEventLog may be called from any thread between InitInstance and
// ExitInstance; the rest belongs to the thread that loads and unloads the library.
class CMyRondelinectrlApp {
public:
    static constexpr const char* kProgramName = "RondelineCtrl";
    static constexpr const char* kTraceFileName = "debug.txt";
    static constexpr const char* kProductName = "Rondelinectrl";

    explicit CMyRondelinectrlApp(BurnKitHooks burnKit = {},
                                 VersionInfo version = VersionInfo::FromBuild(kProductName),
                                 EventLog::LocalTimeSource localTime = {});
    ~CMyRondelinectrlApp();
    CMyRondelinectrlApp(const CMyRondelinectrlApp&) = delete;
    CMyRondelinectrlApp& operator=(const CMyRondelinectrlApp&) = delete;

    // Module folder, application-data folder (created, failures ignored), the trace when
    // "debug.txt" exists there, the version, the burning kit. Always true; a second call
    // before ExitInstance does nothing.
    bool InitInstance();
    // Replaces the burning kit's hooks; takes effect at the next InitInstance/ExitInstance.
    void SetBurnKitHooks(BurnKitHooks burnKit) { burnKit_ = std::move(burnKit); }
    // Trace, burning kit shut down, trace closed. Returns 0. Safe to call twice.
    int ExitInstance();

    // See brisquel::GetShellFolder ("AppData" is the XDG data home).
    static std::string GetShellFolder(std::string_view valueName, bool doubleBackslash);

    void DebugTrace(std::string_view text);
    // device 0..4: that unit (skipped when its printer name is empty); 5: the external
    // drive; any other value (the library uses -1): no unit.
    void WriteEventLog(int device, std::string_view text);
    // Printer names of the units for the event log; set by the library once units are known.
    void SetUnitNameSource(EventLog::UnitNameSource unitNames);

    void InitVersionInfo();
    const std::string& GetProductName() const { return version_.productName; }
    const std::string& GetCopyright() const { return version_.copyright; }
    std::uint32_t GetVersionMajor() const { return version_.major; }
    std::uint32_t GetVersionMinor() const { return version_.minor; }
    std::uint32_t GetVersionRelease() const { return version_.release; }
    std::uint32_t GetVersionBuild() const { return version_.build; }

    // Folder of the library's own file (or of the program it is linked into), with a
    // trailing '/'.
    const std::filesystem::path& ModuleFolder() const { return moduleFolder_; }
    // $XDG_DATA_HOME/Brisquel/RondelineCtrl/
    const std::filesystem::path& AppDataFolder() const { return appDataFolder_; }
    bool BurnKitStarted() const { return burnKitStarted_; }

    TraceWriter& Trace() { return trace_; }
    EventLog& Log() { return log_; }

private:
    BurnKitHooks burnKit_;
    VersionInfo buildVersion_;
    VersionInfo version_;
    std::filesystem::path moduleFolder_;
    std::filesystem::path appDataFolder_;
    TraceWriter trace_;
    EventLog log_;
    bool burnKitStarted_ = false;
    bool running_ = false;
};

}  // namespace brisquel
