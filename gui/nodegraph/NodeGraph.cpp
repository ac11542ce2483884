#include "gui/nodegraph/NodeGraph.h"

#include <QApplication>
#include <QCursor>
#include <QPainter>
#include <QScreen>
#include <QTransform>
#include <QUndoGroup>
#include <QUndoStack>
#include <QWheelEvent>
#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>

#include "engine/app/AppInstance.h"
#include "engine/app/AppManager.h"
#include "engine/app/Settings.h"
#include "engine/group/NodeCollection.h"
#include "engine/group/NodeGroup.h"
#include "engine/knobs/core/KnobI.h"
#include "engine/node/Node.h"
#include "engine/project/Project.h"
#include "gui/app/services/GuiManagerServices.h"
#include "gui/nodegraph/Edge.h"
#include "gui/nodegraph/NodeGraphPrivate.h"
#include "gui/nodegraph/NodeGraphTextItem.h"
#include "gui/nodegraph/NodeGui.h"
#include "gui/panes/TabWidget.h"
#include "gui/widgets/Menu.h"
#include "gui/window/Gui.h"

namespace Ombrix {

NodeGraphPrivate::NodeGraphPrivate(NodeGraph* graph, const NodeCollectionPtr& collection)
    : publicInterface(graph), group(collection) {}

void NodeGraphPrivate::forgetHistory() {
    forgettingHistory = true;
    undoStack->clear();
    forgettingHistory = false;
}

void NodeGraphPrivate::applyPendingUndoLimit() {
    if (!pendingUndoLimit || undoStack->count() > 0) return;
    undoStack->setUndoLimit(*std::exchange(pendingUndoLimit, std::nullopt));
}

void NodeGraphPrivate::refreshOverlaysSoon() {
    refreshOverlays = true;
    publicInterface->viewport()->update();
}

void NodeGraphPrivate::placeOverlays(const std::function<void()>& place) {
    if (placingOverlays) {
        place();
        return;
    }
    QGraphicsScene* scene = publicInterface->scene();
    if (scene) QCoreApplication::sendPostedEvents(scene, QEvent::MetaCall);
    placingOverlays = true;
    struct Done {
        NodeGraphPrivate* imp;
        QGraphicsScene* scene;
        ~Done() {
            if (scene) QCoreApplication::sendPostedEvents(scene, QEvent::MetaCall);
            imp->placingOverlays = false;
        }
    } done{this, scene};
    place();
}

QRectF NodeGraphPrivate::calcNodesBoundingRect() const {
    QRectF box;
    const std::lock_guard lock(nodesMutex);
    for (const NodeGuiPtr& item : nodes) {
        if (item->isVisible()) box = box.united(item->boundingRectWithEdges());
    }
    return box;
}

void NodeGraphPrivate::fitSceneRect(double zoom, const QRectF& extra) {
    if (zoom <= 0) return;
    QRectF area = calcNodesBoundingRect().united(publicInterface->visibleSceneRect());
    if (!extra.isNull()) area = area.united(extra);
    // The screen bounds any size the view may take, so that no resize leaves the area narrower than the view.
    QSize room = publicInterface->viewport()->size();
    if (const QScreen* screen = publicInterface->screen()) room = room.expandedTo(screen->size());
    const double roomX = std::max(1, room.width()) / zoom;
    const double roomY = std::max(1, room.height()) / zoom;
    const QRectF fitted = area.adjusted(-roomX, -roomY, roomX, roomY);
    if (fitted != publicInterface->sceneRect()) publicInterface->setSceneRect(fitted);
}

double NodeGraphPrivate::zoom() const {
    return publicInterface->transform().mapRect(QRectF(0, 0, 1, 1)).width();
}

QPoint NodeGraphPrivate::getPyPlugUnlockPos() const {
    // In the viewport's coordinates, which the painter and the mouse events use: the view's frame lies outside.
    return QPoint(publicInterface->viewport()->width() - 10 - unlockIcon.width(), 10);
}

bool NodeGraphPrivate::acceptsEdits(bool* lockedButUnlockable) const {
    if (lockedButUnlockable) *lockedButUnlockable = false;
    const NodeCollectionPtr collection = group.lock();
    auto* groupEffect = dynamic_cast<NodeGroup*>(collection.get());
    if (!groupEffect) return true;
    const NodePtr node = groupEffect->getNode();
    const bool edited = !node || node->hasPyPlugBeenEdited();
    if (groupEffect->isSubGraphEditable() && !edited) {
        if (lockedButUnlockable) *lockedButUnlockable = true;
        return false;
    }
    return edited;
}

QPointF NodeGraphPrivate::cursorInScene() const {
    return publicInterface->mapToScene(publicInterface->mapFromGlobal(QCursor::pos()));
}

QPointF NodeGraphPrivate::cursorInRoot() const {
    return root->mapFromScene(cursorInScene());
}

NodeGraph::NodeGraph(Gui* gui, const std::shared_ptr<NodeCollection>& group, QGraphicsScene* scene, QWidget* parent)
    : QGraphicsView(scene, parent), PanelWidget(this, gui),
      _imp(std::make_unique<NodeGraphPrivate>(this, group)) {
    if (auto* services = dynamic_cast<GuiManagerServices*>(appPTR)) services->getIcon(OMBRIX_PIXMAP_LOCKED, &_imp->unlockIcon);
    if (group) group->setNodeGraphPointer(this);
    setAttribute(Qt::WA_MacShowFocusRect, false);

    auto* groupEffect = dynamic_cast<NodeGroup*>(group.get());
    const NodePtr groupNode = groupEffect ? groupEffect->getNode() : nullptr;
    if (groupNode) {
        QString name = QString::fromStdString(groupNode->getFullyQualifiedName());
        name.replace('.', '_');
        setScriptName(name);
        std::string label;
        makeFullyQualifiedLabel(groupNode.get(), &label);
        setLabel(QString::fromStdString(label));
        connect(groupNode.get(), &Node::labelChanged, this, &NodeGraph::onGroupNameChanged);
        connect(groupNode.get(), &Node::scriptNameChanged, this, &NodeGraph::onGroupScriptNameChanged);
    } else {
        setScriptName(QStringLiteral("nodeGraph"));
        setLabel(graphText("Node Graph"));
    }
    connect(&_imp->autoScrollTimer, &QTimer::timeout, this, &NodeGraph::onAutoScrollTimerTriggered);

    setMouseTracking(true);
    setCacheMode(QGraphicsView::CacheBackground);
    setViewportUpdateMode(QGraphicsView::BoundingRectViewportUpdate);
    setRenderHint(QPainter::Antialiasing);
    setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
    scale(0.8, 0.8);

    _imp->root = new NodeGraphTextItem(this, nullptr, false);
    _imp->nodeRoot = new NodeGraphTextItem(this, _imp->root, false);
    scene->addItem(_imp->root);

    // Whatever changes in the scene, besides the graph's own overlays, may change what the navigator shows.
    connect(scene, &QGraphicsScene::changed, this, [this] {
        if (!_imp->placingOverlays) _imp->navigatorPictures.clear();
    });

    _imp->navigator = new Navigator;
    scene->addItem(_imp->navigator);
    _imp->navigator->setFlag(QGraphicsItem::ItemIgnoresTransformations);
    _imp->navigator->hide();

    _imp->cacheSizeText = new NodeGraphSimpleTextItem(this, nullptr, true);
    scene->addItem(_imp->cacheSizeText);
    _imp->cacheSizeText->setFlag(QGraphicsItem::ItemIgnoresTransformations);
    _imp->cacheSizeText->setBrush(QColor(200, 200, 200, 255));
    _imp->cacheSizeText->hide();

    connect(&_imp->refreshRenderStateTimer, &QTimer::timeout, this,
            &NodeGraph::onRefreshNodesRenderStateTimerTimeout);
    _imp->refreshRenderStateTimer.start(300);
    _imp->framingWindow.setSingleShot(true);
    // A graph out of sight (behind another tab, in a pane still being laid out) keeps the request until it shows.
    connect(&_imp->framingWindow, &QTimer::timeout, this, [this] {
        if (isVisible()) _imp->framingPending = false;
    });
    connect(&_imp->refreshCacheTextTimer, &QTimer::timeout, this, &NodeGraph::updateCacheSizeText);
    _imp->refreshCacheTextTimer.start(1000);

    _imp->undoStack = new QUndoStack(this);
    if (appPTR && appPTR->getCurrentSettings()) {
        _imp->undoStack->setUndoLimit(std::max(0, appPTR->getCurrentSettings()->getMaximumUndoRedoNodeGraph()));
    }
    if (gui) gui->registerNewUndoStack(_imp->undoStack);
    // Each edit of the graph, and each undo or redo of one, is a change of the project to save, also those that set
    // no parameter (a move, a rename, a backdrop's size).
    connect(_imp->undoStack, &QUndoStack::indexChanged, this, [this] {
        _imp->applyPendingUndoLimit();
        if (_imp->forgettingHistory) return;
        if (const AppInstancePtr app = getApp()) app->triggerAutoSave();
    });

    // The preference reaches the lines at each paint, through the view's hints; texts keep a font of their own.
    if (appPTR && appPTR->getCurrentSettings()) {
        connect(appPTR->getCurrentSettings().get(), &Settings::settingChanged, this, [this](KnobI* knob) {
            if (knob && knob->getName() == "antiAliasing") refreshFontsForAntiAliasing();
        });
    }

    for (Edge** hint : {&_imp->hintInputEdge, &_imp->hintOutputEdge}) {
        *hint = new Edge(0, 0., NodeGuiPtr(), _imp->nodeRoot);
        (*hint)->setDefaultColor(QColor(0, 255, 0, 100));
        (*hint)->hide();
    }

    const std::pair<NodeGraphTextItem**, QPointF> corners[] = {
        {&_imp->bottomLeftCorner, QPointF(0, 1000000)},
        {&_imp->bottomRightCorner, QPointF(1000000, 1000000)},
        {&_imp->topRightCorner, QPointF(1000000, 0)},
        {&_imp->topLeftCorner, QPointF(0, 0)}};
    for (const auto& [corner, position] : corners) {
        *corner = new NodeGraphTextItem(this, nullptr, false);
        (*corner)->setFlag(QGraphicsItem::ItemIgnoresTransformations);
        scene->addItem(*corner);
        (*corner)->setPos(position);
    }

    // The graph starts with the scene's origin in its top-left corner (see showEvent).
    setSceneRect(-1000000, -1000000, 2000000, 2000000);
    centerOn(0, 0);
    _imp->fitSceneRect(_imp->zoom());
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAcceptDrops(false);
    setBackgroundBrush(QColor(71, 71, 71));

    _imp->menu = new Menu(this);
}

NodeGraph::~NodeGraph() {
    for (const NodeGuiPtr& item : _imp->nodes) item->discardGraphPointer();
    for (const NodeGuiPtr& item : _imp->nodesTrash) item->discardGraphPointer();
    if (const NodeCollectionPtr group = getGroup()) {
        if (group->getNodeGraph() == this) group->discardNodeGraphPointer();
    }
    // A scene that went first took the hint edges with it.
    if (getGui() && scene()) {
        for (Edge* hint : {_imp->hintInputEdge, _imp->hintOutputEdge}) {
            if (hint->scene()) hint->scene()->removeItem(hint);
            hint->setParentItem(nullptr);
            delete hint;
        }
    }
    disconnect(&_imp->refreshCacheTextTimer, nullptr, this, nullptr);
    // The stack empties itself as it goes, after this graph's own part is gone.
    disconnect(_imp->undoStack, nullptr, this, nullptr);
    // The items the view added live on in the scene, which the window disposes of; the node items' edges and the
    // items themselves belong to the items' shared pointers, so they leave the scene first.
    if (scene()) invalidateAllNodesParenting();
}

void NodeGraph::refreshFontsForAntiAliasing() {
    if (QGraphicsScene* graphScene = scene()) {
        for (QGraphicsItem* item : graphScene->items()) {
            if (auto* text = dynamic_cast<NodeGraphTextItem*>(item)) {
                text->setFont(nodeGraphFont(text->font()));
            } else if (auto* simple = dynamic_cast<NodeGraphSimpleTextItem*>(item)) {
                simple->setFont(nodeGraphFont(simple->font()));
            }
        }
    }
    for (const NodeGuiPtr& item : getAllActiveNodes()) item->refreshLabelFont();
    viewport()->update();
}

std::shared_ptr<NodeCollection> NodeGraph::getGroup() const {
    return _imp->group.lock();
}

AppInstancePtr NodeGraph::getApp() const {
    const NodeCollectionPtr group = getGroup();
    return group ? group->getApplication() : AppInstancePtr();
}

QGraphicsItem* NodeGraph::getRootItem() const {
    return _imp->root;
}

QGraphicsItem* NodeGraph::getNodeRootItem() const {
    return _imp->nodeRoot;
}

QUndoStack* NodeGraph::getUndoStack() const {
    return _imp->undoStack;
}

const NodesGuiList& NodeGraph::getSelectedNodes() const {
    return _imp->selection;
}

bool NodeGraph::isDoingNavigatorRender() const {
    return _imp->isDoingNavigatorRender;
}


void NodeGraph::notifyGuiClosing() {
    _imp->guiClosed = true;
    if (const NodeCollectionPtr group = getGroup()) group->discardNodeGraphPointer();
}

QRectF NodeGraph::visibleSceneRect() const {
    return mapToScene(QRect(0, 0, viewport()->width(), viewport()->height())).boundingRect();
}

QRect NodeGraph::visibleWidgetRect() const {
    return QRect(0, 0, viewport()->width(), viewport()->height());
}

void NodeGraph::centerOnItem(QGraphicsItem* item) {
    _imp->refreshOverlays = true;
    if (item) _imp->fitSceneRect(_imp->zoom(), item->sceneBoundingRect());
    centerOn(item);
}

void NodeGraph::paintEvent(QPaintEvent* e) {
    if (getGui()) {
        const AppInstancePtr app = getApp();
        if (app && app->getProject() && app->getProject()->isLoadingProjectInternal()) return;
    }
    bool drawMask = false;
    bool drawIcon = false;
    const NodeCollectionPtr collection = getGroup();
    if (auto* groupEffect = dynamic_cast<NodeGroup*>(collection.get())) {
        const NodePtr node = groupEffect->getNode();
        if (node && node->isPyPlug()) {
            if (groupEffect->isSubGraphEditable()) {
                drawMask = drawIcon = !node->hasPyPlugBeenEdited();
            } else {
                drawMask = true;
            }
        }
    }
    if (_imp->refreshOverlays) {
        _imp->placeOverlays([this] {
            // The scene takes the move of an item without extent as a change of all its area, which would draw the
            // whole view again after each step: the cache line moves once it has a text, the navigator as it shows.
            if (!_imp->cacheSizeText->text().isEmpty()) _imp->cacheSizeText->setPos(visibleSceneRect().topLeft());
            updateNavigator();
        });
        _imp->refreshOverlays = false;
    }
    // Every item starts from the view's hints: the preference, which may change at any time, holds for them all.
    const bool antiAliased = isNodeGraphAntiAliased();
    setRenderHint(QPainter::Antialiasing, antiAliased);
    setRenderHint(QPainter::TextAntialiasing, antiAliased);
    QGraphicsView::paintEvent(e);

    QPainter painter(viewport());
    if (drawMask) {
        // The mask's opacity and pens stay with it: the selection rectangle drawn over it has the painter's own.
        painter.save();
        painter.setOpacity(0.7);
        painter.fillRect(viewport()->rect(), QColor(120, 120, 120));
        if (drawIcon) {
            const QPoint p = _imp->getPyPlugUnlockPos();
            const int w = _imp->unlockIcon.width();
            const int h = _imp->unlockIcon.height();
            painter.setOpacity(1.);
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(243, 137, 0));
            painter.drawRoundedRect(QRect(p.x() - 5, p.y() - 5, w + 10, h + 10), 5, 5);
            painter.setBrush(QColor(100, 100, 100));
            painter.drawRoundedRect(QRect(p.x() - 2, p.y() - 2, w + 4, h + 4), 5, 5);
            painter.drawPixmap(QRect(p.x(), p.y(), w, h), _imp->unlockIcon);
        }
        painter.restore();
    }
    if (_imp->evtState == eGraphMouseStateRubberBand && !_imp->isDoingNavigatorRender) {
        const QRectF r = mapFromScene(_imp->selectionRect).boundingRect();
        const QColor color(16, 84, 200, 20);
        painter.setBrush(color);
        painter.drawRect(r);
        const int penWidth = painter.pen().width();
        painter.fillRect(QRect(int(r.x() + penWidth), int(r.y() + penWidth), int(r.width() - penWidth),
                               int(r.height() - penWidth)),
                         color);
    }
}

