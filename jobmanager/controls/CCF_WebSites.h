#pragma once

#include <vector>

#include "jobmanager/controls/CCF_App.h"
#include "jobmanager/controls/CCF_WebSite.h"

namespace brisquel::controls {

// A CCF_App followed by a counted list of CCF_WebSite.
class CCF_WebSites : public CCF_Data {
public:
    CCF_App app;
    std::vector<CCF_WebSite> sites;

    void Store(archive::Writer& writer) const override;
    // On failure the list holds the sites read before it.
    bool Load(archive::Reader& reader) override;
};

}  // namespace brisquel::controls
