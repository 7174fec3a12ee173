/*
 * Gives each PortError a short fixed text for messages; the views refer to string literals, so
 * they stay valid without an owner.
 */
#include "driver/plugins/monitor/PortIo.h"

namespace brisquel::monitor {

std::string_view toString(PortError error) {
    switch (error) {
        case PortError::None:
            return "none";
        case PortError::Gone:
            return "gone";
        case PortError::OutOfPaper:
            return "out of paper";
        case PortError::TimedOut:
            return "timed out";
    }
    return "unknown";
}

}  // namespace brisquel::monitor
