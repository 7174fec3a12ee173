/*
 * Stores and reads back a folder list in one fixed order (app, text, count, elements) that Store
 * and Load must keep alike.
 */
#include "jobmanager/controls/CCF_DBFolderList.h"

namespace brisquel::controls {

void CCF_DBFolderList::Store(archive::Writer& writer) const {
    app.Store(writer);
    writer.WriteString8(text);
    writer.WriteCount(folders.size());
    for (const CCF_FolderType& folder : folders) folder.Store(writer);
}

bool CCF_DBFolderList::Load(archive::Reader& reader) {
    if (!app.Load(reader)) return false;
    text = reader.ReadString();
    // Each element takes at least its value and two one-byte string lengths.
    const std::size_t count = reader.ReadCount(6);
    for (std::size_t i = 0; i < count && !reader.Failed(); ++i) {
        CCF_FolderType folder;
        // An element whose Load fails is dropped, and the loop condition then ends the reading.
        if (folder.Load(reader)) folders.push_back(std::move(folder));
    }
    return !reader.Failed();
}

}  // namespace brisquel::controls
