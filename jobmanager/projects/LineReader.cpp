/*
 * Splits text into lines by one of two line-end rules and decodes each line after it is cut out.
 * The reader keeps a view and a position, so the caller's text must outlive it.
 */
#include "jobmanager/projects/LineReader.h"

#include "platform/archive/TextCodec.h"

namespace brisquel::jobmanager {

std::optional<std::string> LineReader::ReadLine() {
    if (AtEnd()) return std::nullopt;
    std::string_view rest = text_.substr(pos_);
    std::string_view line;
    if (rule_ == CrRule::kCrTakesNextByte) {
        size_t end = rest.find_first_of("\r\n");
        if (end == std::string_view::npos) {
            line = rest;
            pos_ = text_.size();
        } else {
            line = rest.substr(0, end);
            // For "a\r\nb" this skips two bytes and lands on "b". A carriage return as the very
            // last byte counts alone, which keeps the position within the text.
            size_t ending = rest[end] == '\r' && end + 1 < rest.size() ? 2 : 1;
            pos_ += end + ending;
        }
    } else {
        size_t end = rest.find('\n');
        if (end == std::string_view::npos) {
            line = rest;
            pos_ = text_.size();
        } else {
            line = rest.substr(0, end);
            pos_ += end + 1;
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        }
    }
    return archive::DecodeSystemText(line);
}

}  // namespace brisquel::jobmanager
