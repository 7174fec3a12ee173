#pragma once

#include "designer/editor/app/CommandLine.h"

namespace brisquel::designer {

// The designer with its window: start-up, the main window until it is closed, then the start
// of a downloaded update. Gives the process's exit code.
int RunInteractive(int& argc, char** argv, const CommandLine& line);

}  // namespace brisquel::designer
