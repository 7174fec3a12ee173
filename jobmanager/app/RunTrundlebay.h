#pragma once

namespace brisquel::jobmanager {

// The whole program: the application object, the single-instance guard (a later start hands
// its file to the running one and ends), the main dialog until it has closed, the exit.
// Returns the exit code: 0, or 1 when the start could neither run nor hand over.
int RunTrundlebay(int argc, char** argv);

}  // namespace brisquel::jobmanager
