#pragma once

#include "common/CMyRondelinectrlApp.h"

namespace rondelinectrl {

// The library's one application object (trace, event log, folders, version), made on first
// use and kept for the life of the process or of the loaded library. Inside
// librondelinectrl.so it is started when the library is loaded and shut down when it is
// unloaded; in a test program it is made but never started (no trace, no folders).
brisquel::CMyRondelinectrlApp& LibraryApp();

}  // namespace rondelinectrl
