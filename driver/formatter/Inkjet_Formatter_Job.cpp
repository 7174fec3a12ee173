/*
 * Turns input rows into print swaths. Strip_Intake stores each row in one ring per head, plane and
 * bit; once the newest row reaches triggerRow_, PlanPass moves bandRow_ on and prints the
 * scheduled heads. BuildSwath gathers the row under each nozzle, masks it and transposes the
 * result into columns, and AddSwath holds each swath back until the next is known, because the
 * writer is told where the next one lies. Feed is collected in feedAccumulator_ until a swath
 * carries it. Calls go Start_Doc, Page_Set_Up, rows in ascending order, End_Page, End_Doc.
 */
#include "driver/formatter/Inkjet_Formatter_Job.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "driver/formatter/Bit_Transposer.h"
#include "driver/formatter/Pass_Mask.h"

namespace brisquel::formatter {

namespace {
constexpr unsigned kSharedSlotBytes = 7800;
constexpr unsigned kMargin = 4;

// Shifts a phase copy right by `bits` bits inside its slot. The slot is zero outside the copy's
// range (and readable one byte before it, in the pool's margin), so the bytes either side of a
// source byte need no range test.
void ShiftCopy(Phase_Copy& c, unsigned bits) {
    if (!c.Has_Data() || bits == 0) return;
    const unsigned bytes = bits / 8, rest = bits % 8;
    const unsigned end = c.end + bytes + (rest ? 1 : 0);
    uint8_t* b = c.bytes;
    if (rest == 0) {
        std::memmove(b + c.first + bytes, b + c.first, c.end - c.first);
    } else {
        // Runs from the high end down because the shift is in place and each byte still needs its
        // unshifted lower neighbour. For 11 bits, bytes is 1 and rest 3, so a copy in 10 to 20
        // moves to 11 to 22.
        for (unsigned i = end; i-- > c.first + bytes;) {
            const unsigned src = i - bytes;
            b[i] = static_cast<uint8_t>((b[src] >> rest) | (b[src - 1] << (8 - rest)));
        }
    }
    // Restores the zeros below the moved range; later ORs and shifts rely on them.
    std::memset(b + c.first, 0, bytes);
    c.first += bytes;
    c.end = end;
}
}  // namespace

bool Inkjet_Formatter_Job::Start_Doc(void* context, FCOutputFunction callback, uint8_t vertical,
                                     uint8_t horizontal, uint8_t monoBidi, uint8_t colourBidi, unsigned model,
                                     std::span<const uint8_t> firmware) {
    context_ = context;
    model_.Set_Printer_Model(model);
    Command_Writer::Alignment a;
    // Values out of range fall back to the middle setting: 21 becomes 10 here, 15 becomes 7 below.
    a.colourBidi = colourBidi > 20 ? 10 : colourBidi;
    a.monoBidi = monoBidi > 20 ? 10 : monoBidi;
    a.horizontal = horizontal > 14 ? 7 : horizontal;
    a.vertical = vertical > 14 ? 7 : vertical;
    a.model = static_cast<uint8_t>(model);
    if (writer_.Init(a, firmware, context, callback) < 0) return false;
    vertical_ = a.vertical;
    horizontal_ = a.horizontal;
    model_.Set_Vertical_Alignment(a.vertical);
    return true;
}

// The index found serves rings_ and roles_ alike, which are filled in step; -1 means the head is
// unused or lacks that plane or bit.
int Inkjet_Formatter_Job::RingIndex(unsigned head, unsigned plane, unsigned bit) const {
    for (size_t i = 0; i < roles_.size(); ++i)
        if (roles_[i].head == head && roles_[i].plane == plane && roles_[i].bit == bit)
            return static_cast<int>(i);
    return -1;
}

bool Inkjet_Formatter_Job::Page_Set_Up(const Page_Values& v) {
    // Stays false when the page is refused, so its rows are ignored.
    pageReady_ = false;
    context_ = v.context;
    firstSwathOfPage_ = true;
    // current_ is the buffer being filled, previous_ the swath waiting to be sent.
    current_ = 0, previous_ = 1;
    queued_ = 0;
    modeCode_ = v.modeCode;
    mediaClass_ = v.mediaClass;
    compress_ = v.compress;
    rasterType_ = v.rasterType;
    lineBytes_ = v.lineBytes;
    // Composite black on envelopes: black printed through the colour head.
    composite_ = 0;
    // Must run before Setup_Mode, which gets the changed type. composite_ remembers the type the
    // input lines still have, as StoreRow needs their plane layout.
    if (v.sizeClass == 2 && !v.blackOnEnvelopes) {
        if (rasterType_ == 10 || rasterType_ == 12)
            composite_ = static_cast<int>(rasterType_), rasterType_ = 11;
        else if (rasterType_ == 14)
            composite_ = 14, rasterType_ = 13;
    }
    feedAccumulator_ = 0;
    const bool modeOk = model_.Setup_Mode(v.mediaClass, v.modeCode, v.documentClass, rasterType_, v.rowLimit,
                                          v.lineBytes, v.scaled);
    pageStarted_ = false;
    // A line the mode cannot split into its phases: the page is refused before its header.
    if (!modeOk) return false;
    writer_.Set_Split_Enabled(model_.Skip_Blank());
    geometry_ = model_.Geometry();
    std::fill(std::begin(totals_), std::end(totals_), 0);
    std::fill(std::begin(swathCounters_), std::end(swathCounters_), 0);

    mixed_ = modeCode_ == 10 && rasterType_ == 15;
    ringBytes_ = model_.Header_Width();
    const unsigned bytesPerPhase = ringBytes_ / geometry_.phases;
    shared_.Init(std::max(kSharedSlotBytes, bytesPerPhase + 16), 16, kMargin);
    // A phase copy, shifted by its nozzle's column offset (at most two bytes), stays within
    // this width: only it needs clearing between uses.
    shared_.Set_Clear_Width(bytesPerPhase + 16);
    rings_.clear();
    roles_.clear();
    for (unsigned h = 0; h < 2; ++h) {
        const Printhead& head = model_.Head(h);
        if (!head.In_Use()) continue;
        const unsigned perPlane = head.Bit_Planes_Per_Plane();
        for (unsigned b = 0; b < head.Bit_Planes(); ++b) {
            const unsigned plane = b / perPlane, bit = b % perPlane;
            const unsigned capacity = head.Span(plane) * geometry_.rowsPerNozzle + head.Skew() + 16;
            Row_Ring ring;
            ring.Set_Up(head.Type(), plane, capacity, ringBytes_, geometry_.phases, geometry_.subPositions,
                        &shared_);
            rings_.push_back(std::move(ring));
            roles_.push_back({h, plane, bit});
        }
    }
    // For 300 bytes per phase this is 2528 columns; BuildSwath starts 32 columns in.
    const size_t columns = static_cast<size_t>(bytesPerPhase + 8) * 8 + 64;
    for (auto& b : swathBuffers_) b.assign(columns * 26, 0);
    for (auto& d : swathDirty_) d = {0, 0};
    // Stands in for nozzles without data, so it must stay zero.
    zero_.assign(std::max(kSharedSlotBytes, bytesPerPhase + 16) + 8, 0);
    // No row is under the head yet. A first advance of 48 makes the trigger 47, so the first pass
    // waits for internal row 47.
    bandRow_ = -1;
    lastInputRow_ = -1;
    triggerRow_ = bandRow_ + model_.Peek_Advance(bandRow_);
    if (mixed_) {
        // k = 265 moved by the horizontal alignment; the light plane then also moves 4 bits.
        const unsigned h = horizontal_;
        // Integer division makes the steps coarse: alignment 8 gives e = 0 and 264, 14 gives e = 2
        // and 263, 0 gives e = 2 and 266.
        mixOffset_ = 265;
        if (h > 7) {
            const unsigned e = (h - 7) * 20 / 60;
            mixOffset_ = e < 2 ? 264 : 265 - e / 2 - 1;
        } else if (h < 7) {
            const unsigned e = (7 - h) * 20 / 60;
            if (e > 1) mixOffset_ = 265 + e / 2;
        }
        // Vertical alignment 9 gives 4 rows. Set only for mixed pages, hence the mixed_ test
        // wherever the delay lines are drained.
        delayRows_ = 2u * static_cast<unsigned>(std::abs(int(vertical_) - 7));
        for (auto& d : delay_) d.assign(delayRows_, std::vector<uint8_t>(v.lineBytes, 0));
        mix_.assign(ringBytes_, 0);
    }

    Command_Writer::Page_Params p;
    p.rowLimit = v.rowLimit;
    p.lineWidthPixels = v.lineBytes * 8;
    p.leftMargin = v.leftMargin;
    p.topMargin = v.topMargin;
    p.rasterType = rasterType_;
    p.sizeClass = v.sizeClass;
    p.mediaClass = v.mediaClass;
    p.modeCode = v.modeCode;
    p.swathBufferSize = swathBuffers_[0].size();
    p.extraTop = v.extraTop;
    p.extraBottom = v.extraBottom;
    p.extraLeft = v.extraLeft;
    p.scaled = v.scaled;
    writer_.Start_Page(p, v.context, nullptr == v.callback ? nullptr : v.callback, model_.Header_Width());
    // Set before the writer's state is checked, so End_Page also reaches the writer when
    // Start_Page failed there.
    pageStarted_ = true;
    pageReady_ = !writer_.Failed();
    return pageReady_;
}

void Inkjet_Formatter_Job::StoreRow(uint32_t row, const uint8_t* line, unsigned xStart, unsigned xEnd,
                                    unsigned lineSize) {
    const uint32_t internal = row * geometry_.internalRowsPerInputRow;
    const uint8_t* source = line;
    if (line != nullptr && (composite_ == 12 || composite_ == 14)) {
        // OR the black plane into the colour planes (bit 0 of each 2-bit plane).
        const unsigned planes = composite_ == 12 ? 4 : 7;
        composite_line_.assign(line, line + static_cast<size_t>(planes) * lineSize);
        const unsigned black = planes - 1;
        const unsigned step = composite_ == 12 ? 1 : 2;
        // Type 12 has black in plane 3 and targets 0, 1, 2; type 14 has it in plane 6 and targets
        // 0, 2, 4.
        for (unsigned t = 0; t < 3; ++t) {
            uint8_t* target = composite_line_.data() + static_cast<size_t>(t * step) * lineSize;
            const uint8_t* k = line + static_cast<size_t>(black) * lineSize;
            for (unsigned x = xStart; x < xEnd && x < lineSize; ++x) target[x] |= k[x];
        }
        source = composite_line_.data();
    }
    if (mixed_) {
        MixRow(row, line, lineSize);
        return;
    }
    for (size_t i = 0; i < rings_.size(); ++i) {
        const Ring_Role& role = roles_[i];
        // For composite 10 the single black plane feeds every ring; otherwise ring i takes input
        // plane i, so rings must be created in the order of the planes in the line.
        const unsigned linePlane = composite_ == 10 ? 0 : static_cast<unsigned>(i);
        const uint8_t* plane = source ? source + static_cast<size_t>(linePlane) * lineSize : nullptr;
        Raster_Row& r = rings_[i].Store(internal, plane, xStart, std::min(xEnd, lineSize));
        const Printhead& head = model_.Head(role.head);
        const Pass_Mask* mask = model_.Mask_For(head.Type(), role.plane, role.bit);
        // Bit 1 takes the pass count of bit 0, so both bits of a plane are due the same number of
        // passes.
        const uint16_t count =
            role.bit ? model_.Mask_For(head.Type(), role.plane, 0)->Pass_Count() : mask->Pass_Count();
        r.Set_Mask(mask, count);
        // Tells BlackForBand whether the rows since the last trigger hold colour.
        if (role.head == 0 && r.Has_Data()) colourData_ = true;
        // At two internal rows per input row, input row 5 is stored as row 10 and repeated as 11.
        if (geometry_.internalRowsPerInputRow > 1)
            rings_[i].Duplicate(internal, geometry_.internalRowsPerInputRow - 1);
    }
}

void Inkjet_Formatter_Job::MixRow(uint32_t row, const uint8_t* line, unsigned lineSize) {
    // Each colour plane a prints dark plane a and light plane a + 3: the dark row at the
    // start of the stored row and the light row mixOffset_ bytes further on. With a vertical
    // skew one of the two comes through a delay line of 2 x skew rows.
    const bool delayDark = vertical_ < 8;
    const bool shiftLight = horizontal_ != 7;
    for (size_t i = 0; i < rings_.size(); ++i) {
        const Ring_Role& role = roles_[i];
        const unsigned planeIndex = role.plane + 3 * role.bit;
        const uint8_t* source = line ? line + static_cast<size_t>(planeIndex) * lineSize : nullptr;
        std::vector<uint8_t> current(lineSize, 0);
        if (source) std::copy(source, source + lineSize, current.begin());
        // Vertical alignment below 8 delays the dark planes, from 8 up the light ones. With 4
        // delay rows, row 6 swaps with slot 2 and brings out row 2, so blank rows must pass
        // through here as well.
        if (delayRows_ > 0 && (role.bit == 0) == delayDark) {
            auto& slot = delay_[role.plane][row % delayRows_];
            std::swap(slot, current);  // out comes the row stored 2 x skew rows ago
        }
        std::fill(mix_.begin(), mix_.end(), 0);
        if (role.bit == 0) {
            std::copy(current.begin(), current.end(), mix_.begin());
        } else {
            for (unsigned x = 0; x < lineSize; ++x) {
                const unsigned at = mixOffset_ + x;
                if (!shiftLight) {
                    mix_[at] |= current[x];
                } else {
                    // Moves the plane 4 bits on, across the byte boundary: AB leaves 0A here and
                    // B0 in the next byte.
                    mix_[at] |= static_cast<uint8_t>(current[x] >> 4);
                    if (at + 1 < mix_.size()) mix_[at + 1] |= static_cast<uint8_t>(current[x] << 4);
                }
            }
        }
        Raster_Row& r = rings_[i].Store(row, mix_.data(), 0, ringBytes_);
        const Pass_Mask* mask = model_.Mask_For(kColourHead, role.plane, role.bit);
        r.Set_Mask(mask, model_.Mask_For(kColourHead, role.plane, 0)->Pass_Count());
    }
}

void Inkjet_Formatter_Job::Strip_Intake(uint32_t row, const uint8_t* line, unsigned xStart, unsigned xEnd,
                                        unsigned lineSize) {
    if (!pageReady_) return;
    lastInputRow_ = row;
    StoreRow(row, line, xStart, xEnd, lineSize);
    // Last internal row of this input row: row 5 at two rows each gives 11.
    const int64_t b = int64_t{geometry_.internalRowsPerInputRow} * (int64_t{row} + 1) - 1;
    // Black is settled once, before the loop below, because the passes there start using the rows
    // up. The colour flag then starts again for the next rows.
    if (b >= triggerRow_) {
        BlackForBand(b);
        colourData_ = false;
    }
    while (b >= triggerRow_ && !writer_.Failed()) PlanPass();
}

bool Inkjet_Formatter_Job::BlackPassDue() {
    // e: how many rows the paper may still move before a black row with data, counting the
    // passes it still needs, would leave the head.
    const Printhead& head = model_.Head(1);
    const int64_t rpn = geometry_.rowsPerNozzle;
    const int64_t nozzles = head.Nozzles();
    const int64_t rowAtFirst =
        (int64_t{head.First()} - head.Last() - head.Row_Offset(0)) * rpn - head.Skew() + bandRow_;
    int64_t e = 0xFFFF;
    const int ring = RingIndex(1, 0, 0);
    if (ring >= 0) {
        e = nozzles;
        for (const Raster_Row& r : rings_[ring].Rows()) {
            if (!r.Stored(r.Row()) || r.Empty() || !r.Has_Data()) continue;
            // A row on its last pass gets no deduction; with 4 passes, all remaining, and 160
            // nozzles it loses 160 - 40 = 120 rows of travel.
            const int64_t c = std::max<int64_t>(1, r.Pass_Count());
            const int64_t v =
                int64_t{r.Row()} - rowAtFirst + (nozzles / c) * (c - r.Remaining() + 1) - nozzles;
            e = std::min(e, v);
        }
    }
    model_.Request_Advance_Override(e);
    const int64_t band = model_.Band();
    // Mode 0 waits until a row has no travel left; mode 1 prints once less than a band is left.
    return modeCode_ == 0 ? e <= 0 : e < band;
}

void Inkjet_Formatter_Job::BlackForBand(int64_t lastRow) {
    if (modeCode_ > 1 || rasterType_ == 10) return;
    const int black = RingIndex(1, 0, 0);
    if (black < 0 || model_.Head(1).Type() != kBlackHead) return;
    const int64_t band = model_.Nozzle_Band();
    // The band that ends at lastRow, cut at the page top: lastRow 99 and band 48 give rows 52 to
    // 99.
    for (int64_t r = std::max<int64_t>(0, lastRow - band + 1); r <= lastRow; ++r) {
        Raster_Row* k = rings_[black].Get(static_cast<uint32_t>(r));
        // 0xFFFF marks a row no pass has used yet; one whose passes have begun keeps its head and
        // mask, since its remaining passes complete the earlier ones.
        if (k == nullptr || k->Empty() || k->Pass_Index() != 0xFFFF) continue;
        if (modeCode_ == 0 && rasterType_ == 12 && colourData_) {
            // Draft pages with colour: black rows not yet printed go through the colour head,
            // ORed into the three colour rows, when all three hold the row.
            Raster_Row* colour[3];
            bool all = true;
            for (unsigned m = 0; m < 3; ++m) {
                const int ring = RingIndex(0, m, 0);
                colour[m] = ring < 0 ? nullptr : rings_[ring].Get(static_cast<uint32_t>(r));
                all = all && colour[m] != nullptr && colour[m]->Pass_Index() == 0xFFFF;
            }
            // If one colour row is gone or already started, black stays with its own head.
            if (!all || !k->Has_Data()) continue;
            for (Raster_Row* c : colour) c->Merge_Or(*k);
            // Used up here, or the black head would print the row a second time.
            k->Consume();
        } else if (!colourData_) {
            // No colour on these rows: black prints with its alternative mask.
            const Pass_Mask* alternative = model_.Black_Alternative_Mask();
            k->Set_Mask(alternative, alternative->Pass_Count());
        }
    }
}

void Inkjet_Formatter_Job::PlanPass() {
    // Over blank paper the band moves on without a pass: nothing is stored that a pass
    // would print, so the paper is fed by up to one advance (even, to keep row parity).
    if (model_.Skip_Blank() && !hold_) {
        bool live = false;
        for (const Row_Ring& r : rings_) live = live || r.Has_Live_Row();
        int64_t skip = model_.Peek_Advance(bandRow_) & ~1;
        // Near the row limit the skip shrinks: limit 1000 and trigger 990 allow 10 rows, trigger
        // 999 none, after which a normal pass is planned.
        const int64_t limit = model_.Converted_Row_Limit();
        if (limit != 0)
            skip = triggerRow_ < limit - 1 ? std::min<int64_t>(skip, (limit - triggerRow_) & ~1) : 0;
        if (!live && skip > 0) {
            // All three move together: the band, the trigger and the feed owed. The schedule is
            // not stepped, since no head prints.
            bandRow_ += skip;
            triggerRow_ += skip;
            feedAccumulator_ += static_cast<uint32_t>(skip * geometry_.feedPerRow);
            return;
        }
    }
    const uint16_t a = model_.Next_Advance(bandRow_);
    bandRow_ += a;
    feedAccumulator_ += a * geometry_.feedPerRow;
    const auto& schedule = model_.Scheme().schedule;
    // With one head the loop body runs once; with both it goes on until the next slot is colour
    // again.
    const bool twoHeads =
        std::find(schedule.begin(), schedule.end(), kColourHead) != schedule.end() &&
        std::any_of(schedule.begin(), schedule.end(), [](uint8_t h) { return h != kColourHead; });
    // A pass of the second head prints at the paper position of the colour pass before it,
    // so each head steps through the advances with alternating row parity.
    do {
        PrintHead(model_.Current_Head_Type());
        hold_ = model_.Edge_Pass();
        model_.Next_Slot();
    } while (twoHeads && model_.Current_Head_Type() != kColourHead);
    triggerRow_ = bandRow_ + model_.Peek_Advance(bandRow_);
}

void Inkjet_Formatter_Job::PrintHead(unsigned headType) {
    const unsigned h = Engine_Model::Head_Index(headType);
    // The schedule may name a head this page does not use; its slot passes without a swath.
    if (!model_.Head(h).In_Use() || model_.Head(h).Type() != headType) return;
    int firstRing = RingIndex(h, 0, 0);
    if (firstRing < 0) return;
    // Leaves before the rings step on, so waiting black rows lose no pass and keep their phase.
    if (headType == kBlackHead && modeCode_ <= 1 && !BlackPassDue()) return;
    // Read before Next_Position changes it; AddSwath needs the phase this swath was built with.
    const unsigned phase = rings_[firstRing].Current_Phase();
    uint32_t counters[13] = {};
    const bool dots = BuildSwath(h, counters);
    for (size_t i = 0; i < rings_.size(); ++i) {
        if (roles_[i].head != h) continue;
        // Mode code 10 keeps dark and light dots apart: totals 0-2 and 3-5.
        totals_[mixed_ ? roles_[i].plane + 3 * roles_[i].bit : i] += counters[i];
        rings_[i].Next_Position();
    }
    const unsigned counterIndex = headType == kColourHead ? 0 : headType == kBlackHead ? 1 : 2;
    // Counts passes without dots too, as the number is handed to Get_Phase_Copy in the next pass.
    ++swathCounters_[counterIndex];
    // An empty swath is not sent; its feed waits in feedAccumulator_ for the next one.
    if (dots) AddSwath(headType, phase, counters);
}

bool Inkjet_Formatter_Job::BuildSwath(unsigned h, uint32_t counters[13]) {
    const Printhead& head = model_.Head(h);
    std::vector<uint8_t>& buffer = swathBuffers_[current_];
    // Only the columns the buffer's last swath wrote hold data; the rest is still zero.
    auto& dirty = swathDirty_[current_];
    std::fill(buffer.begin() + static_cast<ptrdiff_t>(dirty.first),
              buffer.begin() + static_cast<ptrdiff_t>(dirty.second), 0);
    dirty = {0, 0};
    const unsigned bytesPerPhase = ringBytes_ / geometry_.phases;
    usedFirst_ = bytesPerPhase + 8;
    usedEnd_ = 0;
    const unsigned counterIndex = head.Type() == kColourHead ? 0 : head.Type() == kBlackHead ? 1 : 2;
    const uint32_t swathNumber = swathCounters_[counterIndex];
    const unsigned columnBytes = head.Type() == kBlackHead ? head.Nozzles() / 8 : 24;
    const unsigned groups = head.Nozzles() / 8;
    const int64_t rpn = geometry_.rowsPerNozzle;
    bool anyDots = false;
    int64_t lastRow = 0;
    for (unsigned m = 0; m < head.Planes(); ++m) {
        const int ring0 = RingIndex(h, m, 0);
        const int ring1 = RingIndex(h, m, 1);
        if (ring0 < 0) continue;
        // The rows of a group are far apart in the rings: the next group's are fetched while
        // this one is copied.
        auto prefetchGroup = [&](unsigned g) {
            for (unsigned k = 0; k < 8; ++k) {
                const unsigned b = Printhead::Nozzle_Order(g * 8 + k) - 1;
                const int64_t row =
                    (int64_t{b} - (head.Last() - head.First()) - head.First() - head.Row_Offset(m)) * rpn -
                    head.Skew() + bandRow_;
                if (row < 0 || b < head.First() || b > head.Last()) continue;
                rings_[ring0].Prefetch(static_cast<uint32_t>(row));
                if (ring1 >= 0) rings_[ring1].Prefetch(static_cast<uint32_t>(row));
            }
        };
        prefetchGroup(0);
        for (unsigned g = 0; g < groups; ++g) {
            if (g + 1 < groups) prefetchGroup(g + 1);
            const uint8_t* rows[8];
            unsigned first = UINT_MAX, end = 0;
            for (unsigned k = 0; k < 8; ++k) {
                rows[k] = zero_.data();
                const unsigned b = Printhead::Nozzle_Order(g * 8 + k) - 1;
                // The last nozzle in use reaches furthest down the page. Without skew or offset it
                // prints bandRow_; at two rows per nozzle, the nozzle three before it prints
                // bandRow_ - 6.
                const int64_t row =
                    (int64_t{b} - (head.Last() - head.First()) - head.First() - head.Row_Offset(m)) * rpn -
                    head.Skew() + bandRow_;
                // Set before the range test, so the parity below comes from the last nozzle
                // visited even if it prints nothing.
                lastRow = row;
                if (row < 0 || b < head.First() || b > head.Last()) continue;
                Row_Ring& ring = rings_[ring0];
                Phase_Copy copy = ring.Get_Phase_Copy(static_cast<uint32_t>(row), swathNumber);
                Raster_Row* stored = ring.Get(static_cast<uint32_t>(row));
                const unsigned shift = Printhead::Column_Offset(b, geometry_.fifthResolution);
                if (copy.Has_Data()) {
                    // Shifted first, so the mask falls on the columns where the dots will be.
                    ShiftCopy(copy, shift);
                    stored->Mask()->Apply(stored->Pass_Index(), copy.bytes + copy.first,
                                          copy.bytes + copy.end, &counters[ring0]);
                }
                // The pass is used up even when this phase holds no dots. It comes after Apply,
                // which needs the current pass index.
                if (copy.bytes != nullptr && stored != nullptr) stored->Use();
                if (ring1 >= 0) {
                    Row_Ring& second = rings_[ring1];
                    Phase_Copy c2 = second.Get_Phase_Copy(static_cast<uint32_t>(row), swathNumber);
                    Raster_Row* s2 = second.Get(static_cast<uint32_t>(row));
                    if (c2.Has_Data()) {
                        ShiftCopy(c2, shift);
                        // No counter is passed: the second bit's dots are counted below, after the
                        // overlap is known.
                        s2->Mask()->Apply(s2->Pass_Index(), c2.bytes + c2.first, c2.bytes + c2.end, nullptr);
                        if (!copy.Has_Data()) {
                            for (unsigned i = c2.first; i < c2.end; ++i)
                                counters[ring1] += kBitCount[c2.bytes[i]];
                            copy = c2;
                        } else {
                            // The printed dot is the OR of both bits; count what the second bit adds.
                            for (unsigned i = c2.first; i < c2.end; ++i) {
                                // First bit F0 and second 3C: the second adds 0C, two dots, and
                                // the OR is FC. Bytes outside the first copy's own range are zero,
                                // so the union needs no special case.
                                counters[ring1] +=
                                    kBitCount[static_cast<uint8_t>(c2.bytes[i] & ~copy.bytes[i])];
                                copy.bytes[i] |= c2.bytes[i];
                            }
                            copy.first = std::min(copy.first, c2.first);
                            copy.end = std::max(copy.end, c2.end);
                        }
                    }
                    if (c2.bytes != nullptr && s2 != nullptr) s2->Use();
                }
                if (copy.Has_Data()) {
                    rows[k] = copy.bytes;
                    first = std::min(first, copy.first);
                    end = std::max(end, copy.end);
                }
            }
            if (end > first) {
                // Each column holds one byte per group: plane 1, group 3 writes byte 11 of 24. The
                // 32 columns skipped must match the offset in AddSwath's data pointer.
                uint8_t* out =
                    buffer.data() + (static_cast<size_t>(first) * 8 + 32) * columnBytes + m * 8 + g;
                if (head.Type() == kBlackHead)
                    out = buffer.data() + (static_cast<size_t>(first) * 8 + 32) * columnBytes + g;
                if (Bit_Transposer::Transpose(rows, out, first, columnBytes, (end - first) * 8))
                    anyDots = true;
                usedFirst_ = std::min(usedFirst_, first);
                usedEnd_ = std::max(usedEnd_, end);
            }
        }
    }
    if (usedEnd_ > usedFirst_)
        dirty = {(static_cast<size_t>(usedFirst_) * 8 + 32) * columnBytes,
                 (static_cast<size_t>(usedEnd_) * 8 + 32) * columnBytes};
    parity_ = (lastRow % 2) == 0;
    return anyDots;
}

void Inkjet_Formatter_Job::AddSwath(unsigned headType, unsigned phase, const uint32_t counters[13]) {
    ++queued_;
    const unsigned h = Engine_Model::Head_Index(headType);
    const Printhead& head = model_.Head(h);
    Swath_Descriptor& d = descriptors_[current_];
    d = Swath_Descriptor{};
    for (size_t i = 0; i < rings_.size(); ++i)
        if (roles_[i].head == h) d.dots[roles_[i].plane + (mixed_ ? 3 * roles_[i].bit : 0)] += counters[i];
    d.columnBytes = static_cast<uint8_t>(headType == kBlackHead ? head.Nozzles() / 8 : 24);
    // At a fifthResolution of 600 a column is 8 units wide: with phase 0, usedFirst_ 10 and
    // usedEnd_ 20, start is 640, end 1272 and columns 80.
    const int32_t u = static_cast<int32_t>(phase * geometry_.positionUnitsPerColumn);
    const int32_t units = static_cast<int32_t>(4800 / geometry_.fifthResolution);
    d.data = swathBuffers_[current_].data() + static_cast<size_t>(usedFirst_ + 4) * d.columnBytes * 8;
    d.columns = static_cast<int32_t>(usedEnd_ - usedFirst_) * 8;
    d.start = u + static_cast<int32_t>(usedFirst_) * 8 * units;
    d.end = (static_cast<int32_t>(usedEnd_) * 8 - 1) * units + u;
    d.feedBefore = feedAccumulator_;
    feedAccumulator_ = 0;
    d.headType = headType;
    d.resolution = static_cast<uint16_t>(modeCode_ == 0 ? 300 : modeCode_ == 10 ? 0 : 600);
    d.compress = compress_ || modeCode_ == 10;
    d.direction = model_.Choose_Direction(headType);
    d.parity = parity_;
    if (firstSwathOfPage_) {
        firstSwathOfPage_ = false;
    } else if (!descriptors_[previous_].emitted) {
        // The held swath learns where this one lies. The feed between them moves to its feedAfter
        // and is cleared here, or the paper would move twice.
        Swath_Descriptor& p = descriptors_[previous_];
        p.nextStart = d.start;
        p.nextEnd = d.end;
        p.nextHeadType = d.headType;
        p.nextDirection = d.direction;
        p.feedAfter = d.feedBefore;
        d.feedBefore = 0;
        writer_.Emit_Swath(p, context_);
        p.emitted = true;
        --queued_;
    }
    // The new swath is now the held one and the other buffer is free to fill; the held data
    // pointer stays good because its buffer is not touched until it is emitted.
    std::swap(current_, previous_);
}

void Inkjet_Formatter_Job::EmitPending() {
    if (queued_ == 0) return;
    Swath_Descriptor& p = descriptors_[previous_];
    if (!p.emitted) {
        // No swath follows, so its own extent stands in for the next one, in the opposite
        // direction.
        p.nextStart = p.start;
        p.nextEnd = p.end;
        p.feedAfter = 0;
        p.nextHeadType = p.headType;
        p.nextDirection = p.direction == 1 ? 2 : 1;
        writer_.Emit_Swath(p, context_);
        p.emitted = true;
    }
    queued_ = 0;
}

void Inkjet_Formatter_Job::FlushRings() {
    hold_ = true;
    // Passes continue over blank rows until every stored row has had all its passes.
    for (int guard = 0; guard < 100000 && !writer_.Failed(); ++guard) {
        // The bound of 100000 passes ends the loop even if a row never finishes.
        bool live = false;
        for (const Row_Ring& r : rings_) live = live || r.Has_Live_Row();
        if (!live) break;
        PlanPass();
    }
    for (Row_Ring& r : rings_) r.Clear();
    hold_ = false;
}

void Inkjet_Formatter_Job::Blank_Rows(uint32_t count) {
    if (!pageReady_ || count == 0) return;
    unsigned span = 0, skew = 0;
    for (unsigned h = 0; h < 2; ++h)
        if (model_.Head(h).In_Use()) {
            span = std::max(span, model_.Head(h).Max_Span());
            skew = std::max<unsigned>(skew, model_.Head(h).Skew());
        }
    const int64_t irpi = geometry_.internalRowsPerInputRow;
    // The reach of the heads plus 16 bands. A longer gap is crossed by one feed; a shorter one
    // runs through as blank rows, so passes can still mix rows from both sides.
    const int64_t safe =
        int64_t{span} * geometry_.rowsPerNozzle + skew + 4 * int64_t{model_.Nozzle_Band()} * 4;
    if (int64_t{count} * irpi > safe) {
        // Rows held in the delay lines must come out before the flush; each blank row spends one
        // of the gap.
        for (unsigned i = 0; i < delayRows_ && mixed_; ++i, --count)
            Strip_Intake(static_cast<uint32_t>(lastInputRow_ + 1), nullptr, 0, 0, lineBytes_);
        FlushRings();
        // After row 99 with 1000 blanks, restart is 1100 and, at one internal row each, band is
        // 1099.
        const int64_t restart = lastInputRow_ + count + 1;  // the next row that carries data
        const int64_t band = restart * irpi - 1;
        // If the flush has already moved the band past this point, the rows go in one by one
        // instead.
        if (band >= bandRow_) {
            feedAccumulator_ += static_cast<uint32_t>((band - bandRow_) * geometry_.feedPerRow);
            bandRow_ = band;
            triggerRow_ = bandRow_ + model_.Peek_Advance(bandRow_);
            lastInputRow_ = restart - 1;
            // Pass numbering starts again after the gap, as on a new page.
            std::fill(std::begin(swathCounters_), std::end(swathCounters_), 0);
            return;
        }
    }
    for (uint32_t i = 0; i < count; ++i)
        Strip_Intake(static_cast<uint32_t>(lastInputRow_ + 1), nullptr, 0, 0, lineBytes_);
}

void Inkjet_Formatter_Job::End_Page(void* context) {
    context_ = context;
    if (pageReady_) {
        // The delayed planes' last rows come out of the delay lines first.
        for (unsigned i = 0; i < delayRows_ && mixed_; ++i)
            Strip_Intake(static_cast<uint32_t>(lastInputRow_ + 1), nullptr, 0, 0, lineBytes_);
        // Flushing can queue a swath, so the pending one is sent last.
        FlushRings();
        EmitPending();
    }
    // Only a page whose header went out is closed: no eject for a refused page.
    if (pageStarted_) writer_.End_Page(context);
    pageReady_ = pageStarted_ = false;
}

void Inkjet_Formatter_Job::End_Doc(void* context, bool abort) {
    writer_.End_Doc(context, abort);
    rings_.clear();
}

void Inkjet_Formatter_Job::Ink_Usage(uint32_t usage[6]) const {
    uint32_t t[13];
    std::copy(std::begin(totals_), std::end(totals_), t);
    // Fold a copy so that reading twice gives the same answer.
    if (rasterType_ == 13 || rasterType_ == 14 || rasterType_ == 20) {
        const uint32_t t6 = t[6], t7 = t[7], t8 = t[8];
        // Two-bit types count each plane's bits in neighbouring slots: 5, 2, 4, 1 become 7 and 5.
        // Going upwards, each sum reads slots not yet overwritten.
        t[0] = t[0] + t[1];
        t[1] = t[2] + t[3];
        t[2] = t[4] + t[5];
        t[3] = t6;
        if (rasterType_ == 20)
            t[4] = t7, t[5] = t8;
        else
            t[4] = t[5] = 0;
    }
    for (int i = 0; i < 6; ++i) usage[i] = t[i];
}

unsigned Inkjet_Formatter_Job::Overruns() const {
    // Covers the rings of the current page only, as Page_Set_Up rebuilds them and End_Doc drops
    // them.
    unsigned n = 0;
    for (const Row_Ring& r : rings_) n += r.Overruns();
    return n;
}

}  // namespace brisquel::formatter
