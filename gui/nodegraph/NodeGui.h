#pragma once

#include <QColor>
#include <QGradient>
#include <QGraphicsObject>
#include <QImage>
#include <QPixmap>
#include <QPointF>
#include <QPointer>
#include <QRect>
#include <QString>
#include <array>
#include <memory>
#include <list>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "engine/node/NodeGuiI.h"
#include "gui/GuiFwd.h"
#include "gui/panes/TabPlace.h"

class QDialog;
class QGraphicsEllipseItem;
class QTextDocument;
class QUndoStack;

namespace Ombrix {

class Edge;
class LinkArrow;
class NodeGuiSerialization;
class DockablePanel;
class KnobGui;
class NodeSettingsPanel;
class HostOverlay;
class MultiInstancePanel;

/// A node's item in the node graph, which also holds the node's settings panel. Main thread, unless an operation
/// says otherwise. The item's position is the node's position in the graph; its box spans (0, 0, width, height) in
/// its own coordinates.
class NodeGui : public QGraphicsObject, public NodeGuiI, public std::enable_shared_from_this<NodeGui> {
    Q_OBJECT

public:
    explicit NodeGui(QGraphicsItem* parent = nullptr);
    /// Made and initialised at once.
    NodeGui(NodeGraph* graph, const NodePtr& node, QGraphicsItem* parent = nullptr);
    ~NodeGui() override;

    /// Binds the item to its node and its graph: builds its look, its edges and follows the node's signals. Call
    /// once, after the item is owned by a shared pointer.
    void initialize(NodeGraph* graph, const NodePtr& node);

    NodePtr getNode() const { return _node.lock(); }
    /// The node lives in its graph (it is not deleted to the trash).
    bool isNodeActivated() const;
    NodeGraph* getDagGui() const { return _graph; }
    /// The graph is going away: the item stops calling it.
    void discardGraphPointer() { _graph = nullptr; }
    /// Takes the item, its edges and its link arrows out of their scene, so that only the shared pointers own them.
    void removeFromScene();

    // Look, overridden by the backdrop and the dot.
    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
    virtual int getBaseZValue() const { return 20; }
    virtual bool isSizeAdjustable() const { return true; }
    virtual bool hasNameFrame() const { return false; }
    virtual bool hasResizeHandle() const { return false; }
    virtual void getInitialSize(int* w, int* h) const;
    virtual void adjustSizeToContent(int* w, int* h, bool adjustToTextSize);
    virtual void resizeExtraContent(int /*w*/, int /*h*/, bool /*forceResize*/) {}
    virtual bool supportsPreview() const { return true; }
    /// Whether the letter signs are drawn; their tool tips show all the same.
    virtual bool drawsSigns() const { return true; }
    virtual void applyBrush(const QColor& color);
    virtual void refreshStateIndicator();
    /// Builds the visible parts; called once by initialize().
    virtual void createGui();

    // Geometry.
    /// The position of the item in its parent's coordinates. Any thread.
    QPointF getPos_mt_safe() const;
    /// Whether the item stands at `pos` (parent coordinates), within half a unit: an undo step moves an item only
    /// from where it left it or found it.
    bool standsAt(const QPointF& pos) const;
    /// Moves the item and lays out its edges and those of its outputs.
    void setPosition(double x, double y) override;
    void getPosition(double* x, double* y) const override;
    /// As setPosition; the graph's single-node drags come here, snapping to the node's neighbours unless
    /// `skipMagnet`, and bring the node above those it lands on.
    void refreshPosition(double x, double y, bool skipMagnet = false, const QPointF& mouseScenePos = QPointF());
    void setSize(double width, double height) override;
    void getSize(double* width, double* height) const override;
    /// A merge node's operator icon, shown in the icon column under the plug-in's icon; null when the extra label
    /// names no operator or the node is no merge.
    const QPixmap& getMergeIcon() const { return _mergeIcon; }
    /// On the main thread, the size of what the item covers (a dot's disc); elsewhere the size its box was given.
    QSize getSize() const;
    /// Resizes when the item's size may change; the two flags are handed to resizeExtraContent.
    void resize(int width, int height, bool forceResize = false, bool adjustToTextSize = false);
    int getFrameNameHeight() const;
    /// The box with the edges that it draws, in scene coordinates.
    QRectF boundingRectWithEdges() const;
    /// The name frame at the top of a backdrop; `itemPos` in item coordinates.
    bool isNearbyNameFrame(const QPointF& itemPos) const;
    /// The resize handle at the bottom-right corner of a backdrop.
    bool isNearbyResizeHandle(const QPointF& itemPos) const;
    void setScale_ombrix(double scale);
    /// Moves the item below `rect` (scene coordinates), and its outputs below it in turn.
    void moveBelowPositionRecursively(const QRectF& rect);
    /// Moves the item above `rect` (scene coordinates), and the nodes feeding it above it in turn.
    void moveAbovePositionRecursively(const QRectF& rect);

