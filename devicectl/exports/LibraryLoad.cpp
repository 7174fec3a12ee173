// Built into librondelinectrl.so only: loading the library starts its application object
// (folders, the trace when "debug.txt" exists, the version), unloading shuts it down.
#include "devicectl/exports/LibraryApp.h"

namespace {

struct LibraryLifetime {
    LibraryLifetime() { rondelinectrl::LibraryApp().InitInstance(); }
    ~LibraryLifetime() { rondelinectrl::LibraryApp().ExitInstance(); }
    LibraryLifetime(const LibraryLifetime&) = delete;
    LibraryLifetime& operator=(const LibraryLifetime&) = delete;
};

// Made after LibraryApp's object (it makes it), so it is destroyed before it.
const LibraryLifetime lifetime;

}  // namespace
