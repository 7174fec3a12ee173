/*
 * Replays a tokenised printer stream and works out which page row and column each fired nozzle
 * hits. Run walks the tokens in order: a page header opens a new page and reloads the mode and
 * alignment values, while packets update the paper feed, the dot counts and the pending swath
 * settings. Swath data goes to Swath, which expands it if needed, takes the carriage correction
 * from HeadOffset and adds dots to the newest page. A swath therefore needs an earlier page header
 * and a swath command of its own. The first failure ends the run, and pages decoded up to then are
 * kept.
 */
#include "sim/printer/decoder/PrintSimulator.h"

#include <algorithm>
#include <bit>
#include <limits>

#include "sim/printer/decoder/ModeInference.h"
#include "sim/printer/decoder/SwathDecoder.h"

namespace brisquel::sim::printer {

namespace {

struct ModelValues {
    int32_t printOrigin, headOffset, step, monoBase, colourBase;
};
// Model 1 has its own set of values; any other number gets the second set, so models 0 and 2 place
// their dots alike.
ModelValues Values(unsigned model) {
    if (model == 1) return {12077 + 8192, 4240, 8, 16, 10};
    return {10140 + 8192, 3024, 12, 15, 12};
}

// The offsets are counted in nozzles, one per plane, and are subtracted from the nozzle number.
// Plane 0 of a three-plane head, at 184, therefore prints 184 nozzle steps above plane 2, at 0.
struct HeadGeometry {
    unsigned nozzles;
    unsigned offsets[3];
    unsigned planes;
};

// The black head uses 192 or 208 nozzles; the swath flag says which (column bytes not 24).
HeadGeometry Geometry(unsigned headType, unsigned raster, bool wideColumns) {
    if (headType != 2) return {64, {184, 92, 0}, 3};
    const unsigned n = wideColumns ? 208 : 192;
    const unsigned offset = raster == 10 ? 0 : (n == 208 ? 20 : 34);
    return {n, {offset, 0, 0}, 1};
}

std::string Amount(size_t bytes) {
    if (bytes >= (size_t{1} << 20)) return std::to_string(bytes >> 20) + " MiB";
    return std::to_string(bytes) + " bytes";
}

// After a cut job's completed item the daemon sends only the print's end: no page and no
// swath data follow.
bool NothingPrintsAfter(std::span<const StreamToken> tokens) {
    // An empty span gives true, so a swath that is the stream's last token also counts as having
    // nothing after it.
    return std::none_of(tokens.begin(), tokens.end(), [](const StreamToken& token) {
        return token.kind == TokenKind::PageHeader ||
               (token.kind == TokenKind::Packet && token.Command() == 0x46);
    });
}

}  // namespace

unsigned HorizontalResolution(unsigned modeCode) {
    switch (modeCode) {
        case 0:
            return 300;
        case 1:
            return 600;
        case 4:
            return 2400;
        case 9:
            return 4800;
        default:
            return 1200;
    }
}

// Gives the carriage position, in 1/4800 inch, that matches page column 0 before the left position
// is added. Model 1 in mode 1 with the black head gives 20269 + 4240 = 24509 for direction 1;
// direction 2 with an alignment value of 10 adds (8 + 10) * 4 - 40 = 32.
int32_t PrintSimulator::HeadOffset(unsigned headType, unsigned direction) const {
    const ModelValues m = Values(params_.model);
    const bool mode0 = mode_ == 0;
    int32_t k = m.printOrigin;
    if (headType != 1) {
        k += m.headOffset;
        if (direction == 2) {
            const int32_t v = static_cast<int32_t>(monoBidi_);
            if (!mode0)
                k += (m.step + v) * 4 - 40;
            else if (params_.model != 1)
                k += (m.step + m.monoBase + v) * 4 - 40;
            else
                k += static_cast<int16_t>((m.step - 10 + v) * 52 * 4 / 20);
        }
    } else {
        const int32_t shift = params_.model == 1 ? 5 : -4;
        // A horizontal alignment of 7 is neutral and leaves just the model's shift: 8 * 5 = 40
        // units for model 1, 8 * -4 = -32 for the others.
        k = k - m.headOffset + 8 * (static_cast<int32_t>(horizontal_) - 7 + shift) + (mode0 ? 1 : 0);
        if (direction == 2) {
            const int32_t v = static_cast<int32_t>(colourBidi_);
            if (!mode0)
                k += (m.step + v) * 4 - 40;
            else if (params_.model != 1)
                k += (m.step + m.colourBase + v) * 4 - 40;
            else
                k += (m.step - 10 + v) * 52 * 4 / 30;
        }
    }
    return k;
}

bool PrintSimulator::Run(std::span<const uint8_t> stream, std::string* error) {
    auto fail = [&](const std::string& message) {
        if (error) *error = message;
        return false;
    };
    TokenizeResult t = TokenizeStream(stream);
    if (!t.error.empty()) return fail(t.error + " at offset " + std::to_string(t.errorOffset));
    const std::span<const StreamToken> tokens(t.tokens);
    for (size_t i = 0; i < tokens.size(); ++i) {
        const StreamToken& token = tokens[i];
        if (token.kind == TokenKind::PageHeader) {
            size_t next = i + 1;
            while (next < tokens.size() && tokens[next].kind != TokenKind::PageHeader) ++next;
            // The mode is inferred from the header and all tokens up to the next header, so it is
            // settled before the page's first swath is placed.
            mode_ = params_.modeCode ? *params_.modeCode : InferModeCode(tokens.subspan(i, next - i));
            // The pages of a run share one budget.
            size_t used = 0;
            for (const PrintedPage& p : pages_) used += p.dots.MemoryBytes();
            // Clamping keeps the unsigned subtraction from wrapping to a huge allowance; once the
            // budget is used up, a new page gets 0 bytes.
            PrintedPage& page = pages_.emplace_back(params_.maxBytes - std::min(used, params_.maxBytes));
            // Header fields are stored low byte first, while packet parameters read through
            // Param16 are high byte first.
            page.rasterType = token.bytes[8] | token.bytes[9] << 8;
            page.headerWidth = token.bytes[10] | token.bytes[11] << 8;
            page.modeCode = mode_;
            horizontal_ = params_.horizontal.value_or(token.bytes[26]);
            colourBidi_ = params_.colourBidi.value_or(token.bytes[28]);
            monoBidi_ = params_.monoBidi.value_or(token.bytes[30]);
            fed_ = 0;
            pendingFeed_ = 0;
            continue;
        }
        if (token.kind != TokenKind::Packet) continue;
        if (!token.checksumOk) return fail("bad checksum at offset " + std::to_string(token.offset));
        const uint8_t c = token.Command();
        // A dot count belongs to the last command that is not itself a dot count. A run of 0x80
        // packets after 0x30 or 0x32 is thus skipped as a whole and stays out of the next swath's
        // totals.
        if (c != 0x80) maintenance_ = (c == 0x30 || c == 0x32);
        switch (c) {
            case 0x65:
                if (token.data.size() < 4) return fail("short page origin");
                // This sets the feed instead of adding to it. The signed 64-bit type lets an
                // origin below originBase give a negative feed.
                fed_ = ((token.data[2] << 8) | token.data[3]) - int64_t{params_.originBase};
                break;
            case 0x23:
                fed_ += token.Param16(2);
                break;
            case 0x80:
                if (!maintenance_ && token.Param(1) >= 1 && token.Param(1) <= 7)
                    counts_[token.Param(1)] += (uint32_t{token.Param(2)} << 24) |
                                               (uint32_t{token.Param(3)} << 16) |
                                               (uint32_t{token.Param(4)} << 8) | token.Param(5);
                break;
            case 0x40:
                swathFlag_ = token.Param(1);
                swathColumns_ = token.Param16(2);
                haveSwath_ = true;
                break;
            case 0x42:
                // The feed is held back until the swath data has been placed; adding it here would
                // move that swath's own rows down the page.
                pendingFeed_ = token.Param16(4);
                break;
            case 0x46:
                if (!haveSwath_) return fail("swath data without a swath command");
                if (pages_.empty()) return fail("swath before any page header");
                if (!Swath(token, error)) {
                    // The run still fails in this case; cutShort_ and the replaced message only
                    // tell a stopped job from a malformed stream.
                    if (zeroTail_ && NothingPrintsAfter(tokens.subspan(i + 1))) {
                        cutShort_ = true;
                        return fail("swath cut short (completed with zeros) at offset " +
                                    std::to_string(token.offset));
                    }
                    return false;
                }
                // Each swath data packet uses up its swath command, and the counts restart at zero
                // so that the next record holds only its own.
                haveSwath_ = false;
                fed_ += pendingFeed_;
                pendingFeed_ = 0;
                std::fill(std::begin(counts_), std::end(counts_), 0);
                break;
            case 0x2A:
                if (token.Param(1) == 0x82) jobEnded_ = true;
                break;
            default:
                break;
        }
    }
    return true;
}

bool PrintSimulator::Swath(const StreamToken& token, std::string* error) {
    PrintedPage& page = pages_.back();
    const unsigned mode = mode_;
    const bool photoPage = page.rasterType == 15 || page.rasterType == 20;
    // In mode code 10 only the colour head prints, and bit 7 carries the row parity.
    const unsigned headType = (mode == 10 || (swathFlag_ & 0x80)) ? 1 : (photoPage ? 5 : 2);
    const HeadGeometry g = Geometry(headType, page.rasterType, swathFlag_ & 0x10);
    // Three planes of 64 nozzles take 24 bytes a column; the black head takes 24 for 192 nozzles
    // and 26 for 208.
    const unsigned columnBytes = headType == 2 ? g.nozzles / 8 : 24;
    const unsigned direction = (swathFlag_ & 1) ? 1 : 2;
    const bool compressed = token.Param(1) & 0x40;
    std::span<const uint8_t> columns = token.data;
    if (compressed) {
        size_t stoppedAt = 0;
        // The expected size is also the output limit, so surplus data fails here, while data that
        // expands to too little passes and is caught by the size check below.
        if (!DecompressColumns(token.data, columnBytes, size_t{swathColumns_} * columnBytes, columns_,
                               &stoppedAt)) {
            // Where the zeros that end the data begin: inside the group that cannot be read (at
            // most its head and a column of bytes from its start) when the job was cut there.
            size_t zeros = token.data.size();
            while (zeros > 0 && token.data[zeros - 1] == 0) --zeros;
            zeroTail_ = zeros < token.data.size() && zeros <= stoppedAt + 4 + columnBytes;
            if (error) *error = "bad compressed swath at offset " + std::to_string(token.offset);
            return false;
        }
        columns = columns_;
    }
    if (columns.size() != size_t{swathColumns_} * columnBytes) {
        if (error)
            *error = "swath data length does not match its columns at offset " + std::to_string(token.offset);
        return false;
    }
    SwathRecord record;
    record.headType = headType;
    record.direction = direction;
    record.columns = swathColumns_;
    record.compressed = compressed;
    if (headType == 1 && mode == 10) {
        // Dark and light inks of each plane: 1 with 6, 2 with 7, 3 with 5.
        const int light[3] = {6, 7, 5};
        for (int i = 0; i < 3; ++i) record.reported[i] = counts_[i + 1] + counts_[light[i]];
    } else if (headType == 1) {
        for (int i = 0; i < 3; ++i) record.reported[i] = counts_[i + 1];
    } else if (headType == 2) {
        record.reported[0] = counts_[4];
    } else {
        record.reported[0] = counts_[6], record.reported[1] = counts_[7], record.reported[2] = counts_[5];
    }

    const bool multi = mode == 2 || mode == 4 || mode == 9 || mode == 10;
    const int64_t rowsPerNozzle = multi ? 2 : 1;
    const int64_t feedPerRow = multi ? 1 : 2;
    // The feed counts 1/1200 inch, so a 1/600 inch row takes two units. The result is the row of
    // the last nozzle in a plane with offset 0: a feed of 35000 gives row 17499 in mode 1 and
    // 34999 in mode 2.
    const int64_t band = fed_ / feedPerRow - 1;
    const int32_t printStart = token.Param16(4);
    const int32_t pitch = mode == 0 ? 16 : 8;
    const int32_t pixelUnits = static_cast<int32_t>(4800 / HorizontalResolution(mode));
    const int32_t phases = pitch / pixelUnits;
    // Even nozzles are shifted by the same 128/4800 inch whatever the mode: 8 columns of 16 units
    // in mode 0, 16 of 8 in mode 1, 32 of 4 in mode 2.
    const int32_t evenShift = (mode == 0 ? 8 : 16) * phases;
    const int32_t k = HeadOffset(headType, direction) + params_.leftPosition;
    for (unsigned c = 0; c < swathColumns_; ++c) {
        const uint8_t* col = columns.data() + size_t{c} * columnBytes;
        // Direction 2 starts at its print start and runs backwards, so its successive columns step
        // down by the pitch.
        const int32_t position = printStart + (direction == 1 ? 1 : -1) * static_cast<int32_t>(c) * pitch;
        const int32_t pixel = (position - k) / pixelUnits;
        for (unsigned byte = 0; byte < columnBytes; ++byte) {
            if (col[byte] == 0) continue;
            const unsigned plane = headType == 2 ? 0 : byte / 8;
            // On a three-plane head, byte 17 is plane 2, group 1; its bit 0x10 has j = 3 and so
            // stands for nozzle 11.
            const unsigned group = headType == 2 ? byte : byte % 8;
            const int outPlane = headType == 1   ? static_cast<int>(plane)
                                 : headType == 2 ? 3
                                                 : 4 + static_cast<int>(plane);
            // The set bits, first bit first.
            for (unsigned bits = col[byte]; bits != 0;) {
                const unsigned j = static_cast<unsigned>(std::countl_zero(static_cast<uint8_t>(bits)));
                bits &= ~(0x80u >> j);
                ++record.printed[plane];
                const unsigned nozzle = group * 8 + j;
                // Widening the nozzle number first keeps the subtraction signed. In mode 1 with a
                // feed of 35000, nozzle 0 of colour plane 0 lands on row 0 - 63 - 184 + 17499 =
                // 17252. With two rows per nozzle, one sweep fills only every second row of a
                // plane.
                const int64_t row =
                    (int64_t{nozzle} - (g.nozzles - 1) - g.offsets[plane]) * rowsPerNozzle + band;
                const int32_t x = pixel - (nozzle % 2 == 0 ? evenShift : 0);
                if (row < std::numeric_limits<int>::min() || row > std::numeric_limits<int>::max()) {
                    if (error) *error = "dot row out of range at offset " + std::to_string(token.offset);
                    return false;
                }
                if (!page.dots.Add(outPlane, static_cast<int>(row), x)) {
                    if (error)
                        *error =
                            "the decoded pages need more than " + Amount(params_.maxBytes) + " of memory";
                    return false;
                }
            }
        }
    }
    // The record is added only once all dots are placed; a swath that fails midway leaves its
    // earlier dots on the page but no record.
    page.swaths.push_back(record);
    return true;
}

}  // namespace brisquel::sim::printer