namespace {

/// How long after a framing request, or after the last resize that it answered, resizes still frame the nodes.
constexpr int kFramingWindowMs = 1000;

}  // namespace

void NodeGraph::resizeEvent(QResizeEvent* e) {
    _imp->refreshOverlays = true;
    QGraphicsView::resizeEvent(e);
    _imp->fitSceneRect(_imp->zoom());
    if (_imp->framingPending && isVisible()) {
        centerOnAllNodes();
        _imp->framingWindow.start(kFramingWindowMs);
    }
}

void NodeGraph::showEvent(QShowEvent* e) {
    if (!_imp->shownOnce) {
        // The view centres itself on its last centre when it shows: the one that puts the origin in the top-left
        // corner at the size it now has.
        _imp->shownOnce = true;
        const QRectF visible = visibleSceneRect();
        centerOn(visible.width() / 2, visible.height() / 2);
        _imp->fitSceneRect(_imp->zoom());
    }
    QGraphicsView::showEvent(e);
    if (_imp->framingPending) {
        centerOnAllNodes();
        // The panes around may still size the graph now that it shows.
        _imp->framingWindow.start(kFramingWindowMs);
    }
}

void NodeGraph::frameNodesOnceSettled() {
    _imp->framingPending = true;
    _imp->framingWindow.start(kFramingWindowMs);
    QTimer::singleShot(25, this, [this] {
        // Out of sight, the graph may have any size (a few pixels while its pane is laid out): framing then would
        // leave a zoom that shows nothing once it has its real size. It frames when it shows.
        if (_imp->framingPending && isVisible()) centerOnAllNodes();
    });
}

