/*
 * Opens the user's settings key and reads the failure-label choices from it. Each value is
 * optional: an absent one leaves what FailureLabelDefaults was constructed with.
 */
#include "jobmanager/lists/FailureLabelProfile.h"

namespace brisquel::lists {

settings::Key SettingsProfileKey() {
    return settings::Key(settings::Hive::User, "Software\\Trundlebay\\Trundlebay\\Settings");
}

jobmanager::FailureLabelDefaults ReadFailureLabelDefaults(const settings::Key& key) {
    jobmanager::FailureLabelDefaults defaults;
    // The cast reinterprets the stored unsigned value as signed, so 0xFFFFFFFF becomes -1.
    if (const auto value = key.GetDword("FailedBurn"))
        defaults.failedBurn = static_cast<std::int32_t>(*value);
    if (const auto value = key.GetDword("FailedOther"))
        defaults.failedOther = static_cast<std::int32_t>(*value);
    if (auto value = key.GetString("FailedBurnPRN")) defaults.failedBurnPrn = std::move(*value);
    if (auto value = key.GetString("FailedOtherPRN")) defaults.failedOtherPrn = std::move(*value);
    return defaults;
}

}  // namespace brisquel::lists
