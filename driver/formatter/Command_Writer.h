#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "driver/formatter/Model_Constants.h"
#include "driver/formatter/OutputBuffer.h"
#include "driver/formatter/Packets.h"
#include "driver/formatter/Swath_Descriptor.h"

namespace brisquel::formatter {

// Turns pages and swaths into the printer's command stream: job and page start, swath
// emission with carriage planning and head maintenance, page and job end.
class Command_Writer {
public:
    struct Alignment {
        uint8_t colourBidi = 10, monoBidi = 10, horizontal = 7, vertical = 7, model = 0;
    };
    struct Page_Params {
        uint32_t rowLimit = 0;
        uint32_t lineWidthPixels = 0;
        uint16_t leftMargin = 0, topMargin = 0;
        unsigned rasterType = 10, sizeClass = 0, mediaClass = 0, modeCode = 1;
        size_t swathBufferSize = 0;
        uint16_t extraTop = 0, extraBottom = 0, extraLeft = 0;
        bool scaled = false;
    };

    // Takes the alignment and model, puts the job-start packet and the firmware block into
    // the output buffer. Returns 0, or -1 without a valid firmware block.
    int Init(const Alignment& alignment, std::span<const uint8_t> firmwareBlock, void* context,
             FCOutputFunction callback);
    // Sends the page header and, on the first page, the first service. Returns 0.
    int Start_Page(const Page_Params& params, void* context, FCOutputFunction callback, unsigned headerWidth);
    void Emit_Swath(Swath_Descriptor swath, void* context);
    void End_Page(void* context);
    void End_Doc(void* context, bool abort);
    void Product_Returns(void* context);
    void Set_Split_Enabled(bool enabled) { splitEnabled_ = enabled; }
    bool Dense_Test(const Swath_Descriptor& swath) const;
    bool Failed() const { return out_.Failed(); }

    // The 32-byte page header (not a packet: no checksum).
    static std::array<uint8_t, 32> Page_Header(unsigned rasterType, unsigned headerWidth,
                                               int32_t leftPosition, int32_t topPosition,
                                               const Alignment& alignment);
    // Print position of the column at carriage position x (already including the page's left
    // position) for a head and a sweep direction.
    int32_t Print_Position(unsigned headType, int32_t x, unsigned direction) const;
    int32_t Carriage_Position() const { return carriage_; }
    int32_t Left_Position() const { return leftPosition_; }
    int32_t Top_Position() const { return topPosition_; }
    uint8_t Page_Colour_Bidi() const { return pageColourBidi_; }

private:
    enum { kNoMove = 3 };
    void SetTarget(void* context, FCOutputFunction callback);
    void Put(const Packet& p) { out_.Append(p); }
    void PutPacket(Command c, uint8_t p1, uint8_t p2, uint8_t p3, uint8_t p4, uint8_t p5) {
        Put(MakePacket(c, p1, p2, p3, p4, p5));
    }
    // `packed`: the swath's compressed length when it is already compressed in work_, else 0.
    void SendSwath(Swath_Descriptor& swath, size_t packed = 0);
    void AddBlankColumns(Swath_Descriptor& swath);
    void SplitSwath(Swath_Descriptor& swath);
    void SendPageOrigin(Swath_Descriptor& swath);
    void SendPageLoad();
    void SendPageEject();
    void SendLineFeed(uint32_t feed);
    void SendDotCounts(const Swath_Descriptor& swath);
    void MaintenanceCheck(const Swath_Descriptor& swath);
    void Service();
    void SendSpit(bool colour);
    void SetServiceAmounts(bool firstPage);
    void MoveCarriage(int32_t target, unsigned speedClass, bool forward);
    void ReturnToService();
    void PlanSweep(const Swath_Descriptor& s);
    void AdjustSweepEnd(const Swath_Descriptor& s);
    void PlanMoveAfter(const Swath_Descriptor& s);
    void SendSwathCommand(const Swath_Descriptor& s);
    void SendSwathMove(const Swath_Descriptor& s);
    void SetRamp(int32_t position, unsigned speedClass, bool forward);
    int32_t RunUp(unsigned speedClass, bool colourSwath) const;
    void AddIdle(uint32_t amount);
    bool Fits16(int64_t value);

    OutputBuffer out_;
    FCOutputFunction callback_ = nullptr;
    uint8_t* splitSource_ = nullptr;
    uint32_t splitDots_[6] = {};
    std::vector<uint8_t> work_ = std::vector<uint8_t>(140000);
    std::vector<uint8_t> copy_;
    std::vector<uint8_t> scratch_;
    Alignment alignment_;
    const Model_Constants* model_ = &Model_Constants::For(0);
    unsigned modelByte_ = 0;
    uint8_t pageColourBidi_ = 10;

    // Page state.
    Page_Params page_;
    unsigned headerWidth_ = 0;
    uint32_t pageLength_ = 0;
    int32_t topPosition_ = 0, leftPosition_ = 0;
    int32_t extraTop4_ = 0, extraBottom4_ = 0, extraLeft16_ = 0;
    uint32_t fedOnPage_ = 0, fedForEject_ = 0, carry_ = 0;
    bool firstPage_ = false, firstSwathPending_ = false;
    bool splitEnabled_ = false, splitPending_ = false;

    // Carriage.
    int32_t carriage_ = Model_Constants::kHome;
    int32_t rampLow_ = Model_Constants::kHome, rampHigh_ = Model_Constants::kHome;
    int32_t sweepEnd_ = 0, printStart_ = 0;
    int32_t moveTarget_ = 0;
    unsigned moveClass_ = kNoMove;
    bool moveForward_ = false;
    bool colourSwath_ = false;

    // Head maintenance.
    uint32_t totals_[7] = {};
    uint32_t thresholds_[7] = {};
    uint32_t a1_ = 0, a2_ = 0, c1_ = 0, c2_ = 0, r1_ = 0, r2_ = 0;
    bool photoPairing_ = false;
    bool servicePending_ = false, colourSpit_ = false, blackSpit_ = false;
    uint16_t colourTimer_ = 0, blackTimer_ = 0;
};

}  // namespace brisquel::formatter
