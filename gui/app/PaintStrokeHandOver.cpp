#include "gui/app/PaintStrokeHandOver.h"

#include "engine/roto/model/RotoStrokeItem.h"

namespace Ombrix {

namespace {

/// Whether `given` is the very object that `stored` was made from, also once that has gone.
template <typename T>
bool isStored(const std::weak_ptr<T>& stored, const std::shared_ptr<T>& given) {
    return !stored.owner_before(given) && !given.owner_before(stored);
}

}  // namespace

void PaintStrokeHandOver::forgetGoneNode() const {
    if (!_node.expired()) return;
    _image.reset();
    _painting = false;
}

void PaintStrokeHandOver::setUserIsPainting(const NodePtr& node, const RotoStrokeItemPtr& stroke, bool painting) {
    const std::lock_guard<std::mutex> lock(_mutex);
    const bool sameStroke = isStored(_stroke, stroke);
    const bool newImage = painting && (!sameStroke || !isStored(_node, node));
    // What a render still running hands back afterwards is no longer this stroke's.
    if (newImage || !sameStroke) ++_generation;
    if (painting) {
        if (newImage) _image.reset();
        _node = node;
        _stroke = stroke;
    }
    _painting = painting;
    if (!sameStroke) {
        _strokeLastIndex = -1;
        _multiStrokeIndex = 0;
        // A stroke's dots start at its first point, as when the whole stroke is drawn at once: the spacing left
        // over from the previous stroke is not this one's.
        _distNextIn = _distNextOut = 0;
    }
}

void PaintStrokeHandOver::getActiveRotoDrawingStroke(NodePtr* node, RotoStrokeItemPtr* stroke, bool* painting) const {
    const std::lock_guard<std::mutex> lock(_mutex);
    forgetGoneNode();
    *node = _node.lock();
    *stroke = _stroke.lock();
    *painting = _painting;
}

void PaintStrokeHandOver::liftPenOf(const NodePtr& node) {
    const std::lock_guard<std::mutex> lock(_mutex);
    if (isStored(_node, node)) _painting = false;
}

void PaintStrokeHandOver::updateLastPaintStrokeData(int newAge, const StrokePoints& points,
                                                    const RectD& lastPointsBbox, int strokeIndex) {
    const std::lock_guard<std::mutex> lock(_mutex);
    _points = points;
    _lastPointsBbox = lastPointsBbox;
    _strokeLastIndex = newAge;
    _multiStrokeIndex = strokeIndex;
    _distNextIn = _distNextOut;
}

void PaintStrokeHandOver::getLastPaintStrokePoints(std::list<StrokePoints>* strokes, int* strokeIndex) const {
    const std::lock_guard<std::mutex> lock(_mutex);
    strokes->push_back(_points);
    *strokeIndex = _multiStrokeIndex;
}

int PaintStrokeHandOver::getStrokeLastIndex() const {
    const std::lock_guard<std::mutex> lock(_mutex);
    return _strokeLastIndex;
}

void PaintStrokeHandOver::getStrokeAndMultiStrokeIndex(RotoStrokeItemPtr* stroke, int* strokeIndex) const {
    const std::lock_guard<std::mutex> lock(_mutex);
    *stroke = _stroke.lock();
    *strokeIndex = _multiStrokeIndex;
}

void PaintStrokeHandOver::getRenderStrokeData(RectD* lastPointsBbox, StrokePoints* points, double* distNextIn,
                                              ImagePtr* strokeImage) const {
    const std::lock_guard<std::mutex> lock(_mutex);
    forgetGoneNode();
    *lastPointsBbox = _lastPointsBbox;
    *points = _points;
    *distNextIn = _distNextIn;
    *strokeImage = _image;
    _generationTaken[std::this_thread::get_id()] = _generation;
}

void PaintStrokeHandOver::updateStrokeImage(const ImagePtr& image, double distNextOut, bool setDistNextOut) {
    const std::lock_guard<std::mutex> lock(_mutex);
    // A render hands back the image and the carry of the stroke whose data it took, on the thread that took them.
    // One that ends after the next stroke began must not give that stroke the last one's dots.
    const auto taken = _generationTaken.find(std::this_thread::get_id());
    if (taken != _generationTaken.end()) {
        const bool stale = taken->second != _generation;
        _generationTaken.erase(taken);
        if (stale) return;
    }
    if (_node.expired()) return;  // a render that ended after its node went
    _image = image;
    if (setDistNextOut) _distNextOut = distNextOut;
}

RectD PaintStrokeHandOver::getLastPaintStrokeBbox() const {
    const std::lock_guard<std::mutex> lock(_mutex);
    return _lastPointsBbox;
}

RectD PaintStrokeHandOver::getPaintStrokeWholeBbox() const {
    const std::lock_guard<std::mutex> lock(_mutex);
    const RotoStrokeItemPtr stroke = _stroke.lock();
    return stroke ? stroke->getWholeStrokeRoDWhilePainting() : RectD();
}

}  // namespace Ombrix
