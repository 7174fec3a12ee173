#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "jobmanager/shared/UpdateSignature.h"

namespace brisquel::appshared {

// Machine-hive key and values of the update server: the host (a name such as
// "updates.example.com", shown as is in messages and reached over http, or a whole
// "https://..." address) and the Ed25519 public key that update installers must be signed
// with, as 64 hexadecimal digits.
inline constexpr std::string_view kUpdateSettingsKey = "Software\\Brisquel\\Update";
inline constexpr std::string_view kUpdateHostValue = "Host";
inline constexpr std::string_view kUpdatePublicKeyValue = "PublicKey";

// The key used when the machine hive names none.
inline constexpr std::string_view kBuiltInUpdatePublicKey =
    "93dbf72f0eb99a4931d73bf6fbcf0e4677d6af205f0fa107019d797d79aec0c1";

struct UpdateServerSettings {
    std::string host;  // empty: no update server, nothing is checked
    // Nothing when the hive's key is not 64 hexadecimal digits: then no installer verifies.
    std::optional<UpdatePublicKey> publicKey;

    // Read from the machine hive (every call reads the settings again).
    static UpdateServerSettings FromMachineHive();
};

// The update folder's address: the host ("http://" in front unless it names its scheme),
// then "/downloads/Software/<folder>/<channel>/" where folder is "Updates_Trundlebay" for the
// job manager and "Updates_Glimmerpad" for the label designer.
std::string UpdateBaseAddress(std::string_view host, std::string_view folder, std::string_view channel);

}  // namespace brisquel::appshared
