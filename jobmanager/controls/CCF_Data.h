#pragma once

#include "platform/archive/Reader.h"
#include "platform/archive/Writer.h"

namespace brisquel::controls {

// Base of the drag data classes: each writes the byte content of its clipboard format and
// reads it back. Load reads from the reader's position; the reader's bounds make a short or
// lying block fail (Load answers false) instead of reading past the data.
class CCF_Data {
public:
    virtual ~CCF_Data() = default;
    virtual void Store(archive::Writer& writer) const = 0;
    virtual bool Load(archive::Reader& reader) = 0;
};

}  // namespace brisquel::controls
