#pragma once

#include <cstdint>
#include <string>

namespace brisquel {

// Product texts and version numbers of a deliverable. Each part keeps 16 bits (0..65535).
struct VersionInfo {
    std::string productName;
    std::string copyright;
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    std::uint32_t release = 0;
    std::uint32_t build = 0;

    // The suite's version as the build system sets it (project VERSION), with the given
    // product name and the suite's copyright text.
    static VersionInfo FromBuild(std::string productName);
};

}  // namespace brisquel
