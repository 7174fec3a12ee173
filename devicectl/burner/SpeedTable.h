#pragma once

#include <cstdint>

namespace rondelinectrl {

// Drive speeds in KB/s by the index the job manager offers; an index outside a table gives
// 0xFFFF, the kit's fastest.
std::uint32_t CdSpeedFromIndex(std::uint32_t index);
std::uint32_t DvdSpeedFromIndex(std::uint32_t index);

}  // namespace rondelinectrl
