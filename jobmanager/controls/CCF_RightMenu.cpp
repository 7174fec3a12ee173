/*
 * Reads the button flag; a byte such as 2 gives false yet succeeds.
 */
#include "jobmanager/controls/CCF_RightMenu.h"

namespace brisquel::controls {

bool CCF_RightMenu::Load(archive::Reader& reader) {
    const std::uint8_t byte = reader.ReadU8();
    rightButton_ = !reader.Failed() && byte == 1;
    return !reader.Failed();
}

}  // namespace brisquel::controls
