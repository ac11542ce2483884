/*
 * Keeps the curve editor's tree rows for a roto node: a node row, under it a row for each Bezier
 * or stroke, and under that the item's parameters, with an extra "Animation" row for a Bezier's
 * keyframe curve. Signals of the roto context add, delete and rename the item contexts, while
 * those of a shape redraw the view and queue a new reading of its selected keys. A row selection
 * enters at the node context, which passes it to the items, and these gather curves into the
 * caller's list without repeats. Rows are owned through the Qt tree, so the destructors must agree
 * on which of them deletes an item's row.
 */
#include "gui/curves/RotoCurveEditorContext.h"

#include <QPointer>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <functional>

#include "engine/animation/Curve.h"
#include "engine/effect/EffectInstance.h"
#include "engine/knobs/core/KnobI.h"
#include "engine/node/Node.h"
#include "engine/roto/model/Bezier.h"
#include "engine/roto/model/RotoContext.h"
#include "engine/roto/model/RotoDrawableItem.h"
#include "engine/roto/model/RotoLayer.h"
#include "engine/roto/model/RotoStrokeItem.h"
#include "gui/curves/CurveEditor.h"
#include "gui/curves/CurveEditorTree.h"
#include "gui/curves/CurveGui.h"
#include "gui/curves/CurveWidget.h"
#include "gui/knobs/KnobGui.h"
#include "gui/nodegraph/NodeGui.h"

