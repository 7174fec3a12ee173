/*
 * Stores the app block, a site count and then the sites; Load reads them back in that same order.
 */
#include "jobmanager/controls/CCF_WebSites.h"

namespace brisquel::controls {

void CCF_WebSites::Store(archive::Writer& writer) const {
    app.Store(writer);
    writer.WriteCount(sites.size());
    for (const CCF_WebSite& site : sites) site.Store(writer);
}

bool CCF_WebSites::Load(archive::Reader& reader) {
    sites.clear();
    if (!app.Load(reader)) return false;
    // Each site takes at least its two one-byte string lengths.
    const std::size_t count = reader.ReadCount(2);
    // Stops at the first failed read: the half-read site is dropped and the earlier ones stay.
    for (std::size_t i = 0; i < count && !reader.Failed(); ++i) {
        CCF_WebSite site;
        if (site.Load(reader)) sites.push_back(std::move(site));
    }
    return !reader.Failed();
}

}  // namespace brisquel::controls
