/*
 * Turns a conversion status into a lowercase word; a value outside the enumerators leaves the
 * switch and gives "unknown".
 */
#include "devicectl/audio/AudioTypes.h"

namespace brisquel::audio {

const char* ToString(ConversionStatus status) {
    switch (status) {
        case ConversionStatus::Done:
            return "done";
        case ConversionStatus::Failed:
            return "failed";
        case ConversionStatus::Cancelled:
            return "cancelled";
    }
    return "unknown";
}

}  // namespace brisquel::audio