void NodeGraph::wheelEvent(QWheelEvent* e) {
    _imp->framingPending = false;
    if (std::abs(e->angleDelta().y()) < std::abs(e->angleDelta().x())) {
        e->ignore();
        return;
    }
    const Qt::KeyboardModifiers mods = e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    wheelEventInternal(mods == Qt::ControlModifier, e->angleDelta().y());
    _imp->lastMousePos = e->position().toPoint();
    update();
}

void NodeGraph::wheelEventInternal(bool ctrlDown, double delta) {
    const double factor = std::pow(1.00152, delta);
    const double zoom = transform().mapRect(QRectF(0, 0, 1, 1)).width();
    const double newZoom = zoom * factor;
    if ((factor < 1 && newZoom < 0.01) || (factor > 1 && newZoom > 50)) return;
    if (ctrlDown && _imp->magnifiedNode) {
        if (!_imp->magnifying) {
            _imp->magnifying = true;
            _imp->magnifiedNodeOriginalScale = _imp->magnifiedNode->scale();
        }
        _imp->magnifiedNode->setScale_ombrix(_imp->magnifiedNode->scale() * factor);
        return;
    }
    _imp->accumDelta += delta;
    if (std::abs(_imp->accumDelta) > 60) {
        const double accumFactor = std::pow(1.00152, _imp->accumDelta);
        // Room to zoom about any point in view, nodes included, at the zoom reached.
        _imp->fitSceneRect(zoom * accumFactor);
        scale(accumFactor, accumFactor);
        _imp->accumDelta = 0;
    }
    _imp->refreshOverlays = true;
}

