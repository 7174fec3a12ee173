/*
 * Builds the start of the command stream: job opening, page header, head service, carriage moves
 * and print positions. Init chooses the model constants and queues the job-start packet and
 * firmware block, so it has to succeed before Start_Page, which derives the page geometry, writes
 * the header and runs any service that is due. Service and the move helpers share carriage_ and
 * the ramp limits, which track where the head is taken to be. Ink totals and service amounts are
 * also kept as members between calls.
 */
#include "driver/formatter/Command_Writer.h"

#include <algorithm>
#include <cstring>

#include "driver/formatter/FirmwareBlock.h"
#include "driver/formatter/Pass_Mask.h"
#include "driver/formatter/SwathCompressor.h"
#include "driver/formatter/Writer_Units.h"

namespace brisquel::formatter {

int Command_Writer::Init(const Alignment& alignment, std::span<const uint8_t> firmwareBlock, void* context,
                         FCOutputFunction callback) {
    SetTarget(context, callback);
    alignment_ = alignment;
    // A rejected block returns after the target and alignment have been replaced, but before the
    // model or carriage changes or any packet is queued.
    if (!IsValidFirmwareBlock(firmwareBlock)) return -1;
    modelByte_ = alignment.model;
    model_ = &Model_Constants::For(modelByte_);
    carriage_ = rampLow_ = rampHigh_ = Model_Constants::kHome;
    pageColourBidi_ = alignment.colourBidi;
    Put(JobStartPacket());
    out_.Append(firmwareBlock);
    firstPage_ = true;
    return 0;
}

void Command_Writer::SetTarget(void* context, FCOutputFunction callback) {
    callback_ = callback;
    out_.SetTarget(context, callback);
}

// Sixteen-bit fields go in low byte first, and bytes not assigned here stay zero from the
// initialiser.
std::array<uint8_t, 32> Command_Writer::Page_Header(unsigned rasterType, unsigned headerWidth,
                                                    int32_t leftPosition, int32_t topPosition,
                                                    const Alignment& a) {
    std::array<uint8_t, 32> h{};
    const uint8_t lead[7] = {0x1B, 0x2F, 0x81, 0x00, 0x20, 'V', 'Q'};
    std::memcpy(h.data(), lead, sizeof lead);
    auto put16 = [&](int offset, uint32_t v) {
        h[offset] = Lo(v);
        h[offset + 1] = Hi(v);
    };
    put16(8, rasterType);
    put16(10, headerWidth);
    // Types 13 and 15 share code 6 here but differ at byte 18, where 13 gives 2 and 15 gives 1.
    // Unlisted types, such as 10, get 1.
    h[12] = rasterType == 11                         ? 3
            : rasterType == 12                       ? 4
            : (rasterType == 13 || rasterType == 15) ? 6
            : rasterType == 14                       ? 7
            : rasterType == 20                       ? 9
                                                     : 1;
    put16(14, 4800);
    put16(16, 6600);
    h[18] = (rasterType == 13 || rasterType == 14 || rasterType == 20) ? 2 : 1;
    put16(20, static_cast<uint32_t>(leftPosition / 4));
    put16(22, static_cast<uint32_t>(topPosition / 2));
    h[24] = a.vertical;
    h[26] = a.horizontal;
    h[28] = a.colourBidi;
    h[30] = a.monoBidi;
    return h;
}

int Command_Writer::Start_Page(const Page_Params& params, void* context, FCOutputFunction callback,
                               unsigned headerWidth) {
    SetTarget(context, callback);
    page_ = params;
    headerWidth_ = headerWidth;
    const unsigned mode = params.modeCode;
    // Rows are scaled by mode: a rowLimit of 3300 becomes 13200 in mode 0, 6600 in mode 1 and
    // stays 3300 otherwise.
    pageLength_ = params.rowLimit * (mode == 0 ? 4 : mode == 1 ? 2 : 1);
    // A scaled page ignores its margins and starts from fixed positions. Its extraLeft16_ is taken
    // off later, in Print_Position.
    if (params.scaled) {
        topPosition_ = 0;
        leftPosition_ = model_->leftOffset + 84;
        extraTop4_ = params.extraTop * 4;
        extraBottom4_ = params.extraBottom * 4;
        extraLeft16_ = params.extraLeft * 16;
    } else {
        topPosition_ = params.topMargin * 4 + model_->topOffset;
        if (params.rasterType == 10) topPosition_ += (mode == 2 || mode == 4 || mode == 9) ? 68 : 40;
        leftPosition_ = params.leftMargin * 16 + model_->leftOffset;
        extraTop4_ = extraBottom4_ = extraLeft16_ = 0;
    }
    fedOnPage_ = fedForEject_ = carry_ = 0;
    firstSwathPending_ = true;
    splitPending_ = false;
    // The colour bidirectional value of the page: one lower on media class 2 in the
    // multi-pass modes, always taken from the job's value.
    pageColourBidi_ = alignment_.colourBidi;
    // The test above zero keeps the unsigned byte from wrapping to 255.
    if ((mode == 1 || mode == 2 || mode == 4 || mode == 9) && params.mediaClass == 2 && pageColourBidi_ > 0)
        --pageColourBidi_;
    // The buffer only grows, so a smaller page after a larger one reuses the existing storage.
    if (params.swathBufferSize > copy_.size()) copy_.resize(params.swathBufferSize);

    // The header gets the page's colour value through a copy, leaving the job's alignment intact
    // for the next page.
    Alignment headerAlignment = alignment_;
    headerAlignment.colourBidi = pageColourBidi_;
    auto header = Page_Header(params.rasterType, headerWidth, leftPosition_, topPosition_, headerAlignment);
    out_.WriteDirect(header);

    // Totals are cleared only on the first page, so later pages keep accumulating towards the same
    // thresholds.
    if (firstPage_) {
        for (int i = 0; i < 7; ++i) totals_[i] = 0;
        for (int i = 0; i < 7; ++i) thresholds_[i] = i == 3 ? 9984000 : 36096000;
    }
    fedForEject_ = 0;
    // This has to be set before the service calls below, since both the amounts and the inks
    // reported depend on it.
    photoPairing_ = params.rasterType == 15 || params.rasterType == 20;
    if (firstPage_) {
        SetServiceAmounts(true);
        Service();
    } else {
        SetServiceAmounts(false);
        if (servicePending_) Service();
    }
    servicePending_ = colourSpit_ = blackSpit_ = false;
    colourTimer_ = blackTimer_ = 0;
    out_.Flush();
    return 0;
}

// Every amount is a multiple of 32, so the division in Service loses nothing: 2400 is sent as 75
// and 608 as 19.
void Command_Writer::SetServiceAmounts(bool firstPage) {
    a1_ = photoPairing_ ? 608 : 384;
    c1_ = 608;
    if (firstPage) {
        a2_ = photoPairing_ ? 2400 : 768;
        c2_ = 2400;
        r1_ = 1, r2_ = 2;
    } else {
        a2_ = photoPairing_ ? 608 : 384;
        c2_ = 608;
        r1_ = 1, r2_ = 1;
    }
}

void Command_Writer::Service() {
    if (a1_ == 0 && c1_ == 0) return;
    // A carriage already near the service position gets no move packet, yet carriage_ is still set
    // to that position below.
    if (carriage_ > model_->leftService + Model_Constants::kFastMove)
        MoveCarriage(model_->leftService, 0, false);
    for (int i = 0; i < 3; ++i) totals_[i] = 0;
    if (photoPairing_)
        totals_[4] = totals_[5] = totals_[6] = 0;
    else if (r1_ != 0)
        totals_[3] = 0;
    // The last byte packs both repeat counts: 1 and 2 on the first page give 0x92, 1 and 1 later
    // give 0x91.
    PutPacket(Command::Service, static_cast<uint8_t>(a1_ / 32), static_cast<uint8_t>(c1_ / 32),
              static_cast<uint8_t>(a2_ / 32), static_cast<uint8_t>(c2_ / 32),
              static_cast<uint8_t>(0x80 + (r1_ % 8) * 16 + r2_));
    carriage_ = rampLow_ = rampHigh_ = model_->leftService;
    // Each amount is weighted by its repeat count. On the first page (608 + 2 * 2400) / 2 = 2704,
    // times 64 gives 173056.
    const uint32_t colour = ((r1_ * c1_ + r2_ * c2_) / 2) * 64;
    for (uint8_t ink = 1; ink <= 3; ++ink) Put(DotCountPacket(ink, colour));
    const uint32_t second = (r1_ * a1_ + r2_ * a2_) / 2;
    if (photoPairing_) {
        for (uint8_t ink = 5; ink <= 7; ++ink) Put(DotCountPacket(ink, second * 64));
    } else {
        Put(DotCountPacket(4, second * 208));
    }
}

// The reported counts use the same factors as Service: 2048 is 32 * 64 and 6656 is 32 * 208.
void Command_Writer::SendSpit(bool colour) {
    if (colour) {
        PutPacket(Command::Spit, 0x00, 0x01, 0, 0, 0);
        for (uint8_t ink = 1; ink <= 3; ++ink) Put(DotCountPacket(ink, 2048));
    } else if (photoPairing_) {
        PutPacket(Command::Spit, 0x01, 0x00, 0, 0, 0);
        for (uint8_t ink = 5; ink <= 7; ++ink) Put(DotCountPacket(ink, 2048));
    } else {
        PutPacket(Command::Spit, 0x01, 0x00, 0, 0, 0);
        Put(DotCountPacket(4, 6656));
    }
}

// A value outside 0 to 65535 marks the whole output as failed, so callers only need to drop the
// packet.
bool Command_Writer::Fits16(int64_t value) {
    if (value >= 0 && value <= 0xFFFF) return true;
    out_.MarkFailed();
    return false;
}

// The ramp range extends from the new position in the direction of travel, using a separate kRamp
// column for each direction. speedClass must be a valid kRamp index.
void Command_Writer::SetRamp(int32_t position, unsigned speedClass, bool forward) {
    carriage_ = position;
    if (forward) {
        rampLow_ = position;
        rampHigh_ = position + kStep * kRamp[speedClass][0];
    } else {
        rampLow_ = position - kStep * kRamp[speedClass][1];
        rampHigh_ = position;
    }
}

void Command_Writer::MoveCarriage(int32_t target, unsigned speedClass, bool forward) {
    if (speedClass >= kNoMove) return;
    const int32_t p = forward ? RoundUp(target) : RoundDown(target);
    // The range check precedes SetRamp, so a move that cannot be encoded leaves the carriage state
    // unchanged.
    if (!Fits16(p / kStep)) return;
    SetRamp(p, speedClass, forward);
    const uint8_t speed = speedClass == 0 ? 0x08 : speedClass == 1 ? 0x10 : 0x00;
    PutPacket(Command::CarriageMove, static_cast<uint8_t>(speed | (forward ? 0x04 : 0)), Hi(p / kStep),
              Lo(p / kStep), 0, 0);
}

// Long distances use speed class 0, and shorter ones class 1 if they exceed two run-ups, 100 *
// kStep. Anything closer stays put.
void Command_Writer::ReturnToService() {
    const int32_t park = model_->leftService;
    if (carriage_ > park + Model_Constants::kFastMove)
        MoveCarriage(park, 0, false);
    else if (carriage_ > park + 2 * RunUp(1, false))
        MoveCarriage(park, 1, false);
}

// Only the last two returns, reached by class 1, depend on the kind of swath.
int32_t Command_Writer::RunUp(unsigned speedClass, bool colourSwath) const {
    if (speedClass == 0) return 30 * kStep;
    if (speedClass == 2) return 16 * kStep;
    if (colourSwath) return (modelByte_ == 1 ? 98 : 117) * kStep;
    return 50 * kStep;
}

int32_t Command_Writer::Print_Position(unsigned headType, int32_t x, unsigned direction) const {
    const auto& m = *model_;
    int32_t p = x + m.PrintOrigin() - (page_.scaled ? extraLeft16_ : 0);
    const bool mode0 = page_.modeCode == 0;
    if (headType != 1) {
        p += m.blackHeadOffset;
        if (direction == 2) {
            const int32_t mono = alignment_.monoBidi;
            // The correction vanishes when alignmentStep plus the alignment value is 10, as 10 * 4
            // - 40 = 0. In mode 0, model 1 subtracts the 10 first and scales by 10.4 instead, so a
            // sum of 20 adds 104.
            if (!mode0)
                p += (m.alignmentStep + mono) * 4 - 40;
            else if (modelByte_ != 1)
                p += (m.alignmentStep + m.monoBase + mono) * 4 - 40;
            else
                p += static_cast<int16_t>((m.alignmentStep - 10 + mono) * 52 * 4 / 20);
        }
    } else {
        // At the neutral horizontal value 7 this shifts the colour head by 8 * 5 = 40 on model 1
        // and by 8 * -4 = -32 on the others.
        const int32_t k = modelByte_ == 1 ? 5 : -4;
        p = p - m.colourHeadOffset + 8 * (alignment_.horizontal - 7 + k) + (mode0 ? 1 : 0);
        if (direction == 2) {
            const int32_t colour = pageColourBidi_;
            // Uses the page's colour value, which may be one below the job's, so that positions
            // agree with the page header.
            if (!mode0)
                p += (m.alignmentStep + colour) * 4 - 40;
            else if (modelByte_ != 1)
                p += (m.alignmentStep + m.colourBase + colour) * 4 - 40;
            else
                p += (m.alignmentStep - 10 + colour) * 52 * 4 / 30;
        }
    }
    return p;
}

// Both timers are 16 bits wide and wrap: 65000 plus 1000 leaves 464. Mode 0 does not advance them.
void Command_Writer::AddIdle(uint32_t amount) {
    if (page_.modeCode == 0) return;
    colourTimer_ = static_cast<uint16_t>(colourTimer_ + amount);
    blackTimer_ = static_cast<uint16_t>(blackTimer_ + amount);
}

}  // namespace brisquel::formatter
