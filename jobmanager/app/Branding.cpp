/*
 * Fills the branding texts from a settings key by walking a table that pairs each value's name
 * with the field it sets.
 */
#include "jobmanager/app/Branding.h"

#include <utility>

#include "platform/settings/Key.h"

namespace brisquel::jobmanager {

Branding ReadBranding(const settings::Key& key) {
    Branding branding;
    const std::pair<const char*, std::string*> fields[] = {
        {"UnitModel", &branding.UnitModel},
        {"VendorName", &branding.VendorName},
        {"UpdateChannel", &branding.UpdateChannel},
        {"WebSite", &branding.WebSite},
        {"OnlineHelpAddress", &branding.OnlineHelpAddress},
        {"FaqAddress", &branding.FaqAddress},
        {"ManualFile", &branding.ManualFile},
        {"QuickStartFile", &branding.QuickStartFile},
        {"SecondLink", &branding.SecondLink},
    };
    for (const auto& [name, field] : fields) {
        // When the key gives no value, the field keeps the default from the struct, so a partly
        // filled key is fine.
        if (auto value = key.GetString(name)) *field = std::move(*value);
    }
    return branding;
}

}  // namespace brisquel::jobmanager
