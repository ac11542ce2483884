#pragma once

#include <QObject>
#include <memory>

#include "engine/effect/OverlayActions.h"
#include "engine/effect/BuiltinEffect.h"
#include "engine/effect/KeySymbols.h"

namespace Ombrix {

/// What a roto node asks of its viewer interaction: the reactions of its parameters, which act on the tools, the
/// selection of points and the stroke being drawn, and the viewer's overlay events, which the node passes on. The
/// node makes it with its parameters, so that it answers scripts and the renderer too. Main thread.
class RotoPaintInteractI {
public:
    virtual ~RotoPaintInteractI() = default;

    /// A tool button or a role group of the tool bar; true when it took it.
    virtual bool onToolChanged(KnobI& tool) = 0;
    virtual bool onRoleChanged(KnobI& role) = 0;
    /// The node's selection changed elsewhere (the panel, a script).
    virtual void onSelectionChanged() = 0;
    /// The node's parameters were restored: the context's selection and the select-all tool.
    virtual void onKnobsLoaded() = 0;
    /// True when the selection changed.
    virtual bool onItemLockChanged(const RotoItemPtr& item) = 0;
    virtual void resetCloneOffset() = 0;
    /// Removes the selected points, or else the selected items, through an undo command.
    virtual void removeSelection() = 0;
    /// Selects the items active now when none is, else every point of the selected shapes.
    virtual void selectAll() = 0;
    virtual bool smoothSelectedCurve() = 0;
    virtual bool cuspSelectedCurve() = 0;
    virtual bool removeFeatherForSelectedCurve() = 0;
    /// By screen pixels.
    virtual bool moveSelectedCpsWithKeyArrows(int dx, int dy) = 0;
    /// False when nothing was selected.
    virtual bool lockSelectedCurves() = 0;
    /// Closes or opens the shape being drawn, if the tool draws one.
    virtual void closeShapeBeingDrawn() = 0;
    /// The next stroke starts a new item.
    virtual void onBreakMultiStrokeTriggered() = 0;
    /// Whether a paint tool is current and its stroke was prepared at another frame than `time`.
    virtual bool isPainting(double time) const = 0;
    virtual void onTimeChanged() = 0;
    /// Whether the viewer holds a Control key.
    virtual bool isCtrlHeld() const = 0;

    // The overlay: positions are canonical; each answers whether it used the event.
    virtual void drawOverlay(double time, const RenderScale& scale, ViewIdx view) = 0;
    virtual bool onPenDown(double time, const QPointF& pos, double pressure, double timestamp, PenType pen) = 0;
    virtual bool onPenMotion(double time, const QPointF& pos, double pressure, double timestamp) = 0;
    virtual bool onPenUp(double time, const QPointF& pos) = 0;
    virtual bool onPenDoubleClicked(double time, const QPointF& pos) = 0;
    virtual bool onKeyDown(Key key) = 0;
    virtual bool onKeyUp(Key key) = 0;
    virtual bool onFocusLost() = 0;
    virtual void onViewportSelectionUpdated(const RectD& rectangle, bool onRelease) = 0;
    virtual void onViewportSelectionCleared() = 0;
};

/// The roto-paint node: shapes and paint strokes composited over input 0 through the paint tree of its roto
/// context. Inputs 1 to 9 are further sources for clone and reveal strokes, input 10 is a mask. It paints nothing
/// itself: it renders the tree's bottom merge node and copies the result into its planes.
///
/// Actions run on any render thread; parameter reactions and everything about the interaction on the main thread.
class RotoPaint : public BuiltinEffect<EffectInstance> {
    Q_OBJECT

public:
    static EffectInstancePtr BuildEffect(const NodePtr& node);
    RotoPaint(const NodePtr& node, bool isPaintByDefault);
    ~RotoPaint() override;

    /// True for the roto-paint node, false for the shapes-only Roto node.
    bool isDefaultBehaviourPaintContext() const;