    // Edges.
    /// The edge of input `inputNb`; null when out of range.
    Edge* getInputArrow(int inputNb) const;
    const std::vector<Edge*>& getInputsArrows() const { return _inputEdges; }
    Edge* getOutputArrow() const { return _outputEdge; }
    /// Follows the node's inputs: every input edge gets its current source, and every edge is laid out again.
    /// Builds the label again in the graph's font, after the anti-aliasing preference changed.
    void refreshLabelFont();
    void refreshEdges();
    void refreshEdgesVisility();
    void refreshEdgesVisibility(bool hovered);
    /// The visible input edge that meets `sceneRect` nearest its centre (the lower input on a tie), else the output
    /// edge when it meets it; null when none.
    Edge* hasEdgeNearbyRect(const QRectF& sceneRect) const;
    /// The edge is being destroyed.
    void markInputNull(Edge* edge);
    /// The node renamed input `inputNb`: its edge shows the new label.
    void onInputLabelChanged(int inputNb, const QString& label);
    /// A viewer's inputs that show on neither of its sides are drawn dashed. Nothing for other nodes.
    void refreshDashedStateOfEdges();
    void setMergeHintActive(bool active);
    bool isMergeHintActive() const { return _mergeHint; }
    /// Swaps the first two inputs of a node that has more than one.
    void onSwitchInputActionTriggered();

    // Links.
    /// Shows each parameter-link arrow when `visible` (the graph shows links), both its nodes are in the graph and
    /// one of its expressions holds; hides it otherwise.
    void setKnobLinksVisible(bool visible);
    const std::vector<LinkArrow*>& getLinkArrows() const { return _linkArrows; }

    // Selection.
    bool getIsSelected() const override;
    void setUserSelected(bool selected);

    // Colour.
    QColor getCurrentColor() const;
    /// The box's colour, set from a record or a script: the panel's swatch follows, and colorChanged() is emitted.
    void setCurrentColor(const QColor& color);
    bool hasOverlayColor() const { return _hasOverlayColor; }
    QColor getOverlayColor() const { return _overlayColor; }
    void setOverlayColor(const QColor& color);

    // The GUI record.
    void serialize(NodeGuiSerialization* record) const;
    /// Position, size and preview state of the record.
    void copyFrom(const NodeGuiSerialization& record);

    // Panel. The item keeps a stack of its own for the edits that the engine asks of it.
    QUndoStack* getUndoStack() const { return _undoStack; }
    /// Makes the node's settings panel when the graph has a main window; the panel starts closed.
    void ensurePanelCreated();
    /// Opens (making it first) or closes the settings panel.
    void setVisibleSettingsPanel(bool visible);
    DockablePanel* getSettingsPanel() const;
    /// Forgets the settings panel, which its own destruction calls when something else deletes it.
    void removeSettingsPanel() { _settingsPanel = nullptr; }
    /// The panel of a multi-instance node's instances, made with the settings panel; null for other nodes.
    std::shared_ptr<MultiInstancePanel> getMultiInstancePanel() const { return _multiInstancePanel; }
    void beginEditKnobs();
    void togglePreview();
    /// Computes the preview at `time` whatever the project's automatic previews say.
    void forceComputePreview(double time);
    /// Computes the preview at `time` after the node's image changed, when automatic previews are on.
    void updatePreviewImage(double time);
    /// The last preview image; null before the first. Any thread.
    QImage getPreviewImage() const;
    /// Takes a preview drawn by another thread: `w` × `h` ARGB words, clamped to the preview's size.
    void copyPreviewImageBuffer(const std::vector<unsigned int>& data, int w, int h);
    /// The preview thread finished a request of this item, drawn or not. Main thread.
    void onPreviewRequestDone();
    void refreshRenderingIndicator();
    /// The parameters shown at `time`: all of them, or only those that depend on time. A node whose panel is closed
    /// refreshes nothing, unless it is a multi-instance child, whose own parameters its parent's panel shows.
    void refreshKnobsAfterTimeChange(bool onlyTimeEvaluationKnobs, double time);
    /// The node's state for presets: its record without inputs, then one per instance of a multi-instance node, in
    /// the order of its panel of instances.
    void serializeInternal(std::list<NodeSerializationPtr>* records) const;

