/*
 * Sorts the image maker's output lines into those that report a skipped file and the rest, under a
 * shared byte budget. Add classifies each line before it applies the budget, and Text joins what
 * was kept and counts what was dropped.
 */
#include "platform/burnkit/ImageMakerOutput.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace brisquel::burnkit {

namespace {

std::string Lower(std::string_view text) {
    std::string lower(text);
    // Taking unsigned char matters: std::tolower is undefined for negative values, which bytes of
    // non-ASCII paths can give.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

}  // namespace

bool SaysAFileWasLeftOut(std::string_view line) {
    // Lower case: the tool's spelling of these varies between its messages.
    static constexpr std::array<std::string_view, 9> kWords = {"not readable",
                                                               "- ignoring",
                                                               "ignored - continuing",
                                                               "ignoring file ",
                                                               "unable to open directory",
                                                               "unable to stat file",
                                                               "unknown file type",
                                                               "cannot open '",
                                                               "can't open '"};
    const std::string lower = Lower(line);
    return std::any_of(kWords.begin(), kWords.end(),
                       [&](std::string_view word) { return lower.find(word) != std::string::npos; });
}

void ImageMakerOutput::Add(std::string_view line) {
    // Cut before the search, so a phrase past the first 1024 characters goes unnoticed.
    line = line.substr(0, kLongestLine);
    const bool leftOut = SaysAFileWasLeftOut(line);
    // With the separator each line is given in Text.
    const std::size_t bytes = line.size() + 3;
    // The first left-out line gets in even over budget, since LeftAFileOut depends on it.
    // Otherwise three 1024-character lines take 3081 bytes, a fourth would make 4108 and is
    // dropped, yet a later short one still fits.
    if (bytes_ + bytes > kMostBytes && !(leftOut && leftOut_.empty())) {
        ++dropped_;
        return;
    }
    bytes_ += bytes;
    (leftOut ? leftOut_ : other_).emplace_back(line);
}

std::string ImageMakerOutput::Text() const {
    std::string text;
    for (const auto* lines : {&leftOut_, &other_}) {
        for (const std::string& line : *lines) text += (text.empty() ? "" : " | ") + line;
    }
    if (dropped_ > 0) text += " | (" + std::to_string(dropped_) + " more lines)";
    // Kept lines that are all empty also end here.
    return text.empty() ? "(no output)" : text;
}

}  // namespace brisquel::burnkit
