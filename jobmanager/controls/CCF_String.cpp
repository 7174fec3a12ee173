#include "jobmanager/controls/CCF_String.h"

#include <algorithm>

#include "platform/archive/TextCodec.h"

namespace brisquel::controls {
namespace {
constexpr std::size_t kBlock = 260;
}

void CCF_String::Store(archive::Writer& writer) const {
    // A NUL inside the text would end it early for every reader; store the text up to it.
    const std::string_view text(text_.data(), std::min(text_.size(), text_.find('\0')));
    writer.WriteBytes({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    writer.WriteU32(0);
}

bool CCF_String::Load(archive::Reader& reader) {
    std::string bytes;
    for (;;) {
        const auto block = reader.ReadBytes(std::min(kBlock, reader.Remaining()));
        const auto zero = std::find(block.begin(), block.end(), std::uint8_t{0});
        bytes.append(block.begin(), zero);
        // A short block is the end of the data, which ends the text like a zero byte does.
        if (zero != block.end() || block.size() < kBlock) break;
    }
    text_ = archive::DecodeSystemText(bytes);
    return true;
}

}  // namespace brisquel::controls
