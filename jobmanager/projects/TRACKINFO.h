#pragma once

#include <cstdint>
#include <string>

namespace brisquel::jobmanager {

// One audio track of an audio or mixed project, as the track list shows it.
struct TRACKINFO {
    std::string name;    // the source file as the list shows it (for a converted track, the file converted)
    std::string title;   // CD-Text title
    std::string author;  // CD-Text performer
    std::string path;    // the audio file that is burned
    std::string time;    // play time "%u:%2.2u:%2.2u"
    std::uint64_t size = 0;  // the number of the list's size column (kilobytes)

    bool operator==(const TRACKINFO&) const = default;
};

}  // namespace brisquel::jobmanager