namespace Ombrix {

namespace {

// Null curves are dropped, and a curve already in the list keeps its first place, so overlapping
// selections can share one list.
void appendOnce(std::vector<CurveGuiPtr>* curves, const CurveGuiPtr& curve) {
    if (curve && std::find(curves->begin(), curves->end(), curve) == curves->end()) curves->push_back(curve);
}

// A null curve, or one with no internal curve behind it, counts as not animated.
bool isAnimated(const CurveGuiPtr& curve) {
    const CurvePtr internal = curve ? curve->getInternalCurve() : CurvePtr();
    return internal && internal->isAnimated();
}

// Climbs the parent links, so a row counts as below itself and a null row is below nothing.
bool isBelow(QTreeWidgetItem* row, QTreeWidgetItem* ancestor) {
    for (QTreeWidgetItem* r = row; r; r = r->parent())
        if (r == ancestor) return true;
    return false;
}

}  // namespace

// ---- Roto items --------------------------------------------------------------------------------------------------

RotoItemEditorContext::RotoItemEditorContext(QTreeWidget* tree, CurveEditor* panel, const RotoDrawableItemPtr& item,
                                             RotoCurveEditorContext* context)
    : _panel(panel), _context(context), _item(item) {
    // As a child of the node's row, this row is deleted along with it; see the two destructors.
    _row = new QTreeWidgetItem(context->getItem());
    _row->setExpanded(true);
    _row->setText(0, QString::fromStdString(item->getLabel()));
    const RotoContextPtr roto = context->getRotoContext();
    bool anyVisible = false;
    for (const KnobIPtr& knob : item->getKnobs())
        createKnobElements(_row, KnobGuiPtr(), knob, panel, tree, roto, &_elements, &anyVisible);
}

RotoItemEditorContext::~RotoItemEditorContext() {
    // The selected curve goes with its item, even while an edit on the undo stack keeps the curve alive: the
    // expression bar and the predefined expressions no longer reach it.
    if (const std::shared_ptr<KnobCurveGui> selected = _panel ? _panel->getSelectedCurve() : nullptr) {
        // Curves are compared by address, and this must come before the elements are deleted
        // below, since it reads their curves.
        for (const NodeCurveEditorElement* element : _elements) {
            if (element->getCurve().get() != selected.get()) continue;
            _panel->setSelectedCurve(CurveGuiPtr());
            break;
        }
    }
    // When the whole node context goes, its row has already taken this one along, and a second
    // delete would free it twice. The row is deleted here when a single item is removed.
    if (_deleteRow) delete _row;
    for (NodeCurveEditorElement* element : _elements) delete element;
}

QString RotoItemEditorContext::getName() const {
    return QString::fromStdString(_item->getLabel());
}

bool RotoItemEditorContext::ownsRow(QTreeWidgetItem* row) const {
    return isBelow(row, _row);
}

// Three kinds of row are told apart: the item's own row gives the keyframe curve and each animated
// parameter curve, the animation row gives the keyframe curve alone, and a parameter row gives
// what it or its dimension rows hold. A row that matches none of them adds no curve.
void RotoItemEditorContext::recursiveSelect(QTreeWidgetItem* row, bool selectRow, std::vector<CurveGuiPtr>* curves) {
    // The rows are selected all the same, but a row that the filter hides shows no curve, as those of other nodes.
    std::vector<CurveGuiPtr> unshown;
    // Redirecting the pointer to a local list lets the code below run unchanged while the caller's
    // list gets nothing.
    if (_row->isHidden()) curves = &unshown;
    QTreeWidgetItem* animRow = nullptr;
    CurveGuiPtr animCurve;
    // Both stay null for an item without a keyframe curve, which the tests on `animRow` and
    // `appendOnce` allow for.
    getAnimCurveAndItem(&animRow, &animCurve);
    if (selectRow) row->setSelected(true);
    if (row == _row) {
        row->setSelected(true);
        if (animRow) animRow->setSelected(true);
        appendOnce(curves, animCurve);
        for (NodeCurveEditorElement* element : _elements)
            if (isAnimated(element->getCurve())) appendOnce(curves, element->getCurve());
        return;
    }
    if (animRow && row == animRow) {
        row->setSelected(true);
        appendOnce(curves, animCurve);
        return;
    }
    // A parameter row: its own curve, or the curves of its dimension rows.
    for (NodeCurveEditorElement* element : _elements) {
        if (element->getTreeItem() != row) continue;
        row->setSelected(true);
        // An animated curve on the row itself ends the search, so the dimension rows are read only
        // when it has none.
        if (isAnimated(element->getCurve())) {
            appendOnce(curves, element->getCurve());
            return;
        }
        // With two dimension rows of which only the first is animated, one curve is appended.
        for (int i = 0; i < row->childCount(); ++i) {
            for (NodeCurveEditorElement* child : _elements)
                if (child->getTreeItem() == row->child(i) && isAnimated(child->getCurve()))
                    appendOnce(curves, child->getCurve());
        }
        return;
    }
}

// The match is by parameter name and dimension, not by pointer: the caller passes a parameter held
// by the node's effect, while the elements here hold the item's own parameter of that name. Gives
// null when nothing matches.
NodeCurveEditorElement* RotoItemEditorContext::findElement(const KnobGuiPtr& knob, int dimension) const {
    const KnobIPtr wanted = knob ? knob->getKnob() : KnobIPtr();
    if (!wanted) return nullptr;
    for (NodeCurveEditorElement* element : _elements) {
        const KnobIPtr own = element->getInternalKnob();
        if (own && own->getName() == wanted->getName() && element->getDimension() == dimension) return element;
    }
    return nullptr;
}

void RotoItemEditorContext::onNameChanged(QString label) {
    _row->setText(0, label);
    // A shape's keyframe curve is drawn with the shape's name.
    QTreeWidgetItem* animRow = nullptr;
    CurveGuiPtr animCurve;
    getAnimCurveAndItem(&animRow, &animCurve);
    // An item without a keyframe curve needs no more than its new row text.
    if (!animCurve) return;
    animCurve->setName(label);
    if (CurveWidget* view = _panel->getCurveWidget()) view->update();
}

void RotoItemEditorContext::onKeyframeAdded() {
    CurveWidget* view = _panel->getCurveWidget();
    if (!view) return;
    view->refreshDisplayedTangents();
    view->update();
    // The shape's selected keyframes are read again, once the change is over: a keyframe removed elsewhere leaves
    // the selection, and those after it take their new numbers. In the middle of one of the view's own edits, a
    // keyframe being moved is not yet where its selection record says.
    QTreeWidgetItem* animRow = nullptr;
    CurveGuiPtr animCurve;
    getAnimCurveAndItem(&animRow, &animCurve);
    // One queued refresh serves a burst of changes: three keyframes set in a row redraw the view
    // three times but read the selection again once.
    if (!animCurve || _selectionRefreshPending) return;
    _selectionRefreshPending = true;
    // The view and the curve are held weakly, as either may be gone when the timer fires. Passing
    // `this` as the timer's context drops the call if this object is destroyed first.
    const QPointer<CurveWidget> alive(view);
    const std::weak_ptr<CurveGui> curve = animCurve;
    QTimer::singleShot(0, this, [this, alive, curve] {
        // Cleared before the early return, or a vanished curve would block later refreshes.
        _selectionRefreshPending = false;
        const CurveGuiPtr shown = curve.lock();
        if (!alive || !shown) return;
        alive->updateSelectionAfterCurveChange(shown.get());
        alive->update();
    });
}

void RotoItemEditorContext::onKeyframeRemoved() {
    onKeyframeAdded();
}

void RotoItemEditorContext::onShapeCloned() {
    onKeyframeAdded();
}

BezierEditorContext::BezierEditorContext(QTreeWidget* tree, CurveEditor* panel, const BezierPtr& bezier,
                                         RotoCurveEditorContext* context)
    : RotoItemEditorContext(tree, panel, bezier, context) {
    // The base constructor has already made `_row`, so the animation row can hang under it and is
    // deleted with it.
    _animRow = new QTreeWidgetItem(_row);
    _animRow->setExpanded(true);
    _animRow->setText(0, QStringLiteral("Animation"));
    connect(bezier.get(), &Bezier::keyframeSet, this, &RotoItemEditorContext::onKeyframeAdded);
    connect(bezier.get(), &Bezier::keyframeRemoved, this, &RotoItemEditorContext::onKeyframeRemoved);
    connect(bezier.get(), &Bezier::cloned, this, &RotoItemEditorContext::onShapeCloned);
    _animCurve = std::make_shared<BezierCPCurveGui>(panel->getCurveWidget(), bezier, context->getRotoContext(),
                                                    QString::fromStdString(bezier->getLabel()),
                                                    QColor(255, 255, 255, 255), 1);
    _animCurve->setVisible(false);
    panel->getCurveWidget()->addCurveAndSetColor(_animCurve);
}

BezierEditorContext::~BezierEditorContext() {
    // Runs before the base destructor, while `_animCurve` still keeps the curve alive for the raw
    // pointer given to the view.
    if (CurveWidget* view = _panel->getCurveWidget()) view->removeCurve(_animCurve.get());
}

void BezierEditorContext::getAnimCurveAndItem(QTreeWidgetItem** row, CurveGuiPtr* curve) const {
    *row = _animRow;
    *curve = _animCurve;
}

// ---- Roto nodes --------------------------------------------------------------------------------------------------

RotoCurveEditorContext::RotoCurveEditorContext(CurveEditor* panel, QTreeWidget* tree, const NodeGuiPtr& node)
    : _panel(panel), _tree(tree), _node(node) {
    const NodePtr internal = node->getNode();
    _row = new QTreeWidgetItem(tree);
    _row->setExpanded(true);
    _row->setText(0, internal ? QString::fromStdString(internal->getLabel()) : QString());
    if (internal) connect(internal.get(), &Node::labelChanged, this, &RotoCurveEditorContext::onNameChanged);
    const RotoContextPtr roto = getRotoContext();
    // Without a roto context, the node keeps a bare row with no items and no item signals.
    if (!roto) return;
    connect(roto.get(), &RotoContext::itemRemoved, this, &RotoCurveEditorContext::onItemRemoved);
    connect(roto.get(), &RotoContext::itemInserted, this, &RotoCurveEditorContext::itemInserted);
    connect(roto.get(), &RotoContext::itemLabelChanged, this, &RotoCurveEditorContext::onItemNameChanged);
    for (const RotoDrawableItemPtr& item : roto->getCurvesByRenderOrder(true)) addItem(item);
}

RotoCurveEditorContext::~RotoCurveEditorContext() {
    // Deleting the node's row deletes the item rows under it, so each item must be told to leave
    // its own row alone before it is destroyed.
    delete _row;
    for (RotoItemEditorContext* item : _items) {
        item->preventItemDeletion();
        delete item;
    }
}

RotoContextPtr RotoCurveEditorContext::getRotoContext() const {
    const NodePtr node = _node ? _node->getNode() : NodePtr();
    return node ? node->getRotoContext() : RotoContextPtr();
}

// An item that is neither a Bezier nor a stroke gets no context; layers are unfolded by
// `itemInserted` before they reach this point.
void RotoCurveEditorContext::addItem(const RotoItemPtr& item) {
    if (const BezierPtr bezier = std::dynamic_pointer_cast<Bezier>(item)) {
        _items.push_back(new BezierEditorContext(_tree, _panel, bezier, this));
    } else if (const RotoStrokeItemPtr stroke = std::dynamic_pointer_cast<RotoStrokeItem>(item)) {
        _items.push_back(new RotoItemEditorContext(_tree, _panel, stroke, this));
    }
}

void RotoCurveEditorContext::setVisible(bool visible) {
    // Hides the item rows and not the node's row; a hidden item then adds no curves in
    // `recursiveSelect`.
    for (RotoItemEditorContext* item : _items) item->getItem()->setHidden(!visible);
}

bool RotoCurveEditorContext::ownsRow(QTreeWidgetItem* row) const {
    return isBelow(row, _row);
}

void RotoCurveEditorContext::recursiveSelectRoto(QTreeWidgetItem* row, std::vector<CurveGuiPtr>* curves) {
    if (row == _row) {
        row->setSelected(true);
        for (RotoItemEditorContext* item : _items) item->recursiveSelect(item->getItem(), true, curves);
        return;
    }
    // Item rows are siblings, so at most one item owns the row. It marks the row itself once it
    // recognizes it, hence the false.
    for (RotoItemEditorContext* item : _items)
        if (item->ownsRow(row)) item->recursiveSelect(row, false, curves);
}

// A node's parameter stands for the same-named one of each selected shape, so the result is a
// list: with two selected shapes that both have it, two elements come back. It is empty when the
// parameter's holder is not an effect with a roto context.
std::list<NodeCurveEditorElement*> RotoCurveEditorContext::findElement(const KnobGuiPtr& knob, int dimension) const {
    std::list<NodeCurveEditorElement*> found;
    const KnobIPtr param = knob ? knob->getKnob() : KnobIPtr();
    auto* effect = param ? dynamic_cast<EffectInstance*>(param->getHolder()) : nullptr;
    const NodePtr node = effect ? effect->getNode() : NodePtr();
    const RotoContextPtr roto = node ? node->getRotoContext() : RotoContextPtr();
    if (!roto) return found;
    const std::list<RotoDrawableItemPtr> selected = roto->getSelectedCurves();
    for (RotoItemEditorContext* item : _items) {
        if (std::find(selected.begin(), selected.end(), item->getRotoItem()) == selected.end()) continue;
        if (NodeCurveEditorElement* element = item->findElement(knob, dimension)) found.push_back(element);
    }
    return found;
}

void RotoCurveEditorContext::onNameChanged(QString label) {
    _row->setText(0, label);
    // The filter is applied again because the row's text has just changed.
    if (_panel) _panel->reapplyFilter();
}

void RotoCurveEditorContext::onItemNameChanged(const RotoItemPtr& item) {
    for (RotoItemEditorContext* context : _items)
        if (context->getRotoItem() == item) context->onNameChanged(QString::fromStdString(item->getLabel()));
}

void RotoCurveEditorContext::itemInserted(int, int) {
    const RotoContextPtr roto = getRotoContext();
    // The signal's two numbers are not used; the item is asked from the context instead.
    if (!roto) return;
    // A layer put back (the undo of its removal) brings back the shapes and strokes inside it, each once.
    std::function<void(const RotoItemPtr&)> insert = [&](const RotoItemPtr& item) {
        if (const RotoLayerPtr layer = std::dynamic_pointer_cast<RotoLayer>(item)) {
            for (const RotoItemPtr& child : layer->getItems_mt_safe()) insert(child);
            return;
        }
        // An item that already has a context is skipped: for a layer holding A and B where A is
        // listed, only B gets a new row.
        for (const RotoItemEditorContext* context : _items)
            if (context->getRotoItem() == item) return;
        addItem(item);
    };
    insert(roto->getLastInsertedItem());
    // A row added while a filter is typed follows it as the others do.
    _panel->reapplyFilter();
}

void RotoCurveEditorContext::onItemRemoved(const RotoItemPtr& item, int) {
    for (auto it = _items.begin(); it != _items.end(); ++it) {
        if ((*it)->getRotoItem() != item) continue;
        // Deleting the context also removes its row and, for a Bezier, its curve from the view.
        // The erase invalidates the iterator, so the loop must end here.
        delete *it;
        _items.erase(it);
        return;
    }
}

}  // namespace Ombrix
