#pragma once

#include <string>
#include <vector>

#include "jobmanager/controls/CCF_App.h"
#include "jobmanager/controls/CCF_FolderType.h"

namespace brisquel::controls {

// A CCF_App, one text, then a counted list of CCF_FolderType.
class CCF_DBFolderList : public CCF_Data {
public:
    CCF_App app;
    std::string text;
    std::vector<CCF_FolderType> folders;

    void Store(archive::Writer& writer) const override;
    // Appends each element read at the tail; on failure the list keeps those read before.
    bool Load(archive::Reader& reader) override;
};

}  // namespace brisquel::controls
