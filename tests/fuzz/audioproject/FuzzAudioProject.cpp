// Audio project reader on arbitrary text: no crash, and a project read whole either refuses
// to be written (a text with a carriage return) or writes and reads back the same tracks.

#include "jobmanager/projects/CAudioProjectFile.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using brisquel::jobmanager::CAudioProjectFile;
    CAudioProjectFile project;
    if (!project.ReadText(std::string_view(reinterpret_cast<const char*>(data), size))) return 0;
    std::string text;
    if (!project.ToText(&text)) return 0;
    CAudioProjectFile again;
    if (!again.ReadText(text) || again.Tracks() != project.Tracks()) std::abort();
    if (again.GetAlbumTitle() != project.GetAlbumTitle()) std::abort();
    return 0;
}
