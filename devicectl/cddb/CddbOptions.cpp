#include "devicectl/cddb/CddbOptions.h"

namespace brisquel::cddb {

CddbOptions LoadCddbOptions() {
    return CddbOptions{};
}

CddbSite SiteOf(const CddbOptions& options) {
    return CddbSite{options.host, options.port, options.scriptPath};
}

}  // namespace brisquel::cddb
