#include "driver/core/Trace_Config.h"

#include "common/Paths.h"

namespace brisquel::core {

Trace_Config Load_Trace_Config() {
    Trace_Config config;
    config.folder = paths::AppDataFolder("qovasdic");
    return config;
}

}  // namespace brisquel::core
