/*
 * Starts and ends what the job manager shares for its whole life: folders, trace, branding and the
 * list of temporary files. InitInstance must run before the folders and branding are read by
 * others. The running_ flag lets the destructor call ExitInstance again without repeating the
 * clean-up.
 */
#include "jobmanager/app/CSpindlecastApp.h"

#include <system_error>

#include "common/Paths.h"
#include "platform/settings/Key.h"

namespace brisquel::jobmanager {

CSpindlecastApp::CSpindlecastApp(VersionInfo version) : version_(std::move(version)) {}

CSpindlecastApp::~CSpindlecastApp() {
    ExitInstance();
}

void CSpindlecastApp::InitInstance() {
    if (running_) return;
    running_ = true;
    programFolder_ = paths::ProgramFolder();
    dataFolder_ = paths::AppDataFolder(kProgramName);
    libraryDataFolder_ = paths::AppDataFolder(kLibraryProgramName);
    installedDataFolder_ = paths::InstalledDataFolder();
    for (const auto& folder : {dataFolder_, libraryDataFolder_}) {
        // A folder that cannot be made shows up later, where a file in it fails.
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
    }
    // Comes after the folders were created, because the trace lives in the data folder.
    trace_.Open(dataFolder_, kTraceFileName);
    trace_.Write("CSpindlecastApp::InitInstance");
    branding_ = ReadBranding(settings::Key(settings::Hive::Machine, kBrandingKey));
    trace_.Write("CSpindlecastApp::InitVersionInfo");
}

int CSpindlecastApp::ExitInstance() {
    if (!running_) return 0;
    running_ = false;
    std::vector<std::filesystem::path> files;
    {
        std::lock_guard lock(tempMutex_);
        // Taken out under the lock and deleted without it, so a thread that registers a file does
        // not wait for the disk.
        files.swap(tempFiles_);
    }
    for (const auto& file : files) {
        std::error_code ec;
        std::filesystem::remove(file, ec);
    }
    trace_.Write("CSpindlecastApp::ExitInstance");
    trace_.Close();
    return 0;
}

void CSpindlecastApp::RegisterTemporaryFile(const std::filesystem::path& path) {
    std::lock_guard lock(tempMutex_);
    tempFiles_.push_back(path);
}

std::function<void(const std::filesystem::path&)> CSpindlecastApp::TemporaryFileRegistrar() {
    // The function holds a plain this, so it must not be called once the application object is
    // gone.
    return [this](const std::filesystem::path& path) { RegisterTemporaryFile(path); };
}

std::vector<std::filesystem::path> CSpindlecastApp::TemporaryFiles() const {
    std::lock_guard lock(tempMutex_);
    return tempFiles_;
}

void CSpindlecastApp::OpenDocumentFile(const std::string& path) {
    trace_.Write("CSpindlecastApp::OpenDocumentFile");
    if (opener_) opener_(path);
}

}  // namespace brisquel::jobmanager
