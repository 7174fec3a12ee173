#pragma once

#include <cstdint>
#include <string>

#include "devicectl/cddb/CddbTypes.h"

namespace brisquel::cddb {

// What the CDDB client can be told from outside. Defaults are the client's own; the settings
// store may name others (LoadCddbOptions).
struct CddbOptions {
    std::string host = "gnudb.gnudb.org";
    std::uint16_t port = 80;
    std::string scriptPath = "/~cddb/cddb.cgi";
    // Longest wait for the next bytes of a reply.
    std::uint32_t readTimeoutMs = 2000;
    // Longest time one whole exchange (connect, request, reply) may take, so a server that
    // trickles bytes cannot hold the caller for ever.
    std::uint32_t totalTimeoutMs = 30000;
    // Words of the hello; empty means the fixed anonymous ones, so that no identity of the
    // user or the machine reaches a public server unless the user sets it.
    std::string helloUser;
    std::string helloHost;
};

// The settings key of the options, in the machine hive: values "Host" and "ScriptPath"
// (strings), "Port", "ReadTimeout" and "TotalTimeout" (dwords, milliseconds), "HelloUser" and
// "HelloHost" (strings).
inline constexpr const char* kCddbSettingsKey = "Software\\Torvane\\RondelineCtrl\\CDDB";

// The options as configured: each value that is set (and usable: a port from 1 to 65535, a
// time-out above 0) replaces its default above. Re-reads the settings on every call.
CddbOptions LoadCddbOptions();

// The site the options name.
CddbSite SiteOf(const CddbOptions& options);

}  // namespace brisquel::cddb
