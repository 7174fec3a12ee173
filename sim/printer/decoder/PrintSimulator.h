#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sim/printer/decoder/PageDots.h"
#include "sim/printer/decoder/StreamTokenizer.h"

// Replays a command stream on a model of the printer: paper feed, carriage positions and the
// heads' nozzles, giving back where every dot lands on the page.
namespace brisquel::sim::printer {

// Dots per inch across the page in a print mode (mode codes 0, 1, 2, 4, 9, 10).
unsigned HorizontalResolution(unsigned modeCode);

struct PrintParams {
    // Print mode the stream was made for (0, 1, 2, 4, 9, 10); unset: worked out for each page
    // from its own bytes (InferModeCode).
    std::optional<unsigned> modeCode;
    unsigned model = 0;        // printer model 0, 1 or 2
    int32_t leftPosition = 0;  // page left position, 1/4800 inch
    int32_t originBase = 0;    // page origin value that means "no feed yet", 1/1200 inch
    // Alignment values the print positions were made with; unset: those of each page header.
    std::optional<unsigned> horizontal, colourBidi, monoBidi;
    // Bytes the decoded pages of one run may hold together before decoding gives up. A 120 mm
    // disc printed in mode code 2 takes about 130 MiB.
    size_t maxBytes = size_t{1} << 30;
};

// Planes of the decoded page: 0-2 colour head, 3 black head, 4-6 photo head.
struct SwathRecord {
    unsigned headType = 0;  // 1 colour, 2 black, 5 photo
    unsigned direction = 1;
    unsigned columns = 0;
    uint32_t printed[3] = {0, 0, 0};   // set bits per plane in the swath data
    uint32_t reported[3] = {0, 0, 0};  // the dot-count packets sent with it
    bool compressed = false;
};

struct PrintedPage {
    explicit PrintedPage(size_t maxBytes) : dots(maxBytes) {}
    unsigned rasterType = 0;
    unsigned headerWidth = 0;
    unsigned modeCode = 1;  // the one the page was decoded with
    // Times printed per (plane, row, column): rows in the mode's row resolution (1/600 inch for
    // mode codes 0 and 1, else 1/1200), columns in its horizontal data resolution.
    PageDots dots;
    std::vector<SwathRecord> swaths;
};

class PrintSimulator {
public:
    explicit PrintSimulator(const PrintParams& params) : params_(params) {}
    // Decodes the whole stream; false with a message on the first inconsistency.
    bool Run(std::span<const uint8_t> stream, std::string* error);
    const std::vector<PrintedPage>& Pages() const { return pages_; }
    bool JobEnded() const { return jobEnded_; }
    // Whether Run stopped at a swath cut short: its data ends in the zeros the printer's daemon
    // completes a cut job's last item with, begun inside the group that cannot be read, and
    // nothing prints after it. The job was stopped on its way; its stream is sound.
    bool CutShort() const { return cutShort_; }

private:
    bool Swath(const StreamToken& data, std::string* error);
    int32_t HeadOffset(unsigned headType, unsigned direction) const;

    PrintParams params_;
    // Mode code and alignment values of the current page.
    unsigned mode_ = 1;
    unsigned horizontal_ = 7, colourBidi_ = 10, monoBidi_ = 10;
    std::vector<PrintedPage> pages_;
    int64_t fed_ = 0;
    uint32_t pendingFeed_ = 0;
    uint32_t counts_[8] = {};
    bool maintenance_ = false;
    unsigned swathFlag_ = 0, swathColumns_ = 0;
    bool haveSwath_ = false;
    bool jobEnded_ = false;
    bool zeroTail_ = false;  // the swath that failed ends in zeros begun where it failed
    bool cutShort_ = false;
    std::vector<uint8_t> columns_;  // a compressed swath's data, kept for the next swath's
};

}  // namespace brisquel::sim::printer
