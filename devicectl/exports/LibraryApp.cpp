/*
 * Builds the application object once, on the first call, even when several threads make that call
 * together.
 */
#include "devicectl/exports/LibraryApp.h"

namespace rondelinectrl {

brisquel::CMyRondelinectrlApp& LibraryApp() {
    static brisquel::CMyRondelinectrlApp app;
    return app;
}

}  // namespace rondelinectrl
