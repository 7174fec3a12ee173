#include "common/VersionInfo.h"

#include <utility>

namespace brisquel {

// BRISQUEL_VERSION_* and BRISQUEL_COPYRIGHT come from the build system (project VERSION).
VersionInfo VersionInfo::FromBuild(std::string productName) {
    VersionInfo info;
    info.productName = std::move(productName);
    info.copyright = BRISQUEL_COPYRIGHT;
    info.major = BRISQUEL_VERSION_MAJOR & 0xFFFFu;
    info.minor = BRISQUEL_VERSION_MINOR & 0xFFFFu;
    info.release = BRISQUEL_VERSION_RELEASE & 0xFFFFu;
    info.build = BRISQUEL_VERSION_BUILD & 0xFFFFu;
    return info;
}

}  // namespace brisquel
