#pragma once

#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "common/TraceWriter.h"
#include "common/VersionInfo.h"
#include "jobmanager/app/Branding.h"
#include "jobmanager/app/ProfileSettings.h"

namespace brisquel::jobmanager {

// The job manager's application object: its folders, the debug trace, the branding texts,
// the version, the profile and the temporary project files that the editors register. One
// exists for the life of the program; the main dialog and the editors get it by reference.
//
// InitInstance and ExitInstance belong to the GUI thread; Trace and RegisterTemporaryFile
// may be called from any thread.
class CSpindlecastApp {
public:
    static constexpr const char* kProgramName = "Trundlebay";
    static constexpr const char* kLibraryProgramName = "RondelineCtrl";
    static constexpr const char* kTraceFileName = "guidebug.txt";
    static constexpr const char* kInstanceName = "Brisquel Pallimore";

    explicit CSpindlecastApp(VersionInfo version = VersionInfo::FromBuild("Trundlebay"));
    // Runs ExitInstance when it has not run.
    ~CSpindlecastApp();
    CSpindlecastApp(const CSpindlecastApp&) = delete;
    CSpindlecastApp& operator=(const CSpindlecastApp&) = delete;

    // Program folder, the data folders (created; an existing one is fine, a failure is
    // silent), the trace when "guidebug.txt" exists in the data folder, the branding from the
    // machine hive and the version.
    void InitInstance();
    // Deletes the registered temporary project files (failures ignored) and closes the
    // trace. Returns 0. A second call does nothing.
    int ExitInstance();

    // A project written under a temporary name, deleted at exit.
    void RegisterTemporaryFile(const std::filesystem::path& path);
    // The registration as the editors are given it.
    std::function<void(const std::filesystem::path&)> TemporaryFileRegistrar();
    std::vector<std::filesystem::path> TemporaryFiles() const;

    // Hands a job or queue file to the main window (it opens it as File › Open does, without
    // the file dialog); nothing before the main window has set its opener.
    void OpenDocumentFile(const std::string& path);
    void SetDocumentOpener(std::function<void(const std::string&)> opener) { opener_ = std::move(opener); }

    const std::filesystem::path& ProgramFolder() const { return programFolder_; }
    const std::filesystem::path& DataFolder() const { return dataFolder_; }
    const std::filesystem::path& LibraryDataFolder() const { return libraryDataFolder_; }
    // The installed data (manuals, pictures): share/brisquel beside the program.
    const std::filesystem::path& InstalledDataFolder() const { return installedDataFolder_; }
    const Branding& GetBranding() const { return branding_; }
    const VersionInfo& Version() const { return version_; }
    ProfileSettings& Profile() { return profile_; }
    RecentFileList& Recent() { return recent_; }
    TraceWriter& Trace() { return trace_; }

private:
    VersionInfo version_;
    std::filesystem::path programFolder_;
    std::filesystem::path dataFolder_;
    std::filesystem::path libraryDataFolder_;
    std::filesystem::path installedDataFolder_;
    Branding branding_;
    ProfileSettings profile_;
    RecentFileList recent_;
    TraceWriter trace_;
    mutable std::mutex tempMutex_;
    std::vector<std::filesystem::path> tempFiles_;
    std::function<void(const std::string&)> opener_;
    bool running_ = false;
};

}  // namespace brisquel::jobmanager
