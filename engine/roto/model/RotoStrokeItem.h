#pragma once

#include <list>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/base/geometry/Point.h"
#include "engine/roto/model/RotoDrawableItem.h"

namespace Ombrix {

class Curve;
class DotPatternCache;
struct BrushSettings;

/// One pen sample: a canonical position, the pen pressure, and the wall-clock time of the sample in seconds (0 when
/// the sample has none).
struct RotoPoint {
    Point pos;
    double pressure = 1.;
    double timestamp = 0.;
};

/// A paint stroke: the pen samples of one or more sub-strokes, each kept as keyframes of an x, a y and a pressure
/// curve, drawn with the brush of its type. While the user paints, only the samples added since the last render
/// are drawn, onto the stroke's image, with the dot patterns kept from one render to the next.
///
/// Samples are recorded on the main thread; renders read the curves on any thread through copies taken under the
/// item's mutex. The pattern cache has its own mutex, always taken before the item's.
class RotoStrokeItem : public RotoDrawableItem, public PaintStrokeI {
    Q_OBJECT

public:
    RotoStrokeItem(RotoStrokeType type, const RotoContextPtr& context, const std::string& name,
                   const RotoLayerPtr& parent);
    ~RotoStrokeItem() override;

    RotoStrokeType getBrushType() const override;
    /// No sub-stroke yet.
    bool isEmpty() const;

    // Painting. Main thread.
    /// Records one pen sample, first starting a new sub-stroke when `newStroke` (or when there is none). The
    /// keyframe time is the seconds since the sub-stroke's first sample (the sample count without time stamps),
    /// at least 0.01 after the previous one. Throws std::logic_error when the curves disagree. Needs the item to be
    /// owned by a shared pointer.
    bool appendPoint(bool newStroke, const RotoPoint& p);
    /// Ends painting: drops the dot patterns, puts the nodes back into their normal state and, while the transform
    /// is unused, centres it on the stroke.
    void setStrokeFinished();
    /// Appends a sub-stroke made of these very curves (redo of a multi-stroke addition).
    void addStroke(const std::shared_ptr<Curve>& x, const std::shared_ptr<Curve>& y,
                   const std::shared_ptr<Curve>& pressure);
    /// Hands out the last sub-stroke's curves and removes it; true when no sub-stroke remains (also when there was
    /// none, and then the outputs are untouched).
    bool removeLastStroke(std::shared_ptr<Curve>* x, std::shared_ptr<Curve>* y, std::shared_ptr<Curve>* pressure);

    // Evaluation. Any thread.
    /// One point list per sub-stroke at `time`, through the transform, scaled to the level; `bbox` (may be null)
    /// gets the union of the sub-strokes' full-scale boxes widened by the brush, empty when there is nothing.
    void evaluateStroke(unsigned int mipMapLevel, double time, std::list<StrokePoints>* strokes, RectD* bbox) const;
    void evaluateStroke(unsigned int mipMapLevel, double time, std::list<StrokePoints>* strokes) const override;
    /// The whole stroke's exact box at `time`, widened by the brush; empty sub-strokes count for nothing.
    RectD computeBoundingBox(double time) const;
    /// Empty when the item is not active at `time`.
    RectD getBoundingBox(double time) const override;
    /// The box accumulated while painting.
    RectD getWholeStrokeRoDWhilePainting() const;
    /// The samples of sub-stroke `lastMultiStrokeIndex` (or the next one) added since keyframe `lastAge` (-1: none
    /// received), from that keyframe on, with their box; `wholeStrokeBbox` gets the whole stroke's box. False when
    /// there is nothing new; see the painting protocol of the viewer.
    bool getMostRecentStrokeChangesSinceAge(double time, int lastAge, int lastMultiStrokeIndex, StrokePoints* points,
                                            RectD* pointsBbox, RectD* wholeStrokeBbox, int* newAge, int* strokeIndex);
    /// The x curves of the sub-strokes, shared.
    std::list<std::shared_ptr<Curve>> getXControlPoints() const;
    std::list<std::shared_ptr<Curve>> getYControlPoints() const;

    // Drawing.
    /// Draws `points` (full-scale canonical) into `*image` at the timeline's frame, continuing the dot spacing from
    /// `distToNext`; see renderSingleStroke() of the render room. Throws with a message when it cannot draw.
    double renderSingleStroke(const RectD& bbox, const StrokePoints& points, unsigned int mipMapLevel, double par,
                              const ImagePlaneDesc& components, ImageBitDepthEnum depth, double distToNext,
                              ImagePtr* image) override;
    void evaluateMask(double time, unsigned int mipMapLevel, MaskItem* item) const override;
    /// The brush parameters at `time`.
    void getBrushSettings(double time, BrushSettings* brush) const;
    /// The dot patterns kept while painting; holds patterns only between the first sample and pen-up.
    std::size_t getPatternCount() const;

    PaintStrokeI* asPaintStroke() override { return this; }

    // Copies and records.
    RotoDrawableItemPtr makeCopy(const RotoLayerPtr& parent) const override;
    /// Throws std::logic_error("RotoStrokeItem::clone") when `other` is no paint stroke.
    void clone(const RotoItem* other) override;
    /// Throws std::logic_error("RotoStrokeItem::save") for a record of another kind.
    void save(RotoItemSerialization* record) const override;
    /// Throws std::logic_error("RotoStrokeItem::load") for a record of another kind. Leaves the transform centre as
    /// saved.
    void load(const RotoItemSerialization& record) override;

private:
    void finishPainting(bool resetCenter);

    struct Implementation;
    std::unique_ptr<Implementation> _imp;
};

}  // namespace Ombrix