    // State shown on the box.
    /// The state shown by the halo behind the box; invalid when none.
    QColor getStateIndicatorColor() const;
    /// "ERROR", "WARNING" or empty.
    QString getPersistentMessageLabel() const;
    bool isDisabledCrossVisible() const { return _crossVisible; }
    /// The output layer's text under the name: "(All)", the plane's label in parentheses, or empty.
    QString getLayerLabelText() const { return _layerLabelText; }
    /// The box's label as the artist reads it: the name, the extra label and the layer text, without markup.
    QString getLabelPlainText() const;
    bool isExpressionIndicatorVisible() const { return _expressionIndicator; }
    /// Whether `item` is one of the letter signs on a box's edge, which only tells what the sign means.
    static bool isSign(const QGraphicsItem* item);
    void setOverlayLocked(bool locked) { _overlayLocked = locked; }
    /// Renames the node: its label, and a script name made from it.
    void setName(const QString& newName);
    /// A parameter widget's expression changed: shows or hides the link arrow that it belongs to.
    void onKnobExpressionChanged(const KnobGui* knob);

    // NodeGuiI.
    void destroyGui() override;
    void restoreStateAfterCreation() override;
    bool isSettingsPanelVisible() const override;
    bool isSettingsPanelMinimized() const override;
    bool isSelectedInParentMultiInstance(const Node* node) const override;
    void setColor(double r, double g, double b) override;
    bool getColor(double* r, double* g, double* b) const override;
    /// A group became a Python plug-in: the item takes the colour of its grouping and its panel the plug-in's names.
    void setPluginIDAndVersion(const std::list<std::string>& grouping, const std::string& label,
                               const std::string& id, const std::string& description,
                               const std::string& iconFilePath, unsigned int version) override;
    void onIdentityStateChanged(int inputNb) override;
    void exportGroupAsPythonScript() override;
    /// A group parameter shown as a dialog was pressed (its value true): its parameters in a modal dialog until it
    /// closes, when the value goes back to false; a false value closes the dialog.
    void showGroupKnobAsDialog(KnobGroup* group) override;
    /// The dialog of a group parameter that is removed closes.
    void onKnobDeleted(KnobI* knob) override;
    void pushUndoCommand(const std::shared_ptr<UndoCommand>& command) override;
    // Handles that the host draws in the viewer for the node's position, transform and corner-pin parameters. The
    // item makes its container with the first set of parameters and drops it when the last interact goes.
    void addDefaultInteract(const HostOverlayKnobsPtr& knobs) override;
    void removePositionHostOverlay(KnobI* knob) override;
    bool hasHostOverlay() const override { return _hostOverlay != nullptr; }
    bool hasHostOverlayForParam(const KnobI* knob) const override;
    /// Null until the node declares a set of parameters.
    std::shared_ptr<HostOverlay> getHostOverlay() const { return _hostOverlay; }
    /// (0.5, 0.5, 0.5) while the overlay is locked, else the custom overlay colour; false without either, and
    /// before the settings panel exists.
    bool getOverlayColor(double* r, double* g, double* b) const override;
    void setCurrentViewportForHostOverlays(OverlaySupport* viewport) override;
    /// The cursor of the viewer that draws the node's overlays; the default one unsets it.
    void setCurrentCursor(CursorEnum cursor) override;
    /// A cursor from an image file, found as given or in the plug-in's resources; false when none could be used.
    bool setCurrentCursor(const QString& customCursorFile) override;
    /// Inside the calling viewport's saved OpenGL state.
    void drawHostOverlay(double time, const RenderScale& renderScale, ViewIdx view) override;
    // Each answers whether the handles used the event; false without handles. The viewport position is rounded.
    bool onOverlayPenDownDefault(double time, const RenderScale& renderScale, ViewIdx view, const QPointF& viewportPos,
                                 const QPointF& pos, double pressure) override;
    bool onOverlayPenDoubleClickedDefault(double time, const RenderScale& renderScale, ViewIdx view,
                                          const QPointF& viewportPos, const QPointF& pos) override;
    bool onOverlayPenMotionDefault(double time, const RenderScale& renderScale, ViewIdx view,
                                   const QPointF& viewportPos, const QPointF& pos, double pressure) override;
    bool onOverlayPenUpDefault(double time, const RenderScale& renderScale, ViewIdx view, const QPointF& viewportPos,
                               const QPointF& pos, double pressure) override;
    bool onOverlayKeyDownDefault(double time, const RenderScale& renderScale, ViewIdx view, Key key,
                                 KeyboardModifiers modifiers) override;
    bool onOverlayKeyUpDefault(double time, const RenderScale& renderScale, ViewIdx view, Key key,
                               KeyboardModifiers modifiers) override;
    bool onOverlayKeyRepeatDefault(double time, const RenderScale& renderScale, ViewIdx view, Key key,
                                   KeyboardModifiers modifiers) override;
    bool onOverlayFocusGainedDefault(double time, const RenderScale& renderScale, ViewIdx view) override;
    bool onOverlayFocusLostDefault(double time, const RenderScale& renderScale, ViewIdx view) override;

Q_SIGNALS:
    void colorChanged(QColor color);
    void positionChanged(int x, int y);
    void settingsPanelClosed(bool closed);
    void previewImageComputed();

public Q_SLOTS:
    void refreshKnobLinks();
    void onKnobsLinksChanged();
    void onAllKnobsSlaved(bool slaved);
    void onPersistentMessageChanged();
    void onDisabledKnobToggled(bool disabled);
    void onStreamWarningsChanged();
    void onSettingsPanelColorChanged(QColor color);
    /// The panel's overlay colour suggestion changed (an invalid colour: none): kept for the plug-ins and the project.
    void onSettingsPanelOverlayColorChanged(const QColor& color);
    /// The plug-in filled its right-click menu: shows it in the viewer that draws the node's overlays.
    void onRightClickMenuKnobPopulated();
    void onRightClickActionTriggered();
    /// Builds one input edge per input of the node again.
    void initializeInputs();
    void onNodeExtraLabelChanged(const QString& label, bool force = false);
    /// The output layer's text under the label: "(All)", or the plane's label in parentheses.
    void onOutputLayerChanged();
    void onAvailableViewsChanged();

protected:
    void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;
    QColor defaultColor() const;
    /// The plug-in's icon file when the graph shows plug-in icons and the file exists; empty otherwise.
    QString pluginIconPath() const;
    /// Reads the plug-in's icon, shrunk to its column, once: a file that does not load leaves the box without an icon
    /// column, as a node without an icon.
    void loadPluginIcon();
    /// Builds the label from the node's name, its extra label and the layer text, when they changed.
    void refreshLabel();
    /// The narrowest box that shows the whole label beside the icon column; for a box with a name frame, the
    /// narrowest that shows its whole name and its resize corner.
    int widthForLabel() const;
    /// The shortest box that shows its label, under the preview when there is one, and the icons stacked in its
    /// column; for a box with a name frame, the name frame with the resize corner under it.
    int heightForContent() const;
    /// Grows the box to its label, or gives back the size asked of it when the label no longer needs more.
    void fitToLabel();

private:
    void onNodeLabelChanged();
    /// The operator of a merge node is the private part of its extra label, "(over)" for instance.
    void refreshMergeIcon(const QString& extraLabel);
    /// The left column holds the plug-in's icon, a merge node's operator icon, or both.
    bool hasIconColumn() const;
    void requestPreview(double time);
    void onPreviewImageComputed();
    bool previewShown() const;
    void refreshSizeForPreview();
    void clearLinkArrows();
    void onInputChanged(int inputNb);
    void onDeactivated();
    void onActivated();
    void createEdges();
    /// Deletes one of the item's edges, which the graph lets go of first.
    void disposeEdge(Edge* edge);
    void layoutAll();
    /// Moves the labels of the inputs that would lie on one another apart, so that all read: a free input's label
    /// goes up above a lower one, a connected input's label slides along its line clear of the labels before it (two
    /// inputs taking the same node share one line).
    void spreadInputLabels();
    void refreshOutputsEdges();
    /// Stacks the item above the nodes that its box overlaps.
    void raiseAboveOverlappedNodes();
    /// Every viewer of the window rebuilds its banner of the nodes' messages.
    void refreshViewersPersistentMessage() const;
    /// The graph of a group node's inside, when it has one.
    NodeGraph* innerGraph() const;
    bool isMultiInstanceChild() const;
    void listInEditorsWithParent();
    void endEditKnobs();

