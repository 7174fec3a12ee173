#pragma once

#include "driver/core/Inkjet_Printer.h"

namespace brisquel::core {

// The trace switches of both monitors for a new printer object. Tracing stays off until the
// switches say otherwise; trace files go to the core's private application-data folder.
Trace_Config Load_Trace_Config();

}  // namespace brisquel::core
