/*
 * Reads the drag-image block from a drag's MIME data and sorts the drag into without image, with
 * image or refused.
 */
#include "jobmanager/controls/CUI_ImageDropTarget.h"

#include "jobmanager/controls/CWDClipboardData.h"

namespace brisquel::controls {

std::optional<DragImageBlock> CUI_ImageDropTarget::ReadBlock(const QMimeData* data) {
    if (!data) return std::nullopt;
    const QString format = QString::fromLatin1(CWDClipboardData::kImageFormat.data(),
                                               static_cast<qsizetype>(CWDClipboardData::kImageFormat.size()));
    if (!data->hasFormat(format)) return std::nullopt;
    const QByteArray bytes = data->data(format);
    // The span only points into `bytes`, which must therefore stay alive until Read returns.
    return DragImageBlock::Read(std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                          static_cast<std::size_t>(bytes.size())));
}

CUI_ImageDropTarget::ImageCheck CUI_ImageDropTarget::CheckImage(const QMimeData* data) {
    const std::optional<DragImageBlock> block = ReadBlock(data);
    // Missing and unreadable blocks both count as no image, not as a refusal.
    if (!block) return ImageCheck::kNoImage;
    // View type 3 is still accepted; 4 is refused.
    return block->viewType <= 3 ? ImageCheck::kImage : ImageCheck::kRefused;
}

}  // namespace brisquel::controls
