/*
 * Holds a page's media settings and a cartridge's ink set, reports changes to an optional trace
 * monitor, and converts margins to 300-dpi units. Each setter stores its value first and traces
 * second, so the setting takes effect whether or not tracing is on. The monitor is a plain pointer
 * that these classes do not delete, so it has to outlive them or be replaced through Set_Monitor.
 */
#include "driver/core/Media_Info.h"

#include <stdexcept>

#include "driver/core/Trace_Monitor.h"

namespace brisquel::core {

void Media_Info::Trace_Value(const char* section, uint32_t number, std::string_view name) {
    // A null monitor and one that is switched off are treated alike, so the setters can call this
    // unconditionally.
    if (!monitor_ || !monitor_->On()) return;
    monitor_->Begin_Section(section);
    monitor_->Write_Enum("value", static_cast<int32_t>(number), name);
    monitor_->End_Section();
}

void Media_Info::Trace_Margin(const char* section, const char* key, uint32_t value) {
    if (!monitor_ || !monitor_->On()) return;
    monitor_->Begin_Section(section);
    monitor_->Write_Dword(key, value);
    monitor_->End_Section();
}

uint32_t Media_Info::set_Size(Paper_Size size) {
    size_ = size;
    Trace_Value("Media_Info::set_Size", size, Paper_Size_Name(size));
    return 0;
}

uint32_t Media_Info::set_Type(Media_Type type) {
    type_ = type;
    Trace_Value("Media_Info::set_Type", type, Media_Type_Name(type));
    return 0;
}

uint32_t Media_Info::set_Source(Media_Source source) {
    source_ = source;
    Trace_Value("Media_Info::set_Source", source, Media_Source_Name(source));
    return 0;
}

void Media_Info::set_top_margin(uint32_t value) {
    top_ = value;
    Trace_Margin("Media_Info::set_top_margin", "T_margin", value);
}

void Media_Info::set_left_margin(uint32_t value) {
    left_ = value;
    Trace_Margin("Media_Info::set_left_margin", "L_margin", value);
}

void Media_Info::set_bottom_margin(uint32_t value) {
    bottom_ = value;
    Trace_Margin("Media_Info::set_bottom_margin", "B_margin", value);
}

void Media_Info::set_right_margin(uint32_t value) {
    right_ = value;
    Trace_Margin("Media_Info::set_right_margin", "R_margin", value);
}

void Cartridge::Set_Inkset(Inkset inkset) {
    inkset_ = inkset;
    if (!monitor_ || !monitor_->On()) return;
    monitor_->Begin_Section("Cartridge::Set_Inkset");
    monitor_->Write_Enum("new_inkset", static_cast<int32_t>(inkset), Inkset_Name(inkset));
    monitor_->End_Section();
}

Margins300 Get_Margins(const Media_Info& media, uint32_t horizontalDpi, uint32_t verticalDpi) {
    if (horizontalDpi < 300 || verticalDpi < 300)
        throw std::runtime_error("Margin::Get_Margins: Resolution Error.");
    // The check above keeps both factors at 1 or more, so the divisions below cannot divide by
    // zero. Both steps drop the remainder: at 600 dpi the factor is 2 and a margin of 101 pixels
    // becomes 50, while 1000 dpi gives a factor of 3.
    const uint32_t my = verticalDpi / 300;
    const uint32_t mx = horizontalDpi / 300;
    return {media.Top() / my, media.Bottom() / my, media.Left() / mx, media.Right() / mx};
}

}  // namespace brisquel::core