    NodeGraph* _graph = nullptr;
    std::weak_ptr<Node> _node;
    std::vector<Edge*> _inputEdges;
    Edge* _outputEdge = nullptr;
    std::vector<LinkArrow*> _linkArrows;
    QUndoStack* _undoStack = nullptr;

    /// One arrow per other node that some parameter of this node depends on.
    struct LinkedKnob {
        std::weak_ptr<KnobI> master;
        std::weak_ptr<KnobI> slave;
        std::set<int> dimensions;
        /// Tells the arrow when an expression of `slave` fails or holds again, whether or not a panel shows it.
        QMetaObject::Connection watch;
    };
    /// A pair of linked parameters, whose arrow follows the validity of the slave's expressions.
    LinkedKnob watchedPair(const std::weak_ptr<KnobI>& master, const std::weak_ptr<KnobI>& slave, int dimension,
                           LinkArrow* arrow);
    struct KnobGuiLinks {
        std::list<LinkedKnob> knobs;
        LinkArrow* arrow = nullptr;
    };
    std::map<std::weak_ptr<Node>, KnobGuiLinks, std::owner_less<std::weak_ptr<Node>>> _knobLinkArrows;
    /// The linked dimensions of an arrow's parameters, and how many of them hold an invalid expression.
    static std::pair<int, int> countLinkedDimensions(const KnobGuiLinks& entry);
    /// Has the arrows of the other nodes that come from this one follow it into and out of the graph.
    void refreshLinkArrowsFromThisNode() const;
    /// The tip of an arrow: one paragraph per linked pair, with the nodes' labels of now.
    static QString linksText(const Node& master, const KnobGuiLinks& entry, const Node& slave);
    void refreshLinkTips();
    /// The tips of this node's arrows and of the arrows that come from it name it by its new label.
    void refreshLinkTipsNamingThisNode();
    LinkArrow* _masterLinkArrow = nullptr;
    bool _expressionIndicator = false;
    QColor _clonedColor{200, 70, 100};

