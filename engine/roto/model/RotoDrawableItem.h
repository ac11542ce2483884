#pragma once

#include <list>
#include <memory>
#include <shared_mutex>
#include <string>

#include "engine/base/Enums.h"
#include "engine/base/geometry/RectD.h"
#include "engine/base/geometry/ViewIdx.h"
#include "engine/cache/CacheEntryHolder.h"
#include "engine/node/NodeContexts.h"
#include "engine/roto/RotoStrokeType.h"
#include "engine/roto/model/RotoItem.h"

namespace Ombrix {

struct MaskItem;

namespace Transform {
struct Matrix3x3;
}

/// An item that is drawn: the base of shapes and paint strokes. It owns its own parameters (compositing, life
/// time, transform, brush, clone settings), an overlay colour, and the internal nodes through which the paint tree
/// renders it. It is the owner of the masks cached for it.
///
/// Value getters run on any thread and rely on the parameters' own locks. Everything else is main-thread work.
/// Every change that alters what the item draws also changes the owning node's hash, so no render of it is reused.
class RotoDrawableItem : public RotoItem, public CacheEntryHolder, public PaintItemI {
    Q_OBJECT

public:
    /// `isStroke` for a paint stroke. Nodes come with createNodes().
    RotoDrawableItem(const RotoContextPtr& context, const std::string& name, const RotoLayerPtr& parent, bool isStroke);
    ~RotoDrawableItem() override;

    bool isPaintStroke() const;
    /// The brush of a stroke; a shape counts as solid.
    virtual RotoStrokeType getBrushType() const { return eRotoStrokeTypeSolid; }

    // Values. The setters key at `time` on all views and re-render the node.
    double getOpacity(double time) const;
    void setOpacity(double value, double time);
    double getFeatherDistance(double time) const;
    void setFeatherDistance(double value, double time);
    int getNumKeyframesFeatherDistance() const;
    double getFeatherFallOff(double time) const;
    void setFeatherFallOff(double value, double time);
    /// Red, green and blue.
    void getColor(double time, double* color) const;
    void setColor(double time, double r, double g, double b);
    /// By the life time: the own activated flag first, then "All", "Single" (at the frame), "From start" (up to it),
    /// "To end" (from it) or "Custom" (the animated `activated`).
    bool isActivated(double time) const override;
    void setActivated(bool value, double time);
    /// A merge operator index.
    int getCompositingOperator() const;
    void setCompositingOperator(int op);
    std::string getCompositingOperatorToolTip() const;
    bool getInverted(double /*time*/) const override { return false; }
    /// Red, green, blue and alpha.
    void getOverlayColor(double* color) const;
    void setOverlayColor(const double* color);

    // Parameters, by script name in the comment.
    KnobDoublePtr getOpacityKnob() const;              // opacity
    KnobDoublePtr getFeatherKnob() const;              // feather
    KnobDoublePtr getFeatherFallOffKnob() const;       // featherFallOff
    KnobChoicePtr getLifeTimeKnob() const;             // lifeTime
    KnobIntPtr getLifeTimeFrameKnob() const;           // lifeTimeFrame
    KnobBoolPtr getActivatedKnob() const;              // activated
    KnobColorPtr getColorKnob() const;                 // color
    KnobChoicePtr getOperatorKnob() const;             // operator
    KnobDoublePtr getTranslateKnob() const;            // translate
    KnobDoublePtr getRotateKnob() const;               // rotate
    KnobDoublePtr getScaleKnob() const;                // scale
    KnobBoolPtr getScaleUniformKnob() const;           // uniform
    KnobDoublePtr getSkewXKnob() const;                // skewx
    KnobDoublePtr getSkewYKnob() const;                // skewy
    KnobChoicePtr getSkewOrderKnob() const;            // skewOrder
    KnobDoublePtr getCenterKnob() const;               // center
    KnobDoublePtr getExtraMatrixKnob() const;          // extraMatrix
    KnobDoublePtr getBrushSizeKnob() const;            // brushSize
    KnobDoublePtr getBrushSpacingKnob() const;         // brushSpacing
    KnobDoublePtr getBrushHardnessKnob() const;        // brushHardness
    KnobDoublePtr getBrushEffectKnob() const;          // brushEffect
    KnobBoolPtr getPressureOpacityKnob() const;        // pressureOpacity
    KnobBoolPtr getPressureSizeKnob() const;           // pressureSize
    KnobBoolPtr getPressureHardnessKnob() const;       // pressureHardness
    KnobBoolPtr getBuildupKnob() const;                // buildUp
    KnobDoublePtr getBrushVisiblePortionKnob() const;  // strokeVisiblePortion
    KnobDoublePtr getBrushCloneTranslateKnob() const;  // cloneTranslate
    KnobChoicePtr getBrushSourceTypeKnob() const;      // sourceType
    KnobIntPtr getTimeOffsetKnob() const;              // timeOffset
    KnobChoicePtr getTimeOffsetModeKnob() const;       // timeOffsetMode
    /// The item has none of these: always null.
    KnobBoolPtr getInvertedKnob() const { return nullptr; }
    KnobDoublePtr getMotionBlurAmountKnob() const { return nullptr; }
    KnobDoublePtr getShutterOffsetKnob() const { return nullptr; }
    KnobDoublePtr getShutterKnob() const { return nullptr; }
    KnobChoicePtr getShutterTypeKnob() const { return nullptr; }

    /// All 39, in the order of saving and copying.
    const std::list<KnobIPtr>& getKnobs() const;
    KnobIPtr getKnobByName(const std::string& name) const;
    void addKnob(const KnobIPtr& knob);