void NodeGraph::enterEvent(QEvent* e) {
    enterEventBase();
    QGraphicsView::enterEvent(e);
    _imp->mouseInside = true;
}

void NodeGraph::leaveEvent(QEvent* e) {
    leaveEventBase();
    QGraphicsView::leaveEvent(e);
    _imp->mouseInside = false;
}

void NodeGraph::focusInEvent(QFocusEvent* e) {
    QGraphicsView::focusInEvent(e);
    if (Gui* gui = getGui()) gui->setLastSelectedGraph(this);
}

void NodeGraph::focusOutEvent(QFocusEvent* e) {
    // Control is let go where the keyboard went: what it showed or magnified while held ends here.
    if (_imp->bendPointsVisible) _imp->setNodesBendPointsVisible(false);
    _imp->endMagnification();
    QGraphicsView::focusOutEvent(e);
}

void NodeGraph::centerOnAllNodes() {
    NodesGuiList items;
    if (!_imp->selection.empty()) {
        items = _imp->selection;
    } else {
        const std::lock_guard lock(_imp->nodesMutex);
        items = _imp->nodes;
    }
    double xmin = INT_MAX, ymin = INT_MAX, xmax = INT_MIN, ymax = INT_MIN;
    bool any = false;
    for (const NodeGuiPtr& item : items) {
        if (!item->isVisible()) continue;
        any = true;
        const QPointF p = item->mapToScene(item->mapFromParent(item->getPos_mt_safe()));
        QRectF extent(p, QSizeF(item->getSize()));
        // What the box draws around itself is framed with it: the halo of a selected or failing node, and a state
        // message wider than the box. The arrows, children too, are taken below by what they show.
        for (QGraphicsItem* child : item->childItems()) {
            if (child->isVisible() && !dynamic_cast<Edge*>(child)) extent |= child->sceneBoundingRect();
        }
        // The arrows that stick out of a box, its free inputs and its output, are framed with it: the navigator shows
        // whenever one of them is out of view, and would come up over the nodes just framed. A connected input runs
        // to its source, which is framed as well or is not the user's to see here. An arrow that shows only while the
        // box is hovered is framed whether it shows now or not: the framing may take the box from under the pointer
        // or leave it there, and framing again gives the same view either way.
        for (Edge* edge : item->getInputsArrows()) {
            if (!edge || edge->hasSource()) continue;
            const bool whileHovered = edge->computeVisibility(true) && !edge->computeVisibility(false);
            if (edge->isVisible() || whileHovered) {
                extent |= edge->mapToScene(edge->boundingRect()).boundingRect();
            }
        }
        if (Edge* output = item->getOutputArrow(); output && output->isVisible()) {
            extent |= output->mapToScene(output->boundingRect()).boundingRect();
        }
        xmin = std::min(xmin, extent.left());
        xmax = std::max(xmax, extent.right());
        ymin = std::min(ymin, extent.top());
        ymax = std::max(ymax, extent.bottom());
    }
    // Nothing visible leaves the view as it is, rather than fitting an inverted rectangle.
    if (any && xmax > xmin && ymax > ymin) {
        const QRectF box(xmin, ymin, xmax - xmin, ymax - ymin);
        // The zoom that the fit comes to (the view keeps a margin of 2 pixels), so that the view can reach the box.
        const QSizeF port(std::max(5, viewport()->width()) - 4, std::max(5, viewport()->height()) - 4);
        _imp->fitSceneRect(std::min({1., port.width() / box.width(), port.height() / box.height()}), box);
        fitInView(box, Qt::KeepAspectRatio);
        const double zoom = _imp->zoom();
        if (zoom > 1) {
            setTransformationAnchor(QGraphicsView::AnchorViewCenter);
            scale(1. / zoom, 1. / zoom);
            setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
        }
    }
    _imp->refreshOverlays = true;
    update();
}

