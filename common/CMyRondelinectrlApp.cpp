#include "common/CMyRondelinectrlApp.h"

#include "common/Paths.h"
#include "common/ShellFolder.h"

#include <dlfcn.h>

#include <system_error>
#include <utility>

namespace brisquel {
namespace {

// An address inside the file this code is linked into: the library's .so, or a test program.
void ModuleAnchor() {}

std::filesystem::path FolderOfThisModule() {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&ModuleAnchor), &info) != 0 && info.dli_fname != nullptr &&
        info.dli_fname[0] == '/') {
        return std::filesystem::path(info.dli_fname).parent_path() / "";
    }
    return paths::ProgramFolder() / "";
}

}  // namespace

CMyRondelinectrlApp::CMyRondelinectrlApp(BurnKitHooks burnKit, VersionInfo version,
                                         EventLog::LocalTimeSource localTime)
    : burnKit_(std::move(burnKit)),
      buildVersion_(std::move(version)),
      appDataFolder_(paths::AppDataFolder(kProgramName) / ""),
      log_(appDataFolder_, {}, std::move(localTime)) {}

CMyRondelinectrlApp::~CMyRondelinectrlApp() {
    ExitInstance();
}

bool CMyRondelinectrlApp::InitInstance() {
    if (running_) return true;  // a second start must not empty the trace or restart the kit
    moduleFolder_ = FolderOfThisModule();
    // A folder that cannot be made leaves the trace and the log silent; the library still runs.
    std::error_code ec;
    std::filesystem::create_directories(appDataFolder_, ec);
    trace_.Open(appDataFolder_, kTraceFileName);
    DebugTrace("CMyRondelinectrlApp::InitInstance");
    InitVersionInfo();
    burnKitStarted_ = burnKit_.start ? burnKit_.start() : false;
    running_ = true;
    return true;
}

int CMyRondelinectrlApp::ExitInstance() {
    if (!running_) return 0;
    DebugTrace("CMyRondelinectrlApp::ExitInstance");
    if (burnKitStarted_ && burnKit_.shutdown) burnKit_.shutdown();
    burnKitStarted_ = false;
    trace_.Close();
    running_ = false;
    return 0;
}

std::string CMyRondelinectrlApp::GetShellFolder(std::string_view valueName, bool doubleBackslash) {
    return brisquel::GetShellFolder(valueName, doubleBackslash);
}

void CMyRondelinectrlApp::DebugTrace(std::string_view text) {
    trace_.Write(text);
}

void CMyRondelinectrlApp::WriteEventLog(int device, std::string_view text) {
    log_.Write(device, text);
}

void CMyRondelinectrlApp::SetUnitNameSource(EventLog::UnitNameSource unitNames) {
    log_.SetUnitNameSource(std::move(unitNames));
}

void CMyRondelinectrlApp::InitVersionInfo() {
    version_ = buildVersion_;
    // Every part keeps its 16 bits (a 4-bit cut would turn 2.0.17.0 into 2.0.1.0).
    version_.major &= 0xFFFFu;
    version_.minor &= 0xFFFFu;
    version_.release &= 0xFFFFu;
    version_.build &= 0xFFFFu;
}

}  // namespace brisquel
