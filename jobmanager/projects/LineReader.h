#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace brisquel::jobmanager {

// Reads the lines of a project file held in memory. Lines come back as UTF-8, without their
// line end: bytes that are not valid UTF-8 are read as Windows-1252, the code page of files
// made by older versions. A last line without a line end is still a
// line; an empty text has no lines.
class LineReader {
public:
    enum class CrRule {
        // Data and mixed projects: a carriage return ends the line and takes the one byte
        // after it with it, so "\r\n" ends one line and "\rX" loses the X.
        kCrTakesNextByte,
        // Audio projects: only a line feed ends a line; one carriage return before it is
        // dropped.
        kCrBeforeLineFeed,
    };

    explicit LineReader(std::string_view text, CrRule rule = CrRule::kCrTakesNextByte)
        : text_(text), rule_(rule) {}

    // The next line, or nothing at the end of the text.
    std::optional<std::string> ReadLine();

    bool AtEnd() const { return pos_ >= text_.size(); }
    std::size_t BytesLeft() const { return text_.size() - pos_; }

private:
    std::string_view text_;
    CrRule rule_;
    std::size_t pos_ = 0;
};

}  // namespace brisquel::jobmanager
