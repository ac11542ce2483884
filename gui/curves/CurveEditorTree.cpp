/*
 * Fills the curve editor's tree with rows for a node, its animatable parameters and their
 * dimensions, and ties the rows to curve items drawn in the panel's view. A node context walks the
 * node's settings panel and has createKnobElements() build the rows, curves and elements of a
 * parameter. From then on signals drive it: a key or expression change reaches an element, which
 * decides whether its row belongs in the tree, shows or hides it, and may select it and draw its
 * curve. A row that hides can take its ancestors with it, and one that comes back reveals them.
 * The `_shown` flag of an element has to stay in step with its row, since setVisible() returns
 * early on it.
 */
#include "gui/curves/CurveEditorTree.h"

#include <QPointer>
#include <QTreeWidget>

#include "engine/animation/Curve.h"
#include "engine/knobs/core/KnobHelper.h"
#include "engine/knobs/core/KnobI.h"
#include "engine/knobs/core/KnobSignalSlotHandler.h"
#include "engine/node/Node.h"
#include "gui/curves/CurveEditor.h"
#include "gui/curves/CurveGui.h"
#include "gui/curves/CurveWidget.h"
#include "gui/knobs/KnobGui.h"
#include "gui/nodegraph/NodeGui.h"
#include "gui/panel/DockablePanel.h"

