// Swath emission, carriage planning and the page, job and product-returns ends of the writer.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "driver/formatter/Command_Writer.h"
#include "driver/formatter/Pass_Mask.h"
#include "driver/formatter/SwathCompressor.h"
#include "driver/formatter/Writer_Units.h"

namespace brisquel::formatter {

// Takes the swath by value, so the shifts and widening below stay local, but the dots behind its
// data pointer can change because SplitSwath clears some in place. A split swath goes out as two
// sweeps over the same rows: the first carries feedBefore, the second the original feedAfter, and
// the paper does not move between them.
void Command_Writer::Emit_Swath(Swath_Descriptor swath, void* context) {
    out_.SetTarget(context, callback_);
    const uint32_t feedAfter = swath.feedAfter;
    swath.start += leftPosition_;
    swath.end += leftPosition_;
    // The next swath's range is shifted too, because the carriage planning compares it with this
    // one's.
    swath.nextStart += leftPosition_;
    swath.nextEnd += leftPosition_;
    AddBlankColumns(swath);
    size_t packed = 0;
    if (splitEnabled_ && Dense_Test(swath)) {
        SplitSwath(swath);
        swath.feedAfter = 0;
    } else if (page_.modeCode == 10) {
        // Mode code 10 swaths are always compressed; one that does not compress well enough
        // goes as two checkerboard halves. One that does is sent as compressed here.
        const size_t raw = static_cast<size_t>(swath.columns) * swath.columnBytes;
        // The compressed bytes stay in work_; passing their length on lets SendSwath use them
        // without compressing a second time.
        packed = CompressSwath(work_, {swath.data, raw}, swath.columnBytes, swath.direction);
        if (packed == 0 || packed >= 115141) {
            SplitSwath(swath);
            swath.feedAfter = 0;
            // work_ still holds the undivided swath, so the length must go back to zero for
            // SendSwath to compress the first half afresh.
            packed = 0;
        }
    }
    SendSwath(swath, packed);
    if (splitPending_) {
        splitPending_ = false;
        swath.feedAfter = feedAfter;
        swath.feedBefore = 0;
        // Points at the same offset in copy_, where SplitSwath left the second half. Direction and
        // columns are unchanged, so this half covers the same range.
        swath.data = copy_.data() + (swath.data - splitSource_);
        for (int i = 0; i < 6; ++i) swath.dots[i] = splitDots_[i];
        SendSwath(swath);
    }
}

// Widens the swath on its trailing side: a forward sweep gains columns at the end, a backward one
// at the start. A column is 16 position units wide in mode code 0 and 8 otherwise, so two extra
// columns in mode code 10 add 16 units. Nothing is cleared here, so the buffer must already hold
// blank columns on that side.
void Command_Writer::AddBlankColumns(Swath_Descriptor& s) {
    const int32_t b = (page_.modeCode == 10 && modelByte_ != 0) ? 2 : 1;
    const int32_t u = page_.modeCode == 0 ? 16 : 8;
    s.columns += b;
    if (s.direction == 1) {
        s.end += b * u;
    } else {
        s.start -= b * u;
        s.data -= static_cast<size_t>(b) * s.columnBytes;
    }
    // The next swath will be widened in the same way when it is emitted, so the planning must see
    // its wider range now.
    if (s.nextDirection == 1)
        s.nextEnd += b * u;
    else
        s.nextStart -= b * u;
}

// Tests blocks of 600 columns separately, so one dense stretch is enough to split a swath that is
// light on average. With 26-byte columns a block has 124800 dot places and the limit 62400 is
// exactly half; with 24-byte columns 57600 is half of 115200. Exactly half does not count as
// dense. A short last block meets the same limit, so 300 columns of 26 bytes can never pass it.
bool Command_Writer::Dense_Test(const Swath_Descriptor& s) const {
    if (s.headType == 1) return false;
    const uint32_t limit = s.headType == 2 ? 62400 : 57600;
    for (int32_t block = 0; block < s.columns; block += 600) {
        const int32_t n = std::min<int32_t>(600, s.columns - block);
        uint32_t bits = 0;
        const uint8_t* p = s.data + static_cast<size_t>(block) * s.columnBytes;
        for (size_t i = 0; i < static_cast<size_t>(n) * s.columnBytes; ++i) bits += kBitCount[p[i]];
        if (bits > limit) return true;
    }
    return false;
}

// Divides the dots into two complementary checkerboards. In an even column a full byte 0xFF leaves
// 0xAA in the first half and 0x55 in the second; odd columns swap the patterns. The first half
// overwrites the swath's own buffer and the second goes to copy_, which only grows and so may be
// longer than the swath.
void Command_Writer::SplitSwath(Swath_Descriptor& s) {
    splitPending_ = true;
    const size_t bytes = static_cast<size_t>(s.columns) * s.columnBytes;
    if (copy_.size() < bytes) copy_.resize(bytes);
    splitSource_ = s.data;
    uint32_t first[6] = {}, second[6] = {};
    for (int32_t c = 0; c < s.columns; ++c) {
        const uint8_t keepSecond = (c % 2 == 0) ? 0x55 : 0xAA;
        uint8_t* col = s.data + static_cast<size_t>(c) * s.columnBytes;
        uint8_t* out = copy_.data() + static_cast<size_t>(c) * s.columnBytes;
        for (unsigned i = 0; i < s.columnBytes; ++i) {
            // The copy must be taken before the next statement clears these dots from the source.
            out[i] = col[i] & keepSecond;
            col[i] &= static_cast<uint8_t>(~keepSecond);
            // Each half reports the dots it carries: one counter per plane of 8 bytes.
            const unsigned plane = s.headType == 2 ? 0 : i / 8;
            first[plane] += kBitCount[col[i]];
            second[plane] += kBitCount[out[i]];
        }
    }
    // The swath now reports only the first half's dots. The others wait in splitDots_ until
    // Emit_Swath sends the second half, so the running totals count each dot once.
    for (int i = 0; i < 6; ++i) {
        s.dots[i] = first[i];
        splitDots_[i] = second[i];
    }
}

// Sends one sweep in a fixed order: feed or page start, dot counts, maintenance, swath command,
// carriage move, then the data. A packed length above zero means work_ already holds this swath
// compressed; it is used only when the swath allows compression. A compressed length of zero means
// the data goes raw.
void Command_Writer::SendSwath(Swath_Descriptor& s, size_t packed) {
    const size_t raw = static_cast<size_t>(s.columns) * s.columnBytes;
    s.dataLength = static_cast<uint32_t>(raw);
    size_t compressed = 0;
    if (s.compress && raw > 0)
        compressed = packed > 0 ? packed : CompressSwath(work_, {s.data, raw}, s.columnBytes, s.direction);
    const uint8_t* payload = s.data;
    if (compressed > 0) {
        payload = work_.data();
    } else if (s.direction == 2 && raw > 0) {
        // Raw data in print order: last column first.
        scratch_.resize(raw);
        for (int32_t c = 0; c < s.columns; ++c)
            std::memcpy(scratch_.data() + static_cast<size_t>(c) * s.columnBytes,
                        s.data + static_cast<size_t>(s.columns - 1 - c) * s.columnBytes, s.columnBytes);
        payload = scratch_.data();
    }
    const size_t length = compressed > 0 ? compressed : raw;

    // The first swath's feed travels inside the page origin, which must go out before the page
    // load. For model byte 1 the origin holds back part of the feed and leaves it in feedBefore,
    // to be sent once the page is loaded.
    if (firstSwathPending_) {
        SendPageOrigin(s);
        SendPageLoad();
        if (modelByte_ == 1) SendLineFeed(s.feedBefore);
        firstPage_ = false;
        firstSwathPending_ = false;
    } else {
        SendLineFeed(s.feedBefore);
    }
    // The counts go first because they update the totals that MaintenanceCheck compares with its
    // thresholds.
    SendDotCounts(s);
    MaintenanceCheck(s);
    // An end before the start marks a swath with nothing to print. Its feeds and counts still go
    // out, but no carriage movement is planned.
    if (s.end < s.start) {
        SendLineFeed(s.feedAfter);
        out_.Flush();
        return;
    }
    carriage_ = s.direction == 1 ? rampHigh_ : rampLow_;
    colourSwath_ = s.headType == 1;
    // The order matters: PlanSweep sets the sweep end, AdjustSweepEnd may extend it, PlanMoveAfter
    // starts from the final value, and SendSwathCommand sends it and then clears it.
    PlanSweep(s);
    AdjustSweepEnd(s);
    PlanMoveAfter(s);
    SendSwathCommand(s);
    SendSwathMove(s);
    // The length has 22 bits: the top six share the flag byte with the compression bit 0x40. A
    // compressed length of 70000 (0x11170) gives flag 0x41, then 0x11 and 0x70.
    if (length >= (1u << 22) || !Fits16(printStart_)) return;
    PutPacket(Command::SwathData, static_cast<uint8_t>((compressed > 0 ? 0x40 : 0) | (length >> 16)),
              Hi(static_cast<uint32_t>(length)), Lo(static_cast<uint32_t>(length)),
              Hi(static_cast<uint32_t>(printStart_)), Lo(static_cast<uint32_t>(printStart_)));
    // Flushing first keeps the queued commands ahead of the payload that belongs to them.
    out_.Flush();
    out_.WriteDirect({payload, length});
    out_.Flush();
}

// Folds the first swath's feed into the vertical origin. That feed does not pass through
// SendLineFeed, so it is added to fedOnPage_ here, and a carry left from earlier feeds is dropped.
void Command_Writer::SendPageOrigin(Swath_Descriptor& s) {
    const auto& m = *model_;
    const uint16_t* fv = page_.sizeClass == 2   ? m.originEnvelope
                         : page_.sizeClass == 1 ? m.originSizeOne
                         : (page_.mediaClass == 2 || page_.mediaClass == 3 || page_.mediaClass == 5)
                             ? m.originMedia
                             : m.originOther;
    const uint32_t feed = s.feedBefore;
    int64_t v = static_cast<int64_t>(fv[1]) - extraTop4_ + feed + topPosition_;
    fedOnPage_ += feed;
    carry_ = 0;
    // Holds back an amount that depends on mode, scaling, raster type and whether the feed is a
    // multiple of 8. In mode code 2, unscaled, with raster type 10, a feed of 800 holds back 192
    // and a feed of 801 holds back 95.
    if (modelByte_ == 1) {
        uint32_t c = 0;
        const bool eight = feed % 8 == 0;
        const bool black = page_.rasterType == 10;
        switch (page_.modeCode) {
            case 2:
                c = page_.scaled ? (eight ? 32 : 15) : black ? (eight ? 192 : 95) : (eight ? 64 : 31);
                break;
            case 4:
                c = page_.scaled ? (eight ? 16 : 7) : black ? (eight ? 96 : 47) : (eight ? 32 : 15);
                break;
            case 9:
                c = page_.scaled ? (eight ? 8 : 3) : black ? (eight ? 48 : 23) : (eight ? 16 : 7);
                break;
            default:
                c = 0;
        }
        s.feedBefore = c;
        if (v >= c) v -= c;
    }
    if (!Fits16(v)) return;
    const bool scaled = page_.scaled;
    // The third value is the number of data bytes that follow. A scaled page adds the two bytes of
    // the bottom value.
    PutPacket(Command::PageOrigin, 0, scaled ? 6 : 4, 0, 0, 0);
    const uint32_t bottom = static_cast<uint32_t>(extraBottom4_ + 1500);
    const uint8_t data[6] = {
        Hi(fv[0]),  Lo(fv[0]), Hi(static_cast<uint32_t>(v)), Lo(static_cast<uint32_t>(v)),
        Hi(bottom), Lo(bottom)};
    out_.Append({data, scaled ? 6u : 4u});
}

// Picks the load variant. For model byte 1, size class 1 wins over everything else; mode code 0
// with size class 0 gives 0 for media class 1 but 1 for media class 2. Called with the first
// swath, or by End_Page when the page had none.
void Command_Writer::SendPageLoad() {
    uint8_t m;
    if (modelByte_ == 1) {
        if (page_.sizeClass == 1)
            m = 2;
        else if (page_.modeCode == 0 &&
                 (page_.sizeClass == 3 || (page_.mediaClass <= 1 && page_.sizeClass == 0)))
            m = 0;
        else
            m = 1;
    } else {
        m = (page_.sizeClass == 1 || page_.sizeClass == 2 || page_.mediaClass >= 3) ? 1 : 0;
    }
    PutPacket(Command::PageLoad, 0, m, 0, 0, 0);
}

void Command_Writer::SendPageEject() {
    // Computed in 64 bits so that a page fed past its length goes negative instead of wrapping.
    int64_t length = page_.sizeClass == 3 ? 16800 : int64_t{pageLength_} - fedForEject_ + 13200;
    // A page fed past its length ejects with no extra feed; a longer remainder is fed first.
    if (length < 0) length = 0;
    // With page length 100000 and 40000 already fed, the length is 73200: one feed of 65535 goes
    // first and the eject carries 7665. The length was worked out before the loop, so the feeds
    // counted inside it are not subtracted twice.
    while (length > 0xFFFF) {
        SendLineFeed(65535);
        length -= 65535;
    }
    PutPacket(Command::PageEject, page_.sizeClass == 3 ? 0x00 : 0x80, Hi(static_cast<uint32_t>(length)),
              Lo(static_cast<uint32_t>(length)), 0, 0);
}

// Includes whatever SendSwathMove could not fit into its own packet, and counts the feed for both
// the eject length and the page position.
void Command_Writer::SendLineFeed(uint32_t feed) {
    feed += carry_;
    carry_ = 0;
    for (uint16_t part : SplitLineFeed(feed)) PutPacket(Command::LineFeed, 0x80, Hi(part), Lo(part), 0, 0);
    fedForEject_ += feed;
    fedOnPage_ += feed;
}

// Adds to the running totals and reports the same dots. Totals 0-2 belong to head type 1, 3 to
// head type 2 and 4-6 to the other heads, whose packet numbers follow a different order: dots[2]
// goes as 5, dots[0] as 6 and dots[1] as 7. The three extra counts of mode code 10 are reported
// but not added to the totals.
void Command_Writer::SendDotCounts(const Swath_Descriptor& s) {
    if (s.headType == 1) {
        for (int i = 0; i < 3; ++i) totals_[i] += s.dots[i];
        for (uint8_t i = 0; i < 3; ++i) Put(DotCountPacket(i + 1, s.dots[i]));
        if (page_.modeCode == 10) {
            Put(DotCountPacket(6, s.dots[3]));
            Put(DotCountPacket(7, s.dots[4]));
            Put(DotCountPacket(5, s.dots[5]));
        }
    } else if (s.headType == 2) {
        totals_[3] += s.dots[0];
        Put(DotCountPacket(4, s.dots[0]));
    } else {
        for (int i = 0; i < 3; ++i) totals_[4 + i] += s.dots[i];
        Put(DotCountPacket(5, s.dots[2]));
        Put(DotCountPacket(6, s.dots[0]));
        Put(DotCountPacket(7, s.dots[1]));
    }
}

// Works in two steps: raise requests from totals and timers, then act on them when carriage and
// paper allow. A request that cannot be met yet stays set, and the sweep planning uses it to bring
// the carriage to the right side.
void Command_Writer::MaintenanceCheck(const Swath_Descriptor& s) {
    if (!servicePending_) {
        bool passed = false;
        if (s.headType == 1)
            passed =
                totals_[0] > thresholds_[0] || totals_[1] > thresholds_[1] || totals_[2] > thresholds_[2];
        else if (s.headType == 2)
            passed = totals_[3] > thresholds_[3];
        else
            passed =
                totals_[4] > thresholds_[4] || totals_[5] > thresholds_[5] || totals_[6] > thresholds_[6];
        if (passed) {
            servicePending_ = true;
            a1_ = s.headType == 5 ? 608 : 384;
            c1_ = 608;
            r1_ = 1;
        }
        if (page_.rasterType != 10 && colourTimer_ > 8000) colourSpit_ = true;
        if (page_.rasterType != 11 && page_.rasterType != 13 && blackTimer_ > 6000) blackSpit_ = true;
    }
    if (!servicePending_) {
        // A spit goes out only if the carriage already stands at or beyond the service position on
        // its side. At most one is sent per call, colour first.
        if (colourSpit_ && carriage_ >= model_->rightService) {
            SendSpit(true);
            colourTimer_ = 0;
            colourSpit_ = false;
        } else if (blackSpit_ && carriage_ <= model_->leftService) {
            SendSpit(false);
            blackTimer_ = 0;
            blackSpit_ = false;
        }
    } else if (uint64_t{fedOnPage_} * 3 <= uint64_t{pageLength_} * 2) {
        Service();
        servicePending_ = colourSpit_ = blackSpit_ = false;
        colourTimer_ = blackTimer_ = 0;
    }
}

// Works out where printing starts, where the carriage must start to gain its run-up, and where the
// sweep ends after an equal run-out. It then sends a separate move if the carriage is not placed
// for that start.
void Command_Writer::PlanSweep(const Swath_Descriptor& s) {
    const auto& m = *model_;
    const unsigned pc = (page_.modeCode == 0 || page_.modeCode == 10) ? 0 : 1;
    const int32_t lead = RunUp(pc, colourSwath_), tail = lead;
    int32_t g, e, c;
    if (s.direction == 1) {
        g = Print_Position(s.headType, s.start, 1);
        e = Print_Position(s.headType, s.end, 1) + tail;
        c = g - lead;
        // In mode codes 0 and 10 a sweep shorter than kFastMove is stretched to that length, at
        // its far end if there is room, otherwise at its start. The print position stays the same.
        if (pc == 0 && e - c < Model_Constants::kFastMove) {
            if (c + Model_Constants::kFastMove < m.RightLimit())
                e = c + Model_Constants::kFastMove;
            else
                c = e - Model_Constants::kFastMove;
        }
    } else {
        g = Print_Position(s.headType, s.end, 2);
        c = std::min(g + lead, m.RightLimit());
        e = Print_Position(s.headType, s.start, 2) - tail;
        if (pc == 0 && c - e < Model_Constants::kFastMove) {
            if (c - Model_Constants::kFastMove > m.Lowest())
                e = c - Model_Constants::kFastMove;
            else
                c = e + Model_Constants::kFastMove;
        }
    }
    sweepEnd_ = e;
    printStart_ = g;
    const int32_t both1 = 2 * RunUp(1, colourSwath_), both2 = 2 * RunUp(2, colourSwath_);
    // A forward sweep needs the carriage at or left of its start; an overshoot of up to 100 is
    // tolerated. Longer moves get the lower class numbers.
    if (s.direction == 1 && rampHigh_ > c) {
        const int32_t diff = rampHigh_ - c;
        if (diff <= 100 || carriage_ == m.leftService) return;
        unsigned cls = 2;
        if (diff >= Model_Constants::kFastMove)
            cls = 0;
        else if (diff >= both1)
            cls = 1;
        else if (diff < both2) {
            // The way back is too short for two run-ups of class 2. Without room on the left the
            // carriage first goes right to gain distance; otherwise the target itself is pushed
            // further left.
            if (rampLow_ - both2 < m.Lowest())
                MoveCarriage(rampHigh_ + both2, 2, true);
            else
                c = rampHigh_ - both2;
        }
        // The mirrored case: a backward sweep needs the carriage at or right of its start.
        MoveCarriage(c, cls, false);
    } else if (s.direction == 2 && rampLow_ < c) {
        const int32_t diff = c - rampLow_;
        if (diff <= 100) return;
        unsigned cls = 2;
        if (diff >= Model_Constants::kFastMove)
            cls = 0;
        else if (diff >= both1)
            cls = 1;
        else if (diff < both2 && m.RightLimit() < rampHigh_ + both2)
            MoveCarriage(rampLow_ - diff, 2, false);
        MoveCarriage(c, cls, true);
    }
}

// Lets this sweep run on to where the next job needs the carriage, which can save a separate move.
// Due maintenance comes before the next swath's start. The end is only ever extended, and it stays
// as planned when there is no next swath or the next one runs the same way.
void Command_Writer::AdjustSweepEnd(const Swath_Descriptor& s) {
    if (s.nextEnd < s.nextStart) return;
    const unsigned pc = (page_.modeCode == 0 || page_.modeCode == 10) ? 0 : 1;
    if ((servicePending_ || colourSpit_) && s.direction == 1) {
        sweepEnd_ = std::max(sweepEnd_, model_->rightService);
    } else if (blackSpit_ && s.direction == 2) {
        sweepEnd_ = std::min(sweepEnd_, model_->leftService);
    } else if (s.direction == 1 && s.nextDirection == 2) {
        sweepEnd_ =
            std::max(sweepEnd_, Print_Position(s.nextHeadType, s.nextEnd, 2) + RunUp(pc, colourSwath_));
    } else if (s.direction == 2 && s.nextDirection == 1) {
        sweepEnd_ =
            std::min(sweepEnd_, Print_Position(s.nextHeadType, s.nextStart, 1) - RunUp(pc, colourSwath_));
    }
}

// Plans the move from the end of this sweep to the start of the next. The stop is clamped and
// rounded just as SendSwathCommand does it, so both agree on where the carriage stands. If it
// already stands far enough out, no move is planned.
void Command_Writer::PlanMoveAfter(const Swath_Descriptor& s) {
    moveClass_ = kNoMove;
    moveTarget_ = 0;
    if (s.nextEnd < s.nextStart) return;
    const auto& m = *model_;
    const unsigned pc = (page_.modeCode == 0 || page_.modeCode == 10) ? 0 : 1;
    const int32_t end = std::min(sweepEnd_, m.RightLimit());
    const int32_t stop = s.direction == 1 ? RoundUp(end) : RoundDown(end);
    const int32_t both1 = 2 * RunUp(1, colourSwath_);
    const int32_t lead = RunUp(pc, colourSwath_);
    if (s.nextDirection == 1) {
        int32_t f = Print_Position(s.nextHeadType, s.nextStart, 1) - lead;
        if (f >= stop) return;
        if (stop - f >= Model_Constants::kFastMove) {
            moveClass_ = 0;
        } else if (stop - f >= both1) {
            moveClass_ = 1;
        } else {
            // Too close for a proper move, so the target is pushed out to two run-ups: if those
            // came to 400, a stop at 1000 and a target of 900 would give 600. Without room for
            // that, PlanSweep of the next swath deals with the position.
            if (stop - both1 < m.Lowest()) return;
            f = stop - both1;
            moveClass_ = 1;
        }
        moveTarget_ = f;
        moveForward_ = false;
    } else {
        int32_t f = Print_Position(s.nextHeadType, s.nextEnd, 2) + lead;
        if (stop >= f || f > m.RightLimit()) return;
        if (f - stop >= Model_Constants::kFastMove) {
            moveClass_ = 0;
        } else if (f - stop < both1) {
            if (stop + both1 > m.RightLimit()) return;
            f = stop + both1;
            moveClass_ = 1;
        } else {
            moveClass_ = 1;
        }
        moveTarget_ = f;
        moveForward_ = true;
    }
}

void Command_Writer::SendSwathCommand(const Swath_Descriptor& s) {
    const auto& m = *model_;
    int32_t end = std::min(sweepEnd_, m.RightLimit());
    if (carriage_ > m.RightLimit()) carriage_ = m.RightLimit();
    end = s.direction == 1 ? RoundUp(end) : RoundDown(end);
    AddIdle(static_cast<uint32_t>(std::abs(carriage_ - end) / 48));
    const unsigned speedClass = page_.modeCode == 0 ? 0 : 1;
    SetRamp(end, speedClass, s.direction == 1);
    uint64_t sum = 0;
    for (int i = 0; i < 6; ++i) sum += s.dots[i];
    unsigned density;
    // Grades the dots of all planes into a level that fits bits 1-3 of the flag. 500000 dots give
    // 7 and thus level 5 on head type 2; on the other heads they give 8, capped at 7.
    if (s.headType == 2) {
        const uint64_t d = sum * 16 / 1001728;
        density = d <= 2 ? static_cast<unsigned>(d) : d <= 4 ? 3 : d <= 6 ? 4 : 5;
    } else {
        density = static_cast<unsigned>(std::min<uint64_t>(sum * 16 / 924672, 7));
    }
    uint8_t flag = static_cast<uint8_t>((s.direction == 1 ? 1 : 0) | (density << 1) |
                                        (s.columnBytes != 24 ? 0x10 : 0) | (page_.modeCode == 0 ? 0x60 : 0));
    // In mode code 10 the top bit is set when parity and forward direction agree; in the other
    // modes it marks head type 1.
    if (page_.modeCode == 10) {
        if ((s.parity && s.direction == 1) || (!s.parity && s.direction == 2)) flag |= 0x80;
    } else if (s.headType == 1) {
        flag |= 0x80;
    }
    if (!Fits16(s.columns) || !Fits16(end / kStep)) return;
    PutPacket(Command::Swath, flag, Hi(static_cast<uint32_t>(s.columns)),
              Lo(static_cast<uint32_t>(s.columns)), Hi(static_cast<uint32_t>(end / kStep)),
              Lo(static_cast<uint32_t>(end / kStep)));
    sweepEnd_ = 0;
}

// Sends the carriage move planned by PlanMoveAfter together with the feed after the swath. Without
// a move the packet still goes out for the feed, with position 0 and the sweep's own direction.
void Command_Writer::SendSwathMove(const Swath_Descriptor& s) {
    const auto& m = *model_;
    int32_t target = moveTarget_;
    unsigned cls = moveClass_;
    bool forward = moveForward_;
    if (cls != kNoMove) {
        // Stretches the move to the service position, so that the next MaintenanceCheck finds the
        // carriage there. If it is already on the service side, the move is dropped to keep it
        // there.
        if ((servicePending_ || colourSpit_) && forward && target < m.rightService) target = m.rightService;
        if (blackSpit_ && !forward && target > m.leftService) target = m.leftService;
        if (((servicePending_ || blackSpit_) && carriage_ <= m.PrintOrigin()) ||
            ((servicePending_ || colourSpit_) && carriage_ >= m.rightService))
            cls = kNoMove;
    }
    int32_t position = 0;
    if (cls != kNoMove) {
        target = std::min(target, m.RightLimit());
        position = forward ? RoundUp(target) : RoundDown(target);
        const int32_t distance = std::abs(position - carriage_);
        SetRamp(position, cls, forward);
        AddIdle(static_cast<uint32_t>(distance / ((cls == 1) ? 48 : 96)));
    } else {
        forward = s.direction == 1;
    }
    uint32_t feed = s.feedAfter + carry_;
    carry_ = 0;
    // One packet holds 16 bits of feed; the rest goes into carry_ for the next feed. 100001 is
    // halved into 50000 now and 50001 later, while 200000 sends 65535 and carries 134465. Only the
    // part sent now is counted.
    if (feed > 131069) {
        carry_ = feed - 65535;
        feed = 65535;
    } else if (feed > 65535) {
        carry_ = feed - feed / 2;
        feed /= 2;
    }
    AddIdle((2 * static_cast<uint16_t>(feed)) / 12);
    fedForEject_ += feed;
    fedOnPage_ += feed;
    uint8_t flag = static_cast<uint8_t>(0x02 | (forward ? 0x04 : 0) |
                                        (cls == 0                       ? 0x08
                                         : (cls == 1 || cls == kNoMove) ? 0x10
                                                                        : 0) |
                                        (page_.modeCode == 10 ? 0x20 : 0));
    if (page_.modeCode == 9 && s.headType == 1 && page_.rasterType != 15 && page_.rasterType != 20)
        flag |= 0x80;
    if (!Fits16(position / kStep)) return;
    PutPacket(Command::SwathMove, flag, Hi(static_cast<uint32_t>(position / kStep)),
              Lo(static_cast<uint32_t>(position / kStep)), Hi(feed), Lo(feed));
    moveClass_ = kNoMove;
}

// A page without swaths still gets its load here, so that the eject has a page to act on. Mode
// codes 1, 2, 4 and 9 return the carriage before the eject, the others after it.
void Command_Writer::End_Page(void* context) {
    out_.SetTarget(context, callback_);
    if (firstSwathPending_) {
        firstPage_ = false;
        SendPageLoad();
        firstSwathPending_ = false;
    }
    const unsigned mode = page_.modeCode;
    if (mode == 1 || mode == 2 || mode == 4 || mode == 9) {
        ReturnToService();
        SendPageEject();
    } else {
        SendPageEject();
        ReturnToService();
    }
    out_.Flush();
}

// The tracked carriage and ramp positions go back to home for the next job. An aborted job ends
// without the job end packet.
void Command_Writer::End_Doc(void* context, bool abort) {
    out_.SetTarget(context, callback_);
    Put(EndOfOutputPacket());
    carriage_ = rampLow_ = rampHigh_ = Model_Constants::kHome;
    if (!abort) Put(JobEndPacket());
    out_.Flush();
}

// Needs no page: it ends any output, moves the carriage to 300 units short of the right limit and
// spits there.
void Command_Writer::Product_Returns(void* context) {
    out_.SetTarget(context, callback_);
    Put(EndOfOutputPacket());
    MoveCarriage(model_->RightLimit() - 300, 2, true);
    PutPacket(Command::Spit, 0x0C, 0x0C, 0, 0, 0);
    Put(EndOfOutputPacket());
    out_.Flush();
}

}  // namespace brisquel::formatter
