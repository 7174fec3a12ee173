#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace brisquel::process {

// Cuts a byte stream into lines, however it is split into reads. "\r\n", "\n" and "\r" each
// end one line (so "\n\r" gives an empty line between its neighbours), also when the "\r\n"
// pair is split between two reads. A line that reaches maxLineBytes without an end is
// delivered in pieces of that size, so a child cannot make the reader hold unbounded memory.
class LineSplitter {
public:
    using LineHandler = std::function<void(std::string_view line)>;
    static constexpr std::size_t kDefaultMaxLineBytes = 1 << 20;

    explicit LineSplitter(std::size_t maxLineBytes = kDefaultMaxLineBytes);

    // Delivers every line that the bytes complete, without its line end.
    void Feed(std::span<const char> bytes, const LineHandler& onLine);
    // End of the stream: delivers a partial last line, if any.
    void Finish(const LineHandler& onLine);

private:
    std::size_t maxLineBytes_;
    std::string pending_;
    bool afterCarriageReturn_ = false;
};

}  // namespace brisquel::process
