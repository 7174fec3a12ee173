#include "devicectl/exports/WorkerStart.h"

namespace rondelinectrl {

const char* toString(WorkerStart start) {
    switch (start) {
        case WorkerStart::Started:
            return "Started";
        case WorkerStart::Refused:
            return "Refused";
        case WorkerStart::AlreadyRunning:
            return "AlreadyRunning";
    }
    return "?";
}

}  // namespace rondelinectrl
