#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include <QImage>
#include <QPainterPath>
#include <QPoint>
#include <QTransform>

namespace brisquel::designer {

// What an off-screen layer of an object (a path gradient, a blurred text layer) is made from:
// the path, the transform it is drawn with, and the numbers of its look. Equal only when
// every one is exactly equal.
struct PaintLayerKey {
    QPainterPath path;
    QTransform transform;
    std::vector<double> values;
    bool operator==(const PaintLayerKey& other) const;
};

// The last few layers an object made, so that painting it again the same way (the bands of a
// printed page, each painting every object clipped to its rows) makes each layer once. The
// layer is a function of its key alone. Thread-safe: bands paint on several threads.
class PaintLayerCache {
public:
    struct Layer {
        QImage image;
        QPoint at;
    };
    // The layer of `key`, made by `make` when it is not held.
    Layer Get(const PaintLayerKey& key, const std::function<Layer()>& make);
    // Lets the held layers go (a printed page's are large).
    void Clear();

private:
    static constexpr std::size_t kLayers = 4;
    std::mutex mutex_;
    std::vector<std::pair<PaintLayerKey, Layer>> layers_;
};

}  // namespace brisquel::designer