void NodeGraph::updateNavigator() {
    _imp->placeOverlays([this] {
        if (areAllNodesVisible()) {
            _imp->navigator->hide();
        } else {
            _imp->navigator->setPixmap(QPixmap::fromImage(getFullSceneScreenShot()));
            const double navW = width() * 0.2;
            const double navH = height() * 0.2;
            _imp->navigator->setPos(mapToScene(
                QPoint(viewport()->width() - 1 - int(navW), viewport()->height() - 1 - int(navH))));
            _imp->navigator->leftEdge->setLine(0, navH, 0, 0);
            _imp->navigator->topEdge->setLine(0, 0, navW, 0);
            _imp->navigator->rightEdge->setLine(navW, 0, navW, navH);
            _imp->navigator->bottomEdge->setLine(navW, navH, 0, navH);
            _imp->navigator->show();
        }
    });
}

bool NodeGraph::isNavigatorVisible() const {
    return _imp->navigator->isVisible();
}

bool NodeGraph::areAllNodesVisible() const {
    const QRectF visible = visibleSceneRect();
    const std::lock_guard lock(_imp->nodesMutex);
    for (const NodeGuiPtr& item : _imp->nodes) {
        if (item->isVisible() && !visible.contains(item->boundingRectWithEdges())) return false;
    }
    return true;
}

