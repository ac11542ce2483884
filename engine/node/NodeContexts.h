#pragma once

// What a node needs of the shapes, strokes and tracks that it holds. The roto and tracker rooms implement these;
// an effect hands them to its node through EffectInstance::createRotoContext() and createTrackerContext().

#include <QString>
#include <cstdint>
#include <list>
#include <utility>

#include "engine/EngineFwd.h"
#include "engine/base/Enums.h"
#include "engine/base/geometry/Point.h"
#include "engine/base/geometry/ViewIdx.h"
#include "engine/serialization/KnobSerialization.h"

namespace Ombrix {

class ScriptWriter;

/// Positions, each with its pressure.
using StrokePoints = std::list<std::pair<Point, double>>;

/// Items that are saved with their node and that scripts reach through it.
class NodeContextI {
public:
    virtual ~NodeContextI() = default;

    /// Restores the context's own share of the record, if the record has one.
    virtual void loadFrom(const NodeSerialization& record) = 0;
    /// Fills the context's own share of the record. A roto context without items leaves it null.
    virtual void saveTo(NodeSerialization* record) const = 0;
    /// Declares the items as attributes of the context's Python variable.
    virtual void declarePythonFields() = 0;
};

class RotoContextI : public NodeContextI {
public:
    virtual RotoContextPtr asRotoContext() = 0;

    virtual void createBaseLayer() = 0;
    /// Appends the internal nodes of each item, in render order.
    virtual void getRotoPaintTreeNodes(NodesList* nodes) const = 0;
    /// May be null.
    virtual NodePtr getRotoPaintBottomMergeNode() const = 0;
    virtual std::uint64_t getAge() const = 0;
    /// Applies the edits that were held back during a render.
    virtual void dequeueGuiActions() = 0;
    /// Writes the statements that rebuild the layers and shapes on the node in the variable `lastNode`.
    virtual void exportToPython(ScriptWriter& script) const = 0;
    /// The parameters of every shape and stroke, those of deactivated layers too. Any thread.
    virtual KnobsVec getItemsKnobs() const = 0;
    /// The parameters of the shapes that `exportToPython` writes, whose expressions and links are written with those
    /// of the nodes, once the shapes and every node they read exist.
    virtual KnobsVec getExportedItemsKnobs() const = 0;
    /// Links and expressions of the items' parameters, once every node of the record's project exists.
    virtual void restoreLinks(const NodeSerialization& record, const NodesList& allNodes,
                              const ScriptNameMapping& scriptNameChanges) = 0;
};

class TrackerContextI : public NodeContextI {
public:
    virtual TrackerContextPtr asTrackerContext() = 0;

    virtual bool hasTrackerThreadQuit() const = 0;
    virtual void quitTrackerThread_non_blocking() = 0;
    virtual void quitTrackerThread_blocking(bool allowRestarts) = 0;
    virtual void abortTracking() = 0;
    virtual void abortTracking_blocking() = 0;
    /// Links and expressions of the tracks' parameters, once every node of the record's project exists.
    virtual void restoreLinks(const NodeSerialization& record, const NodesList& allNodes,
                              const ScriptNameMapping& scriptNameChanges) = 0;
    /// The holder of the parameters of the track of that script name, or null.
    virtual KnobHolder* findTrackHolder(const std::string& scriptName) const = 0;
    /// The parameters of every track. Any thread.
    virtual KnobsVec getTracksKnobs() const = 0;
};

/// What a paint stroke adds to a drawable item.
class PaintStrokeI {
public:
    virtual ~PaintStrokeI() = default;

    /// Appends the points of each sub-stroke, scaled to that level.
    virtual void evaluateStroke(unsigned int mipMapLevel, double time, std::list<StrokePoints>* strokes) const = 0;
    /// Draws `points` into `*image`, which it may create or replace. Takes and returns the distance to the next dot.
    virtual double renderSingleStroke(const RectD& bbox, const StrokePoints& points, unsigned int mipMapLevel,
                                      double par, const ImagePlaneDesc& components, ImageBitDepthEnum depth,
                                      double distToNext, ImagePtr* image) = 0;
};

/// A shape or a stroke, as the internal nodes that render it see it.
class PaintItemI {
public:
    virtual ~PaintItemI() = default;

    virtual RotoDrawableItemPtr asDrawableItem() = 0;
    /// Null for a shape.
    virtual PaintStrokeI* asPaintStroke() = 0;
    /// The node whose context holds the item; null when it is gone.
    virtual NodePtr getOwnerNode() const = 0;
    /// In canonical coordinates.
    virtual RectD getBoundingBox(double time) const = 0;
    virtual bool isActivated(double time) const = 0;
    virtual bool getInverted(double time) const = 0;
    /// The whole item, rasterised for a mask or roto-brush input whose pixels have the aspect ratio `par`. An inverted
    /// item covers `sourceRoD` too. Throws when it cannot be drawn. During a
    /// neat render the item also hands the image to the application. Any thread.
    virtual ImagePtr renderMask(const ImagePlaneDesc& plane, double time, ViewIdx view, ImageBitDepthEnum depth,
                                unsigned int mipMapLevel, double par, const RectD& sourceRoD) = 0;
};

}  // namespace Ombrix
