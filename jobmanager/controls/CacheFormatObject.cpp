/*
 * Serialises a clipboard object into bytes and files them in the MIME data under the format's
 * type, adding a URL list for dropped files.
 */
#include "jobmanager/controls/CacheFormatObject.h"

#include <QList>
#include <QUrl>

#include "jobmanager/controls/CCF_FileGroupDescriptor.h"
#include "jobmanager/controls/CCF_HDROP.h"
#include "jobmanager/controls/CWDClipboardData.h"

namespace brisquel::controls {

bool CacheFormatObject(QMimeData& data, const CCF_Data& object, std::size_t index) {
    // Both refusals come before setData, so a false result leaves `data` unchanged.
    if (index >= CWDClipboardData::kCount) return false;
    if (const auto* group = dynamic_cast<const CCF_FileGroupDescriptor*>(&object); group && !group->HasName())
        return false;
    archive::Writer writer;
    object.Store(writer);
    const auto& bytes = writer.Bytes();
    const auto format = CWDClipboardData::Get().GetFormat(index);
    // QByteArray copies the bytes, so the writer may go out of scope afterwards.
    data.setData(
        QString::fromLatin1(format.data(), static_cast<qsizetype>(format.size())),
        QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));
    // Other Linux programs read dropped files as a URI list.
    if (const auto* drop = dynamic_cast<const CCF_HDROP*>(&object)) {
        QList<QUrl> urls;
        for (const std::string& path : drop->Paths())
            urls.append(QUrl::fromLocalFile(QString::fromStdString(path)));
        // This adds a second format beside the one set above; both describe the same paths.
        data.setUrls(urls);
    }
    return true;
}

}  // namespace brisquel::controls
