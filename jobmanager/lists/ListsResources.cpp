#include "jobmanager/lists/ListsResources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE must be used outside any namespace.
static void RegisterListsResources() {
    Q_INIT_RESOURCE(lists);
}

namespace brisquel::lists {

void LoadListsResources() {
    static const bool registered = [] {
        RegisterListsResources();
        return true;
    }();
    (void)registered;
}

}  // namespace brisquel::lists