    NodeSettingsPanel* _settingsPanel = nullptr;
    /// Outlives the settings panel, whose parameters it holds.
    std::shared_ptr<MultiInstancePanel> _multiInstancePanel;
    bool _panelOpenBeforeHide = false;
    /// The window of a panel that floated when its node was deactivated, empty for a docked one: the panel floats
    /// there again when the node comes back.
    QRect _panelWindowBeforeHide;
    /// Where a group's graph was shown when the group was deactivated.
    TabPlace _innerGraphPlaceBeforeHide;
    bool _settingNameFromGui = false;

    /// A letter sign of the box: E for links and expressions, P for a pass-through, V for the views, C for stream
    /// issues; in item coordinates.
    struct Sign {
        char letter;
        QPointF centre;
        /// The stops of the disc's radial gradient, from its centre to its rim.
        QGradientStops fill;
        QColor letterColor;
        bool shown;
        QString toolTip;
    };
    std::array<Sign, 4> signs() const;
    double signRadius() const;
    class SignArea;
    void paintSign(QPainter* painter, int index) const;
    /// The shown signs get their tool tips; called when one of them changes and when the box moves or resizes.
    void refreshSigns();
    std::array<QGraphicsEllipseItem*, 4> _signAreas{};
    /// Dashes every input but the one passed through, or, when none is, the masks and a viewer's hidden inputs.
    void refreshInputDashes();