QImage NodeGraph::sceneInNavigator(const QRectF& area, const QSize& frame, int w, int h, int dropped) {
    auto& pictures = _imp->navigatorPictures;
    const auto same = [&](const NodeGraphPrivate::NavigatorPicture& p) { return p.area == area && p.frame == frame; };
    if (const auto found = std::find_if(pictures.begin(), pictures.end(), same); found != pictures.end()) {
        std::rotate(pictures.begin(), found, found + 1);
        return pictures.front().picture;
    }
    QImage picture(std::min(w, frame.width()), h, QImage::Format_ARGB32_Premultiplied);
    picture.fill(QColor(71, 71, 71));
    // The overlays are hidden for the picture rather than taken out of the scene: an item taken out makes the scene
    // report a change of all its area, which would draw the whole view again after every navigator picture.
    const bool navigatorShown = _imp->navigator->isVisible();
    const bool cacheSizeShown = _imp->cacheSizeText->isVisible();
    _imp->cacheSizeText->hide();
    _imp->navigator->hide();
    {
        QPainter painter(&picture);
        painter.translate(-dropped, 0);
        scene()->render(&painter, QRectF(0, 0, w, h), area, Qt::KeepAspectRatio);
    }
    _imp->navigator->setVisible(navigatorShown);
    _imp->cacheSizeText->setVisible(cacheSizeShown);
    // Enough for a few steps of the wheel back and forth, or a view resized to and fro.
    constexpr std::size_t kKept = 4;
    pictures.push_front({area, frame, picture});
    if (pictures.size() > kKept) pictures.pop_back();
    return picture;
}

