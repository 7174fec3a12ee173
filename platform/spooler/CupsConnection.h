#pragma once

#include <cups/cups.h>

#include <memory>
#include <string>
#include <string_view>

// Connections and messages of the CUPS client calls (internal to the spooler layer).
namespace brisquel::spooler {

struct HttpCloser {
    void operator()(http_t* http) const { httpClose(http); }
};
struct IppDeleter {
    void operator()(ipp_t* ipp) const { ippDelete(ipp); }
};
using Http = std::unique_ptr<http_t, HttpCloser>;
using Ipp = std::unique_ptr<ipp_t, IppDeleter>;

inline void SetError(std::string* error, std::string text) {
    if (error != nullptr) *error = std::move(text);
}

// `what` followed by libcups' last error text.
std::string LastError(std::string_view what);

// A connection to the scheduler named by `server` (see CupsSpooler); null with the reason.
Http Connect(const std::string& server, std::string* error);

}  // namespace brisquel::spooler
