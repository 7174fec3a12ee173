/*
 * Sets up what the designer needs at start-up: folders, branding, version, the undo manager, fonts
 * and label templates. The constructor gathers the folders and texts and publishes the undo
 * manager process-wide; LoadFonts and LoadTemplateList are separate later steps that read from the
 * installed data folder.
 */
#include "designer/editor/app/CTwinplateApp.h"

#include <QFontDatabase>
#include <QString>

#include "common/Paths.h"
#include "designer/editor/undo/UndoManager.h"

namespace brisquel::designer {
namespace {

constexpr const char* kRoot = "Software\\Glimmerpad\\Glimmerpad\\";

}  // namespace

Branding Branding::Read() {
    const settings::Key key(settings::Hive::Machine, std::string(kRoot) + "Branding");
    Branding b;
    // A value missing from the settings leaves the member's default in place.
    const auto read = [&key](const char* name, std::string& value) {
        if (auto v = key.GetString(name)) value = *v;
    };
    read("VendorName", b.vendorName);
    read("UpdateChannel", b.updateChannel);
    read("VendorSite", b.vendorSite);
    read("VendorSiteUrl", b.vendorSiteUrl);
    read("FaqUrl", b.faqUrl);
    read("QuickstartFile", b.quickstartFile);
    read("ManualFile", b.manualFile);
    read("LogoUrl", b.logoUrl);
    return b;
}

CTwinplateApp::CTwinplateApp()
    : programFolder_(paths::ProgramFolder()),
      dataFolder_(paths::AppDataFolder("Glimmerpad")),
      installedData_(paths::InstalledDataFolder()),
      branding_(Branding::Read()),
      version_(VersionInfo::FromBuild("Glimmerpad")),
      undo_(std::make_unique<CUndoManager>()) {
    std::error_code ec;
    std::filesystem::create_directories(dataFolder_, ec);  // a failure only loses saved settings
    SetTheUndoManager(undo_.get());
}

CTwinplateApp::~CTwinplateApp() {
    // Withdrawn before undo_ is destroyed, so that the process-wide pointer does not dangle.
    SetTheUndoManager(nullptr);
}

settings::Key CTwinplateApp::Profile(const std::string& section) {
    return settings::Key(settings::Hive::User, std::string(kRoot) + section);
}

int CTwinplateApp::LoadFonts() const {
    int added = 0;
    std::error_code ec;
    // With the error code, a missing folder gives an empty range and the count stays 0.
    for (const auto& entry : std::filesystem::directory_iterator(installedData_ / "fonts", ec)) {
        if (!entry.is_regular_file(ec)) continue;
        // Qt returns -1 for a file it cannot take as a font; such a file is not counted.
        if (QFontDatabase::addApplicationFont(QString::fromStdString(entry.path().string())) >= 0) ++added;
    }
    return added;
}

std::vector<CTemplateFile> CTwinplateApp::LoadTemplateList(
    const std::function<void(const std::string&)>& onError) const {
    return LoadTemplates(installedData_ / "Templates", [&onError](const std::string& message) {
        // Calling an empty std::function would throw, hence the test.
        if (onError) onError(message);
    });
}

}  // namespace brisquel::designer
