#pragma once

#include "platform/process/ChildProcess.h"

namespace brisquel::driver::ui {

// Starts a program of its own (no shell: the program and its arguments as they stand) that
// runs on after the caller. With `wait`, returns only when it has ended, keeping this thread's
// Qt events running meanwhile (no frozen window), and `result` tells how it ended; without,
// it is let go at once. False (with the reason in `result`) when it could not be started.
bool ProcessStart(const process::StartInfo& info, bool wait, process::Result* result = nullptr);

}  // namespace brisquel::driver::ui
