/*
 * Fills the client's options from the settings store: the defaults stand first, and a stored value
 * replaces one only if it passes its check.
 */
#include "devicectl/cddb/CddbOptions.h"

#include "platform/settings/Key.h"

namespace brisquel::cddb {

CddbOptions LoadCddbOptions() {
    CddbOptions options;
    const settings::Key key(settings::Hive::Machine, kCddbSettingsKey);
    if (auto host = key.GetString("Host"); host && !host->empty()) options.host = *host;
    // The range is checked on the full dword before the narrowing cast; 65616 would otherwise turn
    // into port 80.
    if (auto port = key.GetDword("Port"); port && *port >= 1 && *port <= 65535) {
        options.port = static_cast<std::uint16_t>(*port);
    }
    if (auto path = key.GetString("ScriptPath"); path && !path->empty()) options.scriptPath = *path;
    if (auto timeout = key.GetDword("ReadTimeout"); timeout && *timeout > 0) options.readTimeoutMs = *timeout;
    if (auto timeout = key.GetDword("TotalTimeout"); timeout && *timeout > 0)
        options.totalTimeoutMs = *timeout;
    // Unlike the host, an empty string is taken here, because empty already selects the anonymous
    // words.
    if (auto user = key.GetString("HelloUser")) options.helloUser = *user;
    if (auto host = key.GetString("HelloHost")) options.helloHost = *host;
    return options;
}

CddbSite SiteOf(const CddbOptions& options) {
    return CddbSite{options.host, options.port, options.scriptPath};
}

}  // namespace brisquel::cddb
