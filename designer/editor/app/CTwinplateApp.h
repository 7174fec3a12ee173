#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/VersionInfo.h"
#include "designer/document/TemplateFile.h"
#include "platform/settings/Key.h"

namespace brisquel::designer {

class CUndoManager;

// The installation's branding texts (machine hive, Software\Glimmerpad\Glimmerpad\Branding);
// an empty value switches off what uses it.
struct Branding {
    std::string vendorName;
    std::string updateChannel = "Glimmerpad_Corbelwind";
    std::string vendorSite;
    std::string vendorSiteUrl;
    std::string faqUrl;
    std::string quickstartFile = "manuals/corbelwind_quickstart.pdf";
    std::string manualFile = "manuals/corbelwind_manual.pdf";
    std::string logoUrl;

    static Branding Read();
};

// The designer's application object: its folders, branding, version and the process's undo
// manager, and the start-up steps both modes share (fonts, templates). Lives on the GUI thread
// for the whole run; a Qt application object must exist before the fonts are loaded.
class CTwinplateApp {
public:
    CTwinplateApp();
    ~CTwinplateApp();
    CTwinplateApp(const CTwinplateApp&) = delete;
    CTwinplateApp& operator=(const CTwinplateApp&) = delete;

    int exitCode = 0;
    // Drawing quality of labels and owner-drawn controls: anti-aliasing and high-quality
    // pixel offsets (QPainter's Antialiasing and SmoothPixmapTransform hints).
    bool antialias = true;
    bool smoothPixmaps = true;

    const std::filesystem::path& ProgramFolder() const { return programFolder_; }
    const std::filesystem::path& DataFolder() const { return dataFolder_; }
    const std::filesystem::path& InstalledData() const { return installedData_; }
    const Branding& GetBranding() const { return branding_; }
    const VersionInfo& Version() const { return version_; }
    // The user profile section Software\Glimmerpad\Glimmerpad\<section>.
    static settings::Key Profile(const std::string& section = "Settings");

    // Adds every font file of share/brisquel/fonts to the application's fonts (system fonts
    // come from fontconfig); gives the number added.
    int LoadFonts() const;
    // The label templates of share/brisquel/Templates; each file that fails is told to
    // `onError` ("Error opening %s template file."), which may be empty (print mode).
    std::vector<CTemplateFile> LoadTemplateList(const std::function<void(const std::string&)>& onError) const;

private:
    std::filesystem::path programFolder_;
    std::filesystem::path dataFolder_;
    std::filesystem::path installedData_;
    Branding branding_;
    VersionInfo version_;
    std::unique_ptr<CUndoManager> undo_;
};

}  // namespace brisquel::designer
