#pragma once

#include <string>

#include "driver/plugins/monitor/PortIo.h"

namespace brisquel::monitor {

// A port that is opened for each document and closed at its end (what the system's port
// monitor does for a printer port). PortDevice is the real one; tests put fakes in its place.
class PortConnection : public PortIo {
public:
    // Opens the printer; Gone (with the reason) when it cannot be reached.
    virtual PortError Open(std::string* error = nullptr) = 0;
    // Closes the printer; a read or write running on another thread ends.
    virtual void Close() = 0;
};

}  // namespace brisquel::monitor