QImage NodeGraph::getFullSceneScreenShot() {
    QImage result;
    _imp->placeOverlays([&] { result = fullSceneScreenShot(); });
    return result;
}

QImage NodeGraph::fullSceneScreenShot() {
    _imp->isDoingNavigatorRender = true;
    const QRectF visible = visibleSceneRect();
    const QRectF area = _imp->calcNodesBoundingRect().united(visible);
    const int navW = int(std::ceil(width() * 0.2));
    const int navH = int(std::ceil(height() * 0.2));
    QImage result(std::max(navW, 1), std::max(navH, 1), QImage::Format_ARGB32_Premultiplied);
    result.fill(QColor(71, 71, 71));
    // A graph without width or height (its pane is giving it up, or has not laid it out yet) has no frame to draw
    // the scene into.
    if (navW > 0 && navH > 0 && area.width() > 0 && area.height() > 0) {
        const double s = std::max(std::min(navW / area.width(), navH / area.height()), 0.001);
        const int w = int(std::floor(area.width() * s));
        const int h = int(std::floor(area.height() * s));
        // Only a scale raised to its floor makes the picture taller than the frame; then nothing is shown. Its
        // width is bounded by the scene, but columns past the frame are dropped.
        if (w > 0 && h > 0 && h <= navH + 1) {
            // Centred in the frame; columns that fall outside it are not drawn at all.
            const int column = (navW - w) / 2;
            const int row = (navH - h) / 2;
            const int dropped = std::max(0, -column);
            QImage picture = sceneInNavigator(area, QSize(navW, navH), w, h, dropped);
            QPainter painter(&picture);
            painter.translate(-dropped, 0);
            const QRectF v((visible.x() - area.x()) * s, (visible.y() - area.y()) * s, visible.width() * s,
                           visible.height() * s);
            painter.fillRect(v, QColor(200, 200, 200, 100));
            painter.setPen(QPen(Qt::yellow, 2));
            painter.drawRect(v.adjusted(2, 2, -2, -2));
            painter.end();
            QPainter out(&result);
            out.drawImage(QPoint(std::max(column, 0), row), picture);
        }
    }
    _imp->isDoingNavigatorRender = false;
    return result;
}

