#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/archive/Reader.h"
#include "platform/archive/Writer.h"
#include "platform/settings/Key.h"

namespace brisquel::controls {

// The layout of an owner-drawn list that is kept per list name in the user's profile:
// headings joined by "|", extended style bits, row selection, view type (0 icon, 1 report,
// 2 small icon, 3 list), column sizing, sort column, and per column its display order and
// remembered width.
struct ListLayout {
    std::string headings;
    std::uint32_t style = 0x421;
    int rowSelection = 0;
    std::uint32_t viewType = 1;
    int columnSizing = 1;
    int sortColumn = 0;
    std::vector<int> order;   // order[display position] = column
    std::vector<int> widths;  // remembered widths; empty when not known
};

// The profile key of a list: the job manager's profile, then "UIODListControl\" + name.
std::string ListProfileKeyPath(std::string_view listName);

// Writes "Headings", "Style", "RowSelection", "ViewType", "ColumnSizing", "Columns",
// "SortColumn", then "ColumnOrder<n>" and (when widths are known) "ColumnWidths<n>" for the
// columns 1 to `columns`, in one locked update. False with a reason when the key is not
// writable.
bool SaveListLayout(settings::Key& key, const ListLayout& layout, int columns, std::string* error = nullptr);

// Reads what the key holds into `layout`; values that are missing keep what `layout` had.
// The numbered values are read only when "Columns" is not 0, and then replace the order and
// width arrays with arrays of that size (0 for missing entries). Returns "Columns" (0 when
// absent).
int LoadListLayout(const settings::Key& key, ListLayout& layout);

// The same layout in an archive: headings, column count, per column its order and width,
// then style, row selection, view type and column sizing as 32-bit values.
void StoreListLayout(archive::Writer& writer, const ListLayout& layout);
bool LoadListLayout(archive::Reader& reader, ListLayout& layout);

}  // namespace brisquel::controls
