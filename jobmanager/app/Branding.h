#pragma once

#include <filesystem>
#include <string>

namespace brisquel::settings {
class Key;
}

namespace brisquel::jobmanager {

// The deployment's texts: read once at start-up from the machine hive's key
// "Software\Trundlebay\Trundlebay\Branding" (one string value per field, named as the
// field), each missing value taking its default. Read-only afterwards.
struct Branding {
    std::string UnitModel = "Corbelwind 388K";
    std::string VendorName = "Brisquel ";
    std::string UpdateChannel = "Trundlebay_Corbelwind";
    std::string WebSite = "www.brisquel.example.org";
    // Empty: the deployment has no support page and Help › Online Support is left out.
    std::string OnlineHelpAddress;
    std::string FaqAddress;
    // Below the installed data folder.
    std::string ManualFile = "manuals/corbelwind_manual.pdf";
    std::string QuickStartFile = "manuals/corbelwind_quickstart.pdf";
    std::string SecondLink;
};

inline constexpr const char* kBrandingKey = "Software\\Trundlebay\\Trundlebay\\Branding";

Branding ReadBranding(const settings::Key& key);

}  // namespace brisquel::jobmanager
