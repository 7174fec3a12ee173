#pragma once

#include <QMimeData>
#include <cstddef>

#include "jobmanager/controls/CCF_Data.h"

namespace brisquel::controls {

// Puts the stored bytes of `object` on `data` under the MIME type of format `index` (0 to
// 8). The caller keeps the object and may destroy it at once. A file-group descriptor
// without a name is not offered (false): it would describe no file. The paths of a
// CCF_HDROP also go on the data as text/uri-list for other Linux programs.
bool CacheFormatObject(QMimeData& data, const CCF_Data& object, std::size_t index);

}  // namespace brisquel::controls
