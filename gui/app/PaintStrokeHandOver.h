#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <mutex>
#include <thread>

#include "engine/app/AppInstance.h"
#include "engine/base/geometry/RectD.h"

namespace Ombrix {

/// Where the roto paint interaction, the viewer's render of the current frame and the node renders meet while a
/// stroke is painted: the newest points, their box, the dot-spacing carry and the stroke image drawn so far. One
/// stroke at a time. Any thread: every operation holds one mutex for its whole body, which is taken before the
/// stroke's own. The node and the stroke are held weakly, so that a closed project's node goes with its project; the
/// image of a node that has gone is dropped.
class PaintStrokeHandOver {
public:
    using StrokePoints = AppInstance::StrokePoints;

    /// Pen down (`painting`) or up. A new stroke, or the same on another node, drops the image; a new stroke also
    /// restarts the indices and the dot-spacing carry.
    void setUserIsPainting(const NodePtr& node, const RotoStrokeItemPtr& stroke, bool painting);
    void getActiveRotoDrawingStroke(NodePtr* node, RotoStrokeItemPtr* stroke, bool* painting) const;
    /// The pen of `node`'s stroke goes up without the node telling it: a node deleted while it paints takes with it
    /// the overlay through which the pen is lifted. Nothing when another node paints now.
    void liftPenOf(const NodePtr& node);
    /// The batch of points since the previous one. The carry that the previous render left becomes the next one's.
    void updateLastPaintStrokeData(int newAge, const StrokePoints& points, const RectD& lastPointsBbox,
                                   int strokeIndex);
    /// Appends the newest points as one more list; the multi-stroke index comes back.
    void getLastPaintStrokePoints(std::list<StrokePoints>* strokes, int* strokeIndex) const;
    int getStrokeLastIndex() const;
    void getStrokeAndMultiStrokeIndex(RotoStrokeItemPtr* stroke, int* strokeIndex) const;
    void getRenderStrokeData(RectD* lastPointsBbox, StrokePoints* points, double* distNextIn,
                             ImagePtr* strokeImage) const;
    /// With `setDistNextOut`, `distNextOut` is the carry for the next batch. A render that took its data before
    /// the stroke changed hands back what belongs to the stroke before: it is not kept.
    void updateStrokeImage(const ImagePtr& image, double distNextOut, bool setDistNextOut);
    RectD getLastPaintStrokeBbox() const;
    /// The box of the whole stroke painted so far; empty without one.
    RectD getPaintStrokeWholeBbox() const;

private:
    /// Under the mutex: forgets the image and the pen of a node that has gone.
    void forgetGoneNode() const;

    mutable std::mutex _mutex;
    std::weak_ptr<Node> _node;
    std::weak_ptr<RotoStrokeItem> _stroke;
    mutable bool _painting = false;
    RectD _lastPointsBbox;
    int _strokeLastIndex = -1;
    int _multiStrokeIndex = 0;
    StrokePoints _points;
    double _distNextIn = 0;
    double _distNextOut = 0;
    mutable ImagePtr _image;
    /// Counts the restarts of the stroke image; and, for each thread that took the data of a render, the count at
    /// that moment.
    std::uint64_t _generation = 0;
    mutable std::map<std::thread::id, std::uint64_t> _generationTaken;
};

}  // namespace Ombrix
