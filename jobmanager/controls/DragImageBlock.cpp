/*
 * Turns the drag image geometry into a flat byte block and back. Write and Read go through the
 * fields in the same order, so a change to one needs the same change in the other and in the two
 * size constants. Read checks the announced row count against the bytes before it reads any row.
 */
#include "jobmanager/controls/DragImageBlock.h"

#include "platform/archive/Reader.h"
#include "platform/archive/Writer.h"

namespace brisquel::controls {
namespace {

constexpr std::size_t kHeader = 8;
// Two rectangles of 16 bytes each plus two 4-byte coordinates make 40.
constexpr std::size_t kRow = 40;

void WriteRect(archive::Writer& writer, const DragImageRect& rect) {
    writer.WriteI32(rect.left);
    writer.WriteI32(rect.top);
    writer.WriteI32(rect.right);
    writer.WriteI32(rect.bottom);
}

DragImageRect ReadRect(archive::Reader& reader) {
    DragImageRect rect;
    rect.left = reader.ReadI32();
    rect.top = reader.ReadI32();
    rect.right = reader.ReadI32();
    rect.bottom = reader.ReadI32();
    return rect;
}

}  // namespace

std::vector<std::uint8_t> DragImageBlock::Write() const {
    archive::Writer writer;
    writer.WriteU32(viewType);
    writer.WriteU32(static_cast<std::uint32_t>(rows.size()));
    for (const DragImageRow& row : rows) {
        WriteRect(writer, row.label);
        WriteRect(writer, row.icon);
        writer.WriteI32(row.startX);
        writer.WriteI32(row.startY);
    }
    for (std::int32_t value : tail) writer.WriteI32(value);
    return writer.TakeBytes();
}

std::optional<DragImageBlock> DragImageBlock::Read(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < kHeader) return std::nullopt;
    archive::Reader reader(bytes);
    DragImageBlock block;
    block.viewType = reader.ReadU32();
    const std::uint32_t count = reader.ReadU32();
    // Dividing avoids the overflow that count * kRow could have, and nothing is allocated for a
    // false count. A block of 100 bytes has room for (100 - 8) / 40 = 2 rows, so a count of 3 is
    // refused.
    if (count > (bytes.size() - kHeader) / kRow) return std::nullopt;
    block.rows.resize(count);
    for (DragImageRow& row : block.rows) {
        row.label = ReadRect(reader);
        row.icon = ReadRect(reader);
        row.startX = reader.ReadI32();
        row.startY = reader.ReadI32();
    }
    // The tail is informative only; a block that ends before it still draws.
    if (reader.Remaining() >= 16)
        for (std::int32_t& value : block.tail) value = reader.ReadI32();
    return block;
}

}  // namespace brisquel::controls
