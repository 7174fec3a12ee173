#pragma once

#include <cstdint>

#include "driver/core/CoreTypes.h"

namespace brisquel::core {

class Trace_Monitor;

// Paper size, media type, paper source and the page's margins (device pixels at the input
// resolution, as the job block gives them).
class Media_Info {
public:
    explicit Media_Info(Trace_Monitor* monitor = nullptr) : monitor_(monitor) {}
    void Set_Monitor(Trace_Monitor* monitor) { monitor_ = monitor; }

    uint32_t set_Size(Paper_Size size);
    uint32_t set_Type(Media_Type type);
    uint32_t set_Source(Media_Source source);
    void set_top_margin(uint32_t value);
    void set_left_margin(uint32_t value);
    void set_bottom_margin(uint32_t value);
    void set_right_margin(uint32_t value);

    Paper_Size Size() const { return size_; }
    Media_Type Type() const { return type_; }
    Media_Source Source() const { return source_; }
    uint32_t Top() const { return top_; }
    uint32_t Left() const { return left_; }
    uint32_t Bottom() const { return bottom_; }
    uint32_t Right() const { return right_; }

private:
    void Trace_Value(const char* section, uint32_t number, std::string_view name);
    void Trace_Margin(const char* section, const char* key, uint32_t value);

    Trace_Monitor* monitor_;
    Paper_Size size_ = Size_Letter;
    Media_Type type_ = Plain_paper;
    Media_Source source_ = tray1;
    uint32_t top_ = 0, left_ = 0, bottom_ = 0, right_ = 0;
};

// The ink set of the cartridge.
class Cartridge {
public:
    explicit Cartridge(Trace_Monitor* monitor = nullptr) : monitor_(monitor) {}
    void Set_Monitor(Trace_Monitor* monitor) { monitor_ = monitor; }
    void Set_Inkset(Inkset inkset);
    Inkset Get_Inkset() const { return inkset_; }
    uint32_t Planes() const { return Inkset_Planes(inkset_); }

private:
    Trace_Monitor* monitor_;
    Inkset inkset_ = Unknown;
};

struct Margins300 {
    uint32_t top, bottom, left, right;
};

// Margins in 300-dpi units from input-resolution margins. Throws std::runtime_error
// "Margin::Get_Margins: Resolution Error." for a resolution below 300.
Margins300 Get_Margins(const Media_Info& media, uint32_t horizontalDpi, uint32_t verticalDpi);

}  // namespace brisquel::core
