#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "driver/core/CoreTypes.h"
#include "driver/core/Hbp_Trace_Monitor.h"
#include "driver/core/Media_Info.h"
#include "driver/core/Output_Writer.h"
#include "driver/core/Resolution_Table.h"
#include "driver/core/Trace_Monitor.h"
#include "driver/formatter/DvDataRec.h"

namespace brisquel::core {

// Switches of both monitors and the private folder their files go to.
struct Trace_Config {
    Trace_Switches core;
    Trace_Switches formatter;
    std::filesystem::path folder;
};

// Geometry of the scaled page path, at the input resolution.
struct Scaled_Geometry {
    uint32_t width = 0, height = 0, paddedWidth = 0;
    uint32_t extraLeft = 0, extraRight = 0, extraTop = 0, extraBottom = 0;
};

// Everything that describes the printer and the current page, and the bridge to the command
// formatter: fills the formatter record and calls the formatter's exports. One per job block;
// used from one thread.
class Inkjet_Printer {
public:
    // Throws std::runtime_error "Inkjet_Printer init failed." when the record cannot be made.
    Inkjet_Printer(std::span<const uint8_t> colorTables, const Trace_Config& trace);

    void Set_Alignment_Adjustment_Values(uint8_t h, uint8_t v, uint8_t colorBidi, uint8_t monoBidi,
                                         uint8_t lqColorBidi, uint8_t lqMonoBidi, uint8_t blackSkew);
    void Set_Job_Aborted_Flag(uint32_t value);
    void Set_Model(uint32_t model) { model_ = model; }
    void Set_Edge_Detect(bool on) { edgeDetect_ = on ? 1 : 0; }
    void Set_Continuous_Feed(bool on) { continuousFeed_ = on ? 1 : 0; }
    void Set_Scaled_Page(uint8_t flag) { scaledPage_ = flag; }

    Resolutions Page_Resolutions(uint32_t quality) const;
    uint32_t Input_Horizontal_Resolution(uint32_t quality) const {
        return Page_Resolutions(quality).inputHorizontal;
    }
    uint32_t Input_Vertical_Resolution(uint32_t quality) const {
        return Page_Resolutions(quality).inputVertical;
    }
    uint32_t Output_Horizontal_Resolution(uint32_t quality) const {
        return Page_Resolutions(quality).outputHorizontal;
    }
    uint32_t Output_Vertical_Resolution(uint32_t quality) const {
        return Page_Resolutions(quality).outputVertical;
    }

    // Formatter bridge. Start_Doc: 0 ok, 1 formatter refused, 2 quality not allowed.
    uint32_t Start_Doc(const Output_Writer* writer, Print_Quality quality, Document_Type documentType);
    // Limits in 300-dpi units. 0 ok, 1 formatter refused.
    uint32_t Start_Page(uint16_t top, uint16_t left, uint16_t bottom, uint16_t right, uint16_t width,
                        Document_Type documentType);
    void Output_Strip(const uint8_t* line, uint32_t row, uint32_t xStart, uint32_t xEnd, size_t lineBytes);
    void End_Page();
    void End_Doc();

    // The formatter's output callback: forwards to the job block's writer.
    static uint32_t Write_Output(void* context, const uint8_t* bytes, uint32_t length);

    Media_Info& Media() { return media_; }
    Cartridge& Cart() { return cartridge_; }
    Core_Trace_Monitor& Core_Monitor() { return *coreMonitor_; }
    Hbp_Trace_Monitor& Formatter_Monitor() { return *hbpMonitor_; }
    const DVDATAREC& Record() const { return *record_; }
    const std::array<uint32_t, 6>& Dot_Counters() const { return dotCounters_; }
    std::span<const uint8_t> Color_Tables() const { return colorTables_; }
    const Scaled_Geometry& Scaled() const { return scaled_; }
    uint8_t Scaled_Page() const { return scaledPage_; }
    uint32_t Job_Aborted() const { return jobAborted_; }
    Print_Quality Quality() const { return quality_; }
    const std::array<uint8_t, 7>& Alignment() const { return alignment_; }

private:
    void Set_Alignment_Fields();

    Media_Info media_;
    Cartridge cartridge_;
    std::unique_ptr<Core_Trace_Monitor> coreMonitor_;
    std::unique_ptr<Hbp_Trace_Monitor> hbpMonitor_;
    uint32_t jobAborted_ = 0;
    uint32_t edgeDetect_ = 0;
    uint8_t continuousFeed_ = 0;
    std::array<uint8_t, 7> alignment_{7, 7, 7, 7, 0, 0, 0};
    std::array<uint32_t, 6> dotCounters_{};
    std::span<const uint8_t> colorTables_;
    std::array<uint32_t, 5> qualityList_{1, 1, 1, 1, 0};
    Print_Quality quality_ = Normal;
    Document_Type documentType_ = PHOTO;
    std::unique_ptr<DVDATAREC> record_;
    uint32_t model_ = 0;
    uint8_t scaledPage_ = 0;
    Scaled_Geometry scaled_;
};

}  // namespace brisquel::core
