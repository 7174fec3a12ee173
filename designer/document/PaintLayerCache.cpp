#include "designer/document/PaintLayerCache.h"

namespace brisquel::designer {

bool PaintLayerKey::operator==(const PaintLayerKey& other) const {
    // QPainterPath's own comparison is fuzzy: a layer is only taken for the very same path.
    if (transform != other.transform || values != other.values || path.fillRule() != other.path.fillRule() ||
        path.elementCount() != other.path.elementCount())
        return false;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element a = path.elementAt(i), b = other.path.elementAt(i);
        if (a.type != b.type || a.x != b.x || a.y != b.y) return false;
    }
    return true;
}

PaintLayerCache::Layer PaintLayerCache::Get(const PaintLayerKey& key, const std::function<Layer()>& make) {
    std::lock_guard lock(mutex_);
    for (const auto& [held, layer] : layers_)
        if (held == key) return layer;
    // Made under the lock: a second band that wants the same layer waits for it.
    Layer layer = make();
    if (layers_.size() >= kLayers) layers_.erase(layers_.begin());
    layers_.emplace_back(key, layer);
    return layer;
}

void PaintLayerCache::Clear() {
    std::lock_guard lock(mutex_);
    layers_.clear();
}

}  // namespace brisquel::designer