    // Identity
    void getPluginGrouping(std::list<std::string>* grouping) const override;
    bool isRotoPaintEffect() const override { return true; }
    bool isInputOptional(int /*inputNb*/) const override { return true; }
    int getNInputs() const override { return 11; }
    bool isInputMask(int inputNb) const override { return inputNb == 10; }
    std::string getInputLabel(int inputNb) const override;
    void addAcceptedComponents(int inputNb, PlaneList* planes) override;
    void addSupportedBitDepth(std::list<ImageBitDepthEnum>* depths) const override;
    RenderSafetyEnum renderThreadSafety() const override { return eRenderSafetyFullySafe; }
    bool supportsTiles() const override { return true; }
    bool supportsMultiResolution() const override { return true; }
    bool isHostChannelSelectorSupported(bool* r, bool* g, bool* b, bool* a) const override;
    bool isHostMaskingEnabled() const override { return true; }
    bool isHostMixingEnabled() const override { return true; }
    bool shouldDrawHostOverlay() const override;
    /// While the viewer interaction is installed.
    bool hasOverlay() const override;
    /// Unless the viewer holds a Control key.
    bool shouldPreferPluginOverlayOverHostOverlay() const override;
    void onInteractViewportSelectionCleared() override;
    void onInteractViewportSelectionUpdated(const RectD& rectangle, bool onRelease) override;
    /// The default viewer shortcuts, the same for both nodes.
    void getPluginShortcuts(std::list<PluginActionShortcut>* shortcuts) const override;

    // Creation and reactions
    std::shared_ptr<RotoContextI> createRotoContext() override;
    void initializeKnobs() override;
    bool knobChanged(KnobI* knob, ValueChangedReasonEnum reason, ViewSpec view, double time,
                     bool originatedFromMainThread) override;
    void onKnobsLoaded() override;
    void onInputChanged(int inputNb) override;
    void refreshExtraStateAfterTimeChanged(bool isPlayback, double time) override;
    void clearLastRenderedImage() override;

    // Actions
    StatusEnum getPreferredMetadata(NodeMetadata& metadata) override;
    StatusEnum getRegionOfDefinition(std::uint64_t hash, double time, const RenderScale& scale, ViewIdx view,
                                     RectD* rod) override;
    NeededFramesMap getFramesNeeded(double time, ViewIdx view) override;
    void getRegionsOfInterest(double time, const RenderScale& scale, const RectD& outputRoD, const RectD& renderWindow,
                              ViewIdx view, InputRoIMap* regions) override;
    bool isIdentity(double time, const RenderScale& scale, const RectI& roi, ViewIdx view, double* inputTime,
                    ViewIdx* inputView, int* inputNb) override;
    StatusEnum render(const RenderActionArgs& args) override;

    /// The viewer interaction, which the node makes with its parameters.
    void setInteract(const std::shared_ptr<RotoPaintInteractI>& interact);
    const std::shared_ptr<RotoPaintInteractI>& getInteract() const;
    /// How many times the settings of the next stroke changed so that it must start a new item.
    int getMultiStrokeBreakCount() const;

public Q_SLOTS:
    void onRefreshAsked();
    void onCurveLockedChanged(int reason);
    void onSelectionChanged(int reason);
    void onBreakMultiStrokeTriggered();

protected:
    RotoPaint(const NodePtr& node, bool isPaintByDefault, BuiltinIdentity identity);

    // The viewer's overlay events, passed on to the interaction.
    OMBRIX_OVERLAY_ACTION_OVERRIDES_WITH_DOUBLE_CLICK;

private:
    struct Implementation;
    std::unique_ptr<Implementation> _imp;
};

/// The shapes-only node "Roto": a RotoPaint whose context draws no strokes by default and that writes alpha only.
class RotoNode : public RotoPaint {
public:
    static EffectInstancePtr BuildEffect(const NodePtr& node);
    explicit RotoNode(const NodePtr& node);

    bool isHostChannelSelectorSupported(bool* r, bool* g, bool* b, bool* a) const override;
};

}  // namespace Ombrix
