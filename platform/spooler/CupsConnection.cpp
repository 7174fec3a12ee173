/*
 * Turns a server setting into an open scheduler connection and builds the error texts for failed
 * CUPS calls.
 */
#include "platform/spooler/CupsConnection.h"

#include <cstdlib>

namespace brisquel::spooler {

std::string LastError(std::string_view what) {
    const char* text = cupsLastErrorString();
    return std::string(what) + ": " + (text != nullptr ? text : "unknown spooler error");
}

Http Connect(const std::string& server, std::string* error) {
    std::string host = server.empty() ? cupsServer() : server;
    int port = ippPort();
    // A leading '/' means a socket path, kept whole. "host:8631" splits into host and 8631; in
    // "[::1]" a ']' follows the last colon, so the default port stays.
    if (!host.empty() && host[0] != '/') {
        if (auto colon = host.rfind(':');
            colon != std::string::npos && host.find(']', colon) == std::string::npos) {
            port = std::atoi(host.c_str() + colon + 1);
            host.resize(colon);
        }
    }
    http_t* http =
        httpConnect2(host.c_str(), port, nullptr, AF_UNSPEC, HTTP_ENCRYPTION_IF_REQUESTED, 1, 30000, nullptr);
    if (http == nullptr) SetError(error, "cannot reach the print spooler at " + host);
    return Http(http);
}

}  // namespace brisquel::spooler
