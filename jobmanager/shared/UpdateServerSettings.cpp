/*
 * Reads the update host and public key from the machine hive and builds the address of an update
 * folder from its parts.
 */
#include "jobmanager/shared/UpdateServerSettings.h"

#include "platform/settings/Key.h"

namespace brisquel::appshared {

UpdateServerSettings UpdateServerSettings::FromMachineHive() {
    const settings::Key key(settings::Hive::Machine, kUpdateSettingsKey);
    UpdateServerSettings result;
    result.host = key.GetString(kUpdateHostValue).value_or("");
    const std::optional<std::string> publicKey = key.GetString(kUpdatePublicKeyValue);
    // The built-in key replaces only an absent value; a malformed one gives no key at all.
    result.publicKey = ParsePublicKey(publicKey ? *publicKey : std::string(kBuiltInUpdatePublicKey));
    return result;
}

std::string UpdateBaseAddress(std::string_view host, std::string_view folder, std::string_view channel) {
    std::string address;
    if (host.find("://") == std::string_view::npos) address = "http://";
    address += host;
    while (address.ends_with('/')) address.pop_back();
    address += "/downloads/Software/";
    address += folder;
    address += '/';
    address += channel;
    address += '/';
    return address;
}

}  // namespace brisquel::appshared
