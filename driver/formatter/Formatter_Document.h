/*
 * Holds the state one document keeps between exported calls and the page values derived from the
 * driver's record. The document owns its job through job_, created by Start_Doc and destroyed by
 * End_Doc. Start_Page must succeed before Output_Strip accepts rows.
 */
#pragma once

#include <cstdint>
#include <memory>

#include "driver/formatter/DvDataRec.h"
#include "driver/formatter/Inkjet_Formatter_Job.h"

namespace brisquel::formatter {

// Values a page start derives from the record.
struct Derived_Page {
    unsigned modeCode = 1;
    unsigned widthMultiplier = 2;
    unsigned rasterType = 10;
    unsigned mediaClass = 0;
    unsigned sizeClass = 0;
    unsigned documentClass = 0;
    uint32_t rowLimit = 0;
    uint32_t lineWidth = 0;
    uint32_t lineBytes = 0;
};

Derived_Page DerivePage(const DVDATAREC& record);

// The per-document state behind the record's pFormatter field.
class Formatter_Document {
public:
    bool Start_Doc(DVDATAREC& record);
    bool Start_Page(DVDATAREC& record);
    bool Output_Strip(DVDATAREC& record, const uint8_t* line, uint32_t y, uint32_t xStart, uint32_t xEnd);
    void End_Page(DVDATAREC& record);
    void Ink_Usage(uint32_t usage[6]) const;
    void End_Doc(DVDATAREC& record);
    void Product_Returns(DVDATAREC& record);
    // Borrowed pointer: null before Start_Doc and after End_Doc.
    Inkjet_Formatter_Job* Job() { return job_.get(); }

private:
    std::unique_ptr<Inkjet_Formatter_Job> job_;
    uint16_t lineBytes_ = 0;
    uint8_t widthMultiplier_ = 1;
    // Lowest row the next strip may carry.
    uint32_t nextRow_ = 0;
    uint32_t rowLimit_ = 0;
    // Once set, stays set for the life of the object.
    bool failed_ = false;
    bool pageOpen_ = false;
    uint32_t modeCode_ = 1;
    uint32_t rasterType_ = 10;
    uint32_t mediaClass_ = 0;
};

}  // namespace brisquel::formatter