void NodeGraph::makeFullyQualifiedLabel(Node* node, std::string* ret) {
    while (node) {
        std::string label = node->getLabel();
        const NodeCollectionPtr collection = node->getGroup();
        auto* groupEffect = dynamic_cast<NodeGroup*>(collection.get());
        if (groupEffect) label = "/" + label;
        ret->insert(0, label);
        node = groupEffect ? groupEffect->getNode().get() : nullptr;
    }
}

void NodeGraph::onGroupNameChanged(const QString& /*name*/) {
    auto* groupEffect = dynamic_cast<NodeGroup*>(getGroup().get());
    const NodePtr node = groupEffect ? groupEffect->getNode() : nullptr;
    if (!node) return;
    std::string label;
    makeFullyQualifiedLabel(node.get(), &label);
    setLabel(QString::fromStdString(label));
    // The tab shows the group's new name at once.
    if (TabWidget* pane = getParentPane()) pane->setTabLabel(this, getLabel());
    // The graphs of the groups inside carry this group's name in theirs.
    forEachNestedGraph([](NodeGraph* nested) { nested->onGroupNameChanged(QString()); });
}

void NodeGraph::forEachNestedGraph(const std::function<void(NodeGraph*)>& action) const {
    const NodeCollectionPtr collection = getGroup();
    if (!collection) return;
    for (const NodePtr& node : collection->getNodes()) {
        NodeGroup* nested = node ? node->isEffectGroup() : nullptr;
        auto* graph = nested ? dynamic_cast<NodeGraph*>(nested->getNodeGraph()) : nullptr;
        if (graph && graph != this) action(graph);
    }
}

QString NodeGraph::groupTabName() const {
    auto* groupEffect = dynamic_cast<NodeGroup*>(getGroup().get());
    const NodePtr node = groupEffect ? groupEffect->getNode() : nullptr;
    return node ? QString::fromStdString(node->getFullyQualifiedName()).replace('.', '_') : QString();
}

void NodeGraph::onGroupScriptNameChanged(const QString& /*name*/) {
    QString newName = groupTabName();
    if (newName.isEmpty()) return;
    QString oldName = getScriptName();
    oldName.replace('.', '_');
    // Scripts and layouts find the graph under its group's new name, not the old one.
    Gui* gui = getGui();
    const bool registered = gui && gui->findExistingTab(getScriptName().toStdString()) == this;
    if (registered) gui->unregisterTab(this);
    if (registered) newName = gui->getAvailableTabName(newName, this);
    setScriptName(newName);
    if (registered) gui->registerTab(this, this);
    if (TabWidget* pane = getParentPane()) pane->onTabScriptNameChanged(this, oldName, newName);
    forEachNestedGraph([](NodeGraph* nested) { nested->onGroupScriptNameChanged(QString()); });
}

}  // namespace Ombrix