namespace Ombrix {

namespace {

// False for a null parameter. Callers make sure there is a curve first, because an element without
// one holds dimension -1.
bool hasExpression(const KnobIPtr& knob, int dimension) {
    return knob && !knob->getExpression(dimension).empty();
}

bool curveHasKeys(const CurveGuiPtr& curve) {
    const CurvePtr internal = curve ? curve->getInternalCurve() : CurvePtr();
    return internal && internal->getKeyFramesCount() > 0;
}

/// Keeps the texts of a parameter's rows, and the names drawn beside its curves, those of the parameter, which a
/// script may rename. `dimensions` holds the row and curve of each dimension, with no row of its own for a parameter
/// of one dimension. The connections go with `element`, the parameter's row's own.
void followNames(NodeCurveEditorElement* element, const KnobIPtr& knob, CurveWidget* view, QTreeWidgetItem* knobRow,
                 const std::vector<std::pair<QTreeWidgetItem*, std::weak_ptr<CurveGui>>>& dimensions) {
    // A parameter without a handler keeps the texts it was built with.
    const KnobSignalSlotHandlerPtr handler = knob->getSignalSlotHandler();
    if (!handler) return;
    // The view is watched through a QPointer, so a rename that comes after its deletion skips the
    // redraw.
    const QPointer<CurveWidget> shown(view);
    // The parameter and the curves are held weakly, so the connection does not prolong their
    // lives. The rows are plain pointers and must exist whenever a rename is announced.
    const auto rename = [knob = KnobIWPtr(knob), shown, knobRow, dimensions] {
        const KnobIPtr param = knob.lock();
        if (!param) return;
        const QString label = QString::fromStdString(param->getLabel());
        knobRow->setText(0, label);
        // With label "Size" and dimensions "x" and "y", the rows read "x" and "y" and the curves
        // "Size.x" and "Size.y". A null row marks the parameter of one dimension, whose curve
        // takes the bare label.
        for (size_t i = 0; i < dimensions.size(); ++i) {
            const QString dimension = QString::fromStdString(param->getDimensionName(int(i)));
            if (dimensions[i].first) dimensions[i].first->setText(0, dimension);
            if (const CurveGuiPtr curve = dimensions[i].second.lock())
                curve->setName(dimensions[i].first ? label + QLatin1Char('.') + dimension : label);
        }
        if (shown) shown->update();
    };
    // Either signal runs the whole rename, since a new label alters the curve names of the
    // dimensions too.
    QObject::connect(handler.get(), &KnobSignalSlotHandler::labelChanged, element, rename);
    QObject::connect(handler.get(), &KnobSignalSlotHandler::dimensionNameChanged, element, rename);
}

}  // namespace

// ---- Elements ----------------------------------------------------------------------------------------------------

NodeCurveEditorElement::NodeCurveEditorElement(QTreeWidget* tree, CurveEditor* panel, const KnobGuiPtr& knob,
                                               int dimension, QTreeWidgetItem* row, const CurveGuiPtr& curve)
    : _row(row), _curve(curve), _panel(panel), _tree(tree), _knobGui(knob), _dimension(curve ? dimension : -1) {
    // Without a curve `_dimension` is -1 whatever was passed, so the row of a parameter with
    // several dimensions is not mistaken for its dimension 0. A null widget, as for a node's row,
    // connects nothing.
    if (knob) {
        _knob = knob->getKnob();
        // The overload without arguments is the one that selects, so a key set on the widget can
        // bring the row into the selection as well as into the tree.
        connect(knob.get(), &KnobGui::keyFrameSet, this, qOverload<>(&NodeCurveEditorElement::checkVisibleState));
        connect(knob.get(), &KnobGui::keyFrameRemoved, this, qOverload<>(&NodeCurveEditorElement::checkVisibleState));
        connect(knob.get(), &KnobGui::expressionChanged, this, &NodeCurveEditorElement::onExpressionChanged);
        // The widget tells of an expression set, not of one removed: that one comes from the parameter itself.
        const KnobIPtr internal = knob->getKnob();
        if (const KnobSignalSlotHandlerPtr handler = internal ? internal->getSignalSlotHandler() : nullptr) {
            connect(handler.get(), &KnobSignalSlotHandler::expressionChanged, this, [this](int dimension) {
                const KnobIPtr param = getInternalKnob();
                if (_curve && dimension == _dimension && param && param->getExpression(_dimension).empty())
                    onExpressionChanged();
            });
        }
    }
    // The flag follows the rule that shows the row: keys, or an expression.
    _shown = curve && (curveHasKeys(curve) || hasExpression(getInternalKnob(), _dimension));
}

// For a parameter without a widget: `_knobGui` stays empty, getInternalKnob() falls back to the
// weak `_knob`, and the signals come from the parameter's own handler.
NodeCurveEditorElement::NodeCurveEditorElement(QTreeWidget* tree, CurveEditor* panel, const KnobIPtr& knob,
                                               int dimension, QTreeWidgetItem* row, const CurveGuiPtr& curve)
    : _row(row), _curve(curve), _panel(panel), _tree(tree), _knob(knob), _dimension(curve ? dimension : -1) {
    if (knob) {
        if (const KnobSignalSlotHandlerPtr handler = knob->getSignalSlotHandler()) {
            connect(handler.get(), &KnobSignalSlotHandler::keyFrameSet, this,
                    qOverload<>(&NodeCurveEditorElement::checkVisibleState));
            connect(handler.get(), &KnobSignalSlotHandler::keyFrameRemoved, this,
                    qOverload<>(&NodeCurveEditorElement::checkVisibleState));
            connect(handler.get(), &KnobSignalSlotHandler::animationRemoved, this,
                    qOverload<>(&NodeCurveEditorElement::checkVisibleState));
            // Keys removed or set several at once (a script's batch, a copy of another curve) come in one signal.
            connect(handler.get(), &KnobSignalSlotHandler::multipleKeyFramesRemoved, this,
                    qOverload<>(&NodeCurveEditorElement::checkVisibleState));
            connect(handler.get(), &KnobSignalSlotHandler::multipleKeyFramesSet, this,
                    qOverload<>(&NodeCurveEditorElement::checkVisibleState));
            // The row follows keys only, but the bar that shows this curve shows its expression: an undo, a redo
            // or a script changing it would otherwise leave the old text there, for a Return to set again.
            connect(handler.get(), &KnobSignalSlotHandler::expressionChanged, this, [this](int dimension) {
                if (!_curve || dimension != _dimension) return;
                if (_panel->getSelectedCurve().get() == _curve.get()) _panel->refreshCurrentExpression();
                if (_curve->isVisible()) _panel->getCurveWidget()->update();
            });
        }
    }
    _shown = curve && (curveHasKeys(curve) || hasExpression(knob, _dimension));
}

// Undoes the addCurveAndSetColor() made when the curve was built: the view has its own list of
// curves, and would go on holding this one. The row is left alone, as it may be deleted already.
NodeCurveEditorElement::~NodeCurveEditorElement() {
    if (_curve && _panel && _panel->getCurveWidget()) _panel->getCurveWidget()->removeCurve(_curve.get());
}

KnobIPtr NodeCurveEditorElement::getInternalKnob() const {
    if (const KnobGuiPtr gui = _knobGui.lock()) return gui->getKnob();
    return _knob.lock();
}

bool NodeCurveEditorElement::shouldShow() const {
    // A secret parameter, or a disabled dimension, stays out of the editor whatever keys or expression it gets.
    if (const KnobGuiPtr gui = _knobGui.lock()) {
        // These exclusions need a live widget; without one, keys or an expression alone decide.
        // The test on `_dimension` keeps -1 from being asked of the parameter.
        const KnobIPtr knob = gui->getKnob();
        if (gui->isOutOfCurveEditor() || (knob && _dimension >= 0 && !knob->isEnabled(_dimension))) return false;
    }
    return curveHasKeys(_curve) || hasExpression(getInternalKnob(), _dimension);
}

void NodeCurveEditorElement::checkVisibleState() {
    checkVisibleState(true);
}

void NodeCurveEditorElement::checkVisibleState(bool autoSelect) {
    // Rows without a curve, those of nodes and of parameters with several dimensions, do not
    // decide for themselves: they follow their children through revealRow() and
    // hideEmptyAncestors().
    if (!_curve) return;
    if (!shouldShow()) {
        setVisible(false);
        return;
    }
    setVisible(true);
    // The row is marked as shown by now, but when the panel keeps it out, the selection and the
    // view stay as they are.
    if (_panel->keepOutOfFilter(this)) return;
    if (!autoSelect) return;
    // A dimension's row has its parameter as parent and its node as grandparent. The row of a
    // parameter of one dimension sits right under the node, and has no grandparent there.
    QTreeWidgetItem* parent = _row->parent();
    QTreeWidgetItem* grand = parent ? parent->parent() : nullptr;
    const QList<QTreeWidgetItem*> selected = _tree->selectedItems();
    bool frame = false;
    // With nothing selected, the row is selected along with its ancestors and the view is framed
    // on it. With a selection, the row joins it only if its parent or grandparent is part of it,
    // and the framing is left alone.
    if (selected.isEmpty()) {
        _row->setSelected(true);
        if (parent) parent->setSelected(true);
        if (grand) grand->setSelected(true);
        frame = true;
    } else {
        for (QTreeWidgetItem* item : selected) {
            if ((parent && item == parent) || (grand && item == grand)) {
                _row->setSelected(true);
                break;
            }
        }
    }
    if (_row->isSelected()) {
        CurveWidget* view = _panel->getCurveWidget();
        std::vector<CurveGuiPtr> curves;
        // The curves already drawn are gathered first, because showCurvesAndHideOthers() would
        // hide those missing from its list. The search keeps this curve from being listed twice.
        view->getVisibleCurves(&curves);
        if (std::find(curves.begin(), curves.end(), _curve) == curves.end()) curves.push_back(_curve);
        view->showCurvesAndHideOthers(curves);
        if (frame) view->centerOn(curves, false);
    }
}

void NodeCurveEditorElement::setVisible(bool visible) {
    if (visible) {
        if (_shown) return;
        _shown = true;
        revealRow(_row);
        return;
    }
    // Done before the test of `_shown`, so that a curve whose row is already hidden is still
    // dropped as the panel's selected curve.
    const std::shared_ptr<KnobCurveGui> selected = _panel->getSelectedCurve();
    if (selected.get() == _curve.get()) _panel->setSelectedCurve(CurveGuiPtr());
    if (!_shown) return;
    _shown = false;
    // The row has to be hidden before its ancestors are looked at, or it would count as a shown
    // child and keep them in the tree.
    _row->setHidden(true);
    if (_row->parent()) hideEmptyAncestors(_tree, _row->parent());
    if (_curve) _curve->setVisibleAndRefresh(false);
}

void NodeCurveEditorElement::onExpressionChanged() {
    const std::shared_ptr<KnobCurveGui> selected = _panel->getSelectedCurve();
    // The selected curve needs its expression bar refreshed, and no new selection. Another curve
    // goes through checkVisibleState(), where a new expression can reveal and select its row.
    if (selected.get() == _curve.get()) {
        _panel->refreshCurrentExpression();
        // The expression that alone showed the row went: the row goes, and the bar empties with it.
        if (_curve && !shouldShow()) setVisible(false);
    } else {
        checkVisibleState(true);
    }
    // The curve is drawn from its expression, or from its keys alone once it has none.
    if (_curve && _curve->isVisible()) _panel->getCurveWidget()->update();
}

void revealRow(QTreeWidgetItem* row) {
    row->setHidden(false);
    if (QTreeWidgetItem* parent = row->parent()) {
        parent->setHidden(false);
        parent->setExpanded(true);
        if (QTreeWidgetItem* grand = parent->parent()) {
            grand->setHidden(false);
            grand->setExpanded(true);
        }
    }
}

void hideEmptyAncestors(QTreeWidget* tree, QTreeWidgetItem* row) {
    while (row) {
        bool anyShown = false;
        // A row without children counts as empty and is hidden too. If parameter A loses its last
        // shown dimension while parameter B still shows, A is hidden and the node's row stays.
        for (int i = 0; i < row->childCount(); ++i) {
            QTreeWidgetItem* child = row->child(i);
            if (!child->treeWidget() || !child->isHidden()) {
                anyShown = true;
                break;
            }
        }
        if (!anyShown) row->setHidden(true);
        // Tested after the row was handled, so the top-level row can be hidden as well before the
        // walk ends.
        if (tree->indexOfTopLevelItem(row) >= 0) return;
        row = row->parent();
    }
}

// ---- Building the rows of a parameter ----------------------------------------------------------------------------

void createKnobElements(QTreeWidgetItem* parent, const KnobGuiPtr& knobGui, KnobIPtr knob, CurveEditor* panel,
                        QTreeWidget* tree, const RotoContextPtr& roto, std::list<NodeCurveEditorElement*>* elements,
                        bool* anyVisible) {
    // A caller may pass the widget alone, and the parameter is then taken from it. A parameter
    // that cannot be animated gets no row, and `elements` is left as it was.
    if (!knob && knobGui) knob = knobGui->getKnob();
    if (!knob) return;
    if (!knob->canAnimate() || !knob->isAnimationEnabled() || !dynamic_cast<KnobHelper*>(knob.get())) return;
    CurveWidget* view = panel->getCurveWidget();
    const QColor white(255, 255, 255, 255);
    const QString label = QString::fromStdString(knob->getLabel());
    auto* knobRow = new QTreeWidgetItem(parent);
    knobRow->setExpanded(true);
    knobRow->setText(0, label);
    auto makeCurve = [&](int dimension, const QString& name) -> CurveGuiPtr {
        CurveGuiPtr curve;
        if (knobGui) {
            curve = std::make_shared<KnobCurveGui>(view, knobGui->getCurve(ViewSpec(0), dimension), knobGui, dimension,
                                                   name, white, 1);
        } else {
            curve = std::make_shared<KnobCurveGui>(view, knob->getCurve(ViewSpec(0), dimension, true), knob, roto,
                                                   dimension, name, white, 1);
        }
        // The view takes the curve here, before its element exists; the element's destructor takes
        // it out again.
        view->addCurveAndSetColor(curve);
        return curve;
    };
    auto makeElement = [&](int dimension, QTreeWidgetItem* row, const CurveGuiPtr& curve) {
        if (knobGui) return new NodeCurveEditorElement(tree, panel, knobGui, dimension, row, curve);
        return new NodeCurveEditorElement(tree, panel, knob, dimension, row, curve);
    };
    const int dimensions = knob->getDimension();
    // One dimension needs no row below the parameter's: the parameter's row carries the curve
    // itself.
    if (dimensions == 1) {
        const CurveGuiPtr curve = makeCurve(0, label);
        const CurvePtr own = knob->getCurve(ViewSpec(0), 0, false);
        const bool shown = (own && own->isAnimated()) || hasExpression(knob, 0);
        if (shown) {
            *anyVisible = true;
        } else {
            knobRow->setHidden(true);
        }
        // The curve starts undrawn even if its row shows; checkVisibleState() can draw it later,
        // when the row is selected.
        curve->setVisible(false);
        elements->push_back(makeElement(0, knobRow, curve));
        followNames(elements->back(), knob, view, knobRow, {{nullptr, curve}});
        return;
    }
    std::vector<std::pair<QTreeWidgetItem*, std::weak_ptr<CurveGui>>> dimensionRows;
    bool anyDimension = false;
    for (int i = 0; i < dimensions; ++i) {
        auto* dimRow = new QTreeWidgetItem(knobRow);
        dimRow->setExpanded(true);
        const QString dimName = QString::fromStdString(knob->getDimensionName(i));
        dimRow->setText(0, dimName);
        const CurveGuiPtr curve = makeCurve(i, label + QLatin1Char('.') + dimName);
        elements->push_back(makeElement(i, dimRow, curve));
        dimensionRows.emplace_back(dimRow, curve);
        const CurvePtr own = curve->getInternalCurve();
        if ((own && own->isAnimated()) || hasExpression(knob, i)) {
            *anyVisible = true;
            // `anyDimension` speaks for this parameter alone, while `anyVisible` gathers over
            // successive calls and is not reset here, so the caller has to start it at false.
            anyDimension = true;
        } else {
            dimRow->setHidden(true);
        }
        curve->setVisible(false);
    }
    if (!anyDimension) knobRow->setHidden(true);
    // The parameter's row gets an element without a curve, so that it can be found by its row. It
    // goes in last because followNames() takes the back of the list as the owner of its
    // connections.
    elements->push_back(makeElement(0, knobRow, nullptr));
    followNames(elements->back(), knob, view, knobRow, dimensionRows);
}

// ---- Node contexts -----------------------------------------------------------------------------------------------

NodeCurveEditorContext::NodeCurveEditorContext(QTreeWidget* tree, CurveEditor* panel, const NodeGuiPtr& node)
    : _node(node), _panel(panel) {
    const NodePtr internal = node->getNode();
    _nameItem = new QTreeWidgetItem(tree);
    _nameItem->setExpanded(true);
    _nameItem->setText(0, internal ? QString::fromStdString(internal->getLabel()) : QString());
    if (internal) connect(internal.get(), &Node::labelChanged, this, &NodeCurveEditorContext::onNameChanged);
    bool anyVisible = false;
    if (DockablePanel* settings = node->getSettingsPanel()) {
        for (const auto& entry : settings->getKnobsMapping()) {
            if (!entry.second) continue;
            createKnobElements(_nameItem, entry.second, KnobIPtr(), panel, tree, RotoContextPtr(), &_elements,
                               &anyVisible);
        }
    }
    // The node's row gets an element too, with neither parameter nor curve. When no row shows, the
    // node's is hidden rather than deleted, so that a first key can reveal it later.
    if (!_elements.empty()) {
        _elements.push_back(new NodeCurveEditorElement(tree, panel, KnobGuiPtr(), -1, _nameItem, nullptr));
        if (!anyVisible) _nameItem->setHidden(true);
    } else {
        _nameItem->setHidden(true);
    }
}

NodeCurveEditorContext::~NodeCurveEditorContext() {
    // Deleting the node's row deletes the rows below it, which leaves the `_row` pointers of the
    // elements dangling: their destructors must not use them. The elements have no QObject parent,
    // so the list has to delete them.
    delete _nameItem;
    for (NodeCurveEditorElement* element : _elements) delete element;
    _elements.clear();
}

void NodeCurveEditorContext::setVisible(bool visible) {
    for (NodeCurveEditorElement* element : _elements) {
        if (visible) {
            // Showing a node brings back just the rows with keys or an expression, and passes
            // false so that the selection and the drawn curves are not disturbed.
            element->checkVisibleState(false);
        } else {
            element->setVisible(false);
        }
    }
}

bool NodeCurveEditorContext::isVisible() const {
    return !_nameItem->treeWidget() || !_nameItem->isHidden();
}

NodeCurveEditorElement* NodeCurveEditorContext::findElement(QTreeWidgetItem* row) const {
    for (NodeCurveEditorElement* element : _elements)
        if (element->getTreeItem() == row) return element;
    return nullptr;
}

// Expects a curve: null would match the first element that has none, such as the row of a
// parameter with several dimensions.
NodeCurveEditorElement* NodeCurveEditorContext::findElement(CurveGui* curve) const {
    for (NodeCurveEditorElement* element : _elements)
        if (element->getCurve().get() == curve) return element;
    return nullptr;
}

// Dimension 0 finds the row that carries the first curve; the row of a parameter with several
// dimensions answers to -1.
NodeCurveEditorElement* NodeCurveEditorContext::findElement(const KnobGuiPtr& knob, int dimension) const {
    for (NodeCurveEditorElement* element : _elements)
        if (element->getKnobGui() == knob && element->getDimension() == dimension) return element;
    return nullptr;
}

void NodeCurveEditorContext::onNameChanged(QString label) {
    _nameItem->setText(0, label);
    // The row's text has changed, so the panel's filter is applied again.
    if (_panel) _panel->reapplyFilter();
}

}  // namespace Ombrix