    // Transform.
    /// The parameters' transform after the extra matrix (which acts first). May be projective; callers divide by
    /// the third coordinate. Any thread.
    void getTransformAtTime(double time, Transform::Matrix3x3* matrix) const;
    /// Keys at `time` when auto-keying is on, else sets plain values.
    void setTransform(double time, double translateX, double translateY, double scaleX, double scaleY, double centerX,
                      double centerY, double rotate, double skewX, double skewY);
    void setExtraMatrix(bool setKeyframe, double time, const Transform::Matrix3x3& matrix);
    /// Puts `center` at the middle of the item's box at the current frame, unless the transform is already in use
    /// (not the identity) or `center` is animated.
    void resetTransformCenter();
    void setKeyframeOnAllTransformParameters(double time);

    // Internal nodes.
    /// Creates the nodes for the item's kind, attaches them to it and, with `connectNodes`, wires them. Throws
    /// std::runtime_error naming a missing plug-in.
    void createNodes(bool connectNodes = true);
    /// Making the nodes gives the operator, and a smear the brush spacing, the brush's own values: a copy whose nodes
    /// are made after it cloned `source` takes back those that it copied, and its nodes follow.
    void keepCopiedBrushValues(const RotoDrawableItem& source);
    /// Gives the internal nodes the values that the item's parameters hold, as the reactions to their changes do:
    /// also once a load has given the parameters the links and expressions they were saved with.
    void pushValuesToNodes();
    /// Wires the item's nodes onto what lies below it in the render order.
    void refreshNodesConnections();
    /// The same, with the item rendered just before this one already known (null for none): a walk of the render
    /// order rewires every item without searching the tree for each.
    void refreshNodesConnections(const RotoDrawableItem* previous);
    /// The drawable item rendered just before this one, skipping deactivated layers as the render order does.
    RotoDrawableItem* findPreviousInHierarchy() const;
    void disconnectNodes();
    /// Takes the internal nodes out of the graph; later, on the main thread, when called elsewhere.
    void deactivateNodes();
    void activateNodes();
    void setNodesThreadSafetyForRotopainting();
    void resetNodesThreadSafety();
    /// Invalidates the renders of the internal nodes and of the owning node (unless a project is loading).
    void incrementNodesAge();

    /// Holds back the invalidations of the item's renders while it lives and makes them once at its end, so that an
    /// operation of many edits (a new ellipse) recomputes the node hashes once. Main thread.
    class NodesAgeBatch {
    public:
        explicit NodesAgeBatch(RotoDrawableItem& item);
        ~NodesAgeBatch();
        NodesAgeBatch(const NodesAgeBatch&) = delete;
        NodesAgeBatch& operator=(const NodesAgeBatch&) = delete;

    private:
        RotoDrawableItem& _item;
    };
    NodePtr getEffectNode() const;
    NodePtr getMergeNode() const;
    NodePtr getTimeOffsetNode() const;
    NodePtr getFrameHoldNode() const;

    /// The reactions of the internal nodes to a change of one of the item's parameters.
    void rotoKnobChanged(const KnobIPtr& knob, ValueChangedReasonEnum reason);

    /// Guards the masks cached for the item: shared to look one up, exclusive to draw and store one.
    std::shared_mutex& getMaskCacheLock() const;

    // Copies and records.
    /// A copy in full (parameters, points or samples) for `parent`, which does not list it yet, with its nodes made
    /// and connected. A stroke's copy is named after the item followed by "copy".
    virtual RotoDrawableItemPtr makeCopy(const RotoLayerPtr& parent) const = 0;
    /// Copies the parameters in full (values, expressions, animation) and the overlay colour.
    void clone(const RotoItem* other) override;
    /// Throws std::logic_error for a record of another kind.
    void save(RotoItemSerialization* record) const override;
    /// Needs the nodes. Loads the parameters without reactions, then brings the nodes in line with them. Throws
    /// std::bad_cast for a record of another kind.
    void load(const RotoItemSerialization& record) override;

    /// The merge node's, followed by ".RotoDrawableItem". Needs the nodes.
    std::string getCacheID() const override;

    /// Canonical coordinates.
    RectD getBoundingBox(double time) const override = 0;
    /// Called at the end of setTransform().
    virtual void onTransformSet(double /*time*/) {}
    /// What the rasterisation of the item at `time` and `mipMapLevel` needs, from the copy that renders read.
    virtual void evaluateMask(double time, unsigned int mipMapLevel, MaskItem* item) const = 0;

    // What the internal nodes see of the item.
    RotoDrawableItemPtr asDrawableItem() override;
    PaintStrokeI* asPaintStroke() override { return nullptr; }
    NodePtr getOwnerNode() const override;
    ImagePtr renderMask(const ImagePlaneDesc& plane, double time, ViewIdx view, ImageBitDepthEnum depth,
                        unsigned int mipMapLevel, double par, const RectD& sourceRoD) override;

Q_SIGNALS:
    void invertedStateChanged();
    void overlayColorChanged();
    void shapeColorChanged();
    void compositingOperatorChanged(ViewSpec view, int dimension, int reason);

public Q_SLOTS:
    void onRotoKnobChanged(ViewSpec view, int dimension, int reason);

private:
    /// Copies one of the item's clone parameters to its counterpart on the effect node.
    void forwardCloneParameter(const KnobIPtr& knob);
    /// Gives the head of a clone or reveal stroke its time offset, value and animation.
    void forwardTimeOffset();
    void forwardBrushEffect();
    /// Selects the item's operator in its merge node; a merge that refuses it is reported in the error log.
    void forwardOperator();

    struct Implementation;
    std::unique_ptr<Implementation> _imp;
};

}  // namespace Ombrix
