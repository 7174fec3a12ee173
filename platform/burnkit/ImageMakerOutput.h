#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace brisquel::burnkit {

// The DVD-video image maker warns and goes on when it leaves a file out ("File <path> is not
// readable - ignoring", "Unknown file type (fifo) <path> - ignoring and continuing.", "Unable
// to stat file ...", a folder it cannot open, a link it does not follow) and still ends with
// success: the image then lacks the file. Such a line fails the image.
bool SaysAFileWasLeftOut(std::string_view line);

// What the image maker wrote, kept line by line up to a bound (its text goes into the event
// log, which must stay readable): the lines that say a file was left out come first, so
// that they are never the part cut off.
class ImageMakerOutput {
public:
    void Add(std::string_view line);
    bool LeftAFileOut() const { return !leftOut_.empty(); }
    bool Empty() const { return leftOut_.empty() && other_.empty() && dropped_ == 0; }
    // Every line kept, the left-out ones first, joined by " | "; "(no output)" when there was
    // none.
    std::string Text() const;

private:
    static constexpr std::size_t kMostBytes = 4096;
    static constexpr std::size_t kLongestLine = 1024;
    std::vector<std::string> leftOut_;
    std::vector<std::string> other_;
    std::size_t bytes_ = 0;
    std::size_t dropped_ = 0;
};

}  // namespace brisquel::burnkit