    void ensureStateItems();
    bool _hasStateItems = false;
    QGraphicsRectItem* _stateIndicator = nullptr;
    QGraphicsSimpleTextItem* _persistentMessage = nullptr;
    bool _crossVisible = false;
    int _passThroughInput = -1;
    /// The node on that input when it was reported: another one on the same input is another state.
    std::weak_ptr<Node> _passThroughNode;
    /// A group's Input and Output nodes pass their image through by nature: they wear no pass-through sign.
    bool _hasPassThroughSign = true;
    bool _identityStateSet = false;
    QString _streamIssues;
    bool _overlayLocked = false;
    /// The node's extra label, as rich text.
    QString _extraLabelText;
    QString _labelHtml;
    std::unique_ptr<QTextDocument> _label;
    QColor _labelColor;
    QString _pluginIconPath;
    QPixmap _pluginIcon;
    QPixmap _mergeIcon;
    QString _layerLabelText;
    QString _viewsTip;

    mutable std::mutex _previewMutex;
    QImage _preview;
    bool _previewRequested = false;
    double _pendingPreviewTime = 0;
    bool _previewRunning = false;

    // Snapping to a neighbour while dragged.
    bool _snappedX = false;
    bool _snappedY = false;
    QPointF _snapDrag;
    bool _measureAfterReleaseX = false;
    bool _measureAfterReleaseY = false;
    QPointF _distanceAfterRelease;
    QPointF _snapOrigin;

    mutable std::mutex _stateMutex;
    QPointF _position;
    int _width = 0;
    int _height = 0;
    /// The size last asked of the box; `_width` and `_height` are larger while the label needs it.
    int _requestedWidth = 0;
    int _requestedHeight = 0;
    QColor _color;
    bool _selected = false;
    bool _mergeHint = false;
    bool _hovered = false;
    bool _hasOverlayColor = false;
    QColor _overlayColor;
    bool _beganEditKnobs = false;
    /// The user was editing the node when it left the graph: the edit begins again when it comes back.
    bool _editKnobsBeforeDeactivation = false;
    std::shared_ptr<HostOverlay> _hostOverlay;
    QPointer<QDialog> _groupKnobDialog;
    /// The group parameter whose dialog is open.
    std::weak_ptr<KnobI> _groupKnobDialogKnob;
};

/// The colour of a node's item until the user gives it one: by the kind of effect, then by the plug-in's first
/// grouping, from the preferences.
QColor defaultNodeColor(const Node& node);

/// The label that a node's box shows, as rich text: the node's name, then its extra label (rich text, whose font
/// also takes in the name) and the layer text, a line each, centred. The name and the layer text are plain text and
/// show as they are written. The program's own <Ombrix> block of the extra label shows its text without its tags.
QString nodeLabelHtml(const QString& name, const QString& extraLabel, const QString& layerText);

/// Adds the viewers that `node` feeds to `viewers`, each once.
void addViewersOf(const Node& node, std::list<ViewerInstance*>* viewers);

/// Whether another item of `items` shows one of the GUI outputs of `item`'s node.
bool hasOutputInList(const NodesGuiList& items, const NodeGuiPtr& item);

/// The frame of the time line of `node`'s application; 1 without one.
double timelineFrameOf(const Node& node);
/// Whether the time line's frame lies outside the lifetime that the node has switched on.
bool isOutsideLifetime(const Node& node);

/// Of the free inputs of a node with inputs added as they are used (a merge, a viewer), after its first two (a
/// viewer: its first), the graph offers only the first, as their arrows would lie on one another; masks are all
/// offered. Clears in `shown` the inputs beyond that one; `connected` tells which inputs take a node.
void offerOneFreeInput(const Node& node, const std::vector<bool>& connected, std::vector<bool>* shown);

}  // namespace Ombrix
