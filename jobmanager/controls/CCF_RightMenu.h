#pragma once

#include "jobmanager/controls/CCF_Data.h"

namespace brisquel::controls {

// Whether a drag was started with the right mouse button: one byte, 1 or 0.
class CCF_RightMenu : public CCF_Data {
public:
    CCF_RightMenu() = default;
    explicit CCF_RightMenu(bool rightButton) : rightButton_(rightButton) {}

    void Set(bool rightButton) { rightButton_ = rightButton; }
    bool Get() const { return rightButton_; }

    void Store(archive::Writer& writer) const override { writer.WriteU8(rightButton_ ? 1 : 0); }
    // True only for the byte 1; false when the data is empty.
    bool Load(archive::Reader& reader) override;

private:
    bool rightButton_ = false;
};

}  // namespace brisquel::controls
