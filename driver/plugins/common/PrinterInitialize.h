#pragma once

#include <string>
#include <string_view>

#include "platform/spooler/Spooler.h"

namespace brisquel::driver {

// What a new queue of the printer needs before its first job: the per-printer settings with
// their defaults (a queue whose settings exist keeps them), and, when the options file says
// DefaultPrinter=1, the queue as the user's default destination. Run by whoever creates a
// queue.
bool InitializePrinter(spooler::Spooler& spooler, std::string_view queue, std::string* error = nullptr);

}  // namespace brisquel::driver
