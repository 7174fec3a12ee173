/*
 * Moves a ListLayout between memory and two stores: a settings key with named values and a binary
 * archive. The key reader overlays what it finds on the caller's layout, so defaults set
 * beforehand survive, while the archive reader fills a fresh layout and hands it over only when
 * every read succeeded. The archive has no field names, so its writer and reader must keep the
 * same order of values.
 */
#include "jobmanager/controls/ListLayout.h"

namespace brisquel::controls {
namespace {

constexpr std::string_view kProfile = "Software\\Trundlebay\\Trundlebay\\UIODListControl\\";

std::string Numbered(std::string_view name, int number) {
    return std::string(name) + std::to_string(number);
}

// A missing value leaves the target untouched. The cast undoes the one made when saving: -1 is
// stored as 0xFFFFFFFF and comes back as -1.
template <typename T>
void ReadInto(const settings::Key& key, std::string_view name, T& value) {
    if (const auto stored = key.GetDword(name)) value = static_cast<T>(*stored);
}

}  // namespace

std::string ListProfileKeyPath(std::string_view listName) {
    return std::string(kProfile) + std::string(listName);
}

bool SaveListLayout(settings::Key& key, const ListLayout& layout, int columns, std::string* error) {
    return key.Update(
        [&](settings::Values& values) {
            values["Headings"] = layout.headings;
            values["Style"] = layout.style;
            values["RowSelection"] = static_cast<std::uint32_t>(layout.rowSelection);
            values["ViewType"] = layout.viewType;
            values["ColumnSizing"] = static_cast<std::uint32_t>(layout.columnSizing);
            values["Columns"] = static_cast<std::uint32_t>(columns);
            values["SortColumn"] = static_cast<std::uint32_t>(layout.sortColumn);
            for (int i = 0; i < columns; ++i) {
                const auto at = static_cast<std::size_t>(i);
                // A column without an order entry gets its own index: order {1, 0} saved with
                // three columns gives 1, 0, 2.
                values[Numbered("ColumnOrder", i + 1)] =
                    static_cast<std::uint32_t>(at < layout.order.size() ? layout.order[at] : i);
                if (!layout.widths.empty())
                    values[Numbered("ColumnWidths", i + 1)] =
                        static_cast<std::uint32_t>(at < layout.widths.size() ? layout.widths[at] : 0);
            }
        },
        error);
}

int LoadListLayout(const settings::Key& key, ListLayout& layout) {
    if (const auto headings = key.GetString("Headings")) layout.headings = *headings;
    ReadInto(key, "Style", layout.style);
    ReadInto(key, "RowSelection", layout.rowSelection);
    ReadInto(key, "ViewType", layout.viewType);
    ReadInto(key, "ColumnSizing", layout.columnSizing);
    ReadInto(key, "SortColumn", layout.sortColumn);
    int columns = 0;
    ReadInto(key, "Columns", columns);
    // A damaged or foreign profile must not make the list allocate without bound.
    if (columns < 0 || columns > 4096) columns = 0;
    // Headings, style and the other single values read above stay applied; the order and width
    // arrays keep what the caller had.
    if (columns == 0) return 0;
    layout.order.assign(static_cast<std::size_t>(columns), 0);
    layout.widths.assign(static_cast<std::size_t>(columns), 0);
    for (int i = 0; i < columns; ++i) {
        ReadInto(key, Numbered("ColumnOrder", i + 1), layout.order[static_cast<std::size_t>(i)]);
        ReadInto(key, Numbered("ColumnWidths", i + 1), layout.widths[static_cast<std::size_t>(i)]);
    }
    return columns;
}

void StoreListLayout(archive::Writer& writer, const ListLayout& layout) {
    writer.WriteString8(layout.headings);
    // The order array sets the count, so widths beyond it are dropped and missing ones are written
    // as 0.
    const std::size_t columns = layout.order.size();
    writer.WriteU32(static_cast<std::uint32_t>(columns));
    for (std::size_t i = 0; i < columns; ++i) {
        writer.WriteI32(layout.order[i]);
        writer.WriteI32(i < layout.widths.size() ? layout.widths[i] : 0);
    }
    writer.WriteU32(layout.style);
    writer.WriteI32(layout.rowSelection);
    writer.WriteU32(layout.viewType);
    writer.WriteI32(layout.columnSizing);
}

bool LoadListLayout(archive::Reader& reader, ListLayout& layout) {
    ListLayout read;
    read.headings = reader.ReadString();
    const std::uint32_t columns = reader.ReadU32();
    // A column takes two 32-bit values, 8 bytes, so a count that the remaining bytes cannot hold
    // is refused before the loop. With 20 bytes left, at most 2 columns pass.
    if (reader.Failed() || columns > reader.Remaining() / 8) return false;
    for (std::uint32_t i = 0; i < columns; ++i) {
        read.order.push_back(reader.ReadI32());
        read.widths.push_back(reader.ReadI32());
    }
    read.style = reader.ReadU32();
    read.rowSelection = reader.ReadI32();
    read.viewType = reader.ReadU32();
    read.columnSizing = reader.ReadI32();
    if (reader.Failed()) return false;
    // The archive carries no sort column, so this assignment also sets it to the default 0.
    layout = std::move(read);
    return true;
}

}  // namespace brisquel::controls
