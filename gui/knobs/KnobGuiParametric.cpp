/*
 * Shows the curves of a parametric parameter: a tree with one row per dimension beside a view that
 * draws them. createWidget builds both and fills _curves, whose index is the dimension, a rule
 * that the other methods depend on. Afterwards a curve shows when its row is selected and it has
 * control points, and changes of the selection, of a curve or of the whole parameter each apply
 * that rule again. The parameter is held weakly, so methods lock it first and do nothing with it
 * once it is gone. The view also serves as the viewport of a plug-in's own drawing.
 */
#include "gui/knobs/KnobGuiParametric.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QTreeWidget>
#include <QUndoCommand>
#include <QVBoxLayout>
#include <algorithm>

#include "engine/animation/Curve.h"
#include "engine/knobs/types/KnobParametric.h"
#include "gui/curves/CurveGui.h"
#include "gui/curves/CurveWidget.h"
#include "gui/knobs/KnobParamCommands.h"
#include "gui/widgets/Button.h"

namespace Ombrix {

namespace {

QColor curveColorOf(const KnobParametric& knob, int dimension) {
    // White is the fallback if getCurveColor leaves the values alone. The clamp keeps each
    // component in the range 0 to 1 that fromRgbF takes for ordinary colours: 1.4 becomes 1 and
    // -0.2 becomes 0.
    double r = 1, g = 1, b = 1;
    knob.getCurveColor(dimension, &r, &g, &b);
    return QColor::fromRgbF(std::clamp(r, 0., 1.), std::clamp(g, 0., 1.), std::clamp(b, 0., 1.), 1.);
}

bool hasControlPoints(const KnobParametric& knob, int dimension) {
    // Starts at 0, so a call that does not set it reads as a curve without points.
    int count = 0;
    knob.getNControlPoints(dimension, &count);
    return count > 0;
}

}  // namespace

KnobGuiParametric::KnobGuiParametric(const KnobIPtr& knob, KnobGuiContainerI* container)
    : KnobGui(knob, container), _knob(std::dynamic_pointer_cast<KnobParametric>(knob)) {
    // A parameter of another type fails the cast and leaves _knob empty; createWidget then builds
    // nothing.
    if (const auto parametric = _knob.lock()) {
        connect(parametric.get(), &KnobParametric::curveColorChanged, this, &KnobGuiParametric::onColorChanged);
    }
}

KnobGuiParametric::~KnobGuiParametric() = default;

// The caller has to put the result under a shared_ptr before createWidget runs, because that
// method calls shared_from_this.
KnobGui* KnobGuiParametric::BuildKnobGui(const KnobIPtr& knob, KnobGuiContainerI* container) {
    return new KnobGuiParametric(knob, container);
}

KnobIPtr KnobGuiParametric::getKnob() const { return _knob.lock(); }

std::shared_ptr<KnobCurveGui> KnobGuiParametric::curveOf(int dimension) const {
    // _curves is empty before createWidget and after removeSpecificGui, so any index gives null
    // then.
    if (dimension < 0 || dimension >= int(_curves.size())) return nullptr;
    return _curves[dimension].curve;
}

void KnobGuiParametric::createWidget(QHBoxLayout* layout) {
    const auto knob = _knob.lock();
    if (!knob) return;
    // UniqueConnection keeps a second call of createWidget from connecting the slot twice, which
    // would handle each change twice.
    connect(knob.get(), &KnobParametric::curveChanged, this, &KnobGuiParametric::onCurveChanged,
            Qt::UniqueConnection);
    const std::shared_ptr<OfxParamOverlayInteract> interact = knob->getCustomInteract();
    QWidget* parent = layout->parentWidget();

    _treeColumn = new QWidget(parent);
    auto* column = new QVBoxLayout(_treeColumn);
    column->setContentsMargins(0, 0, 0, 0);
    _tree = new QTreeWidget(parent);
    _tree->setSelectionMode(QAbstractItemView::ContiguousSelection);
    _tree->setColumnCount(1);
    _tree->header()->close();
    if (hasToolTip()) _tree->setToolTip(toolTip());
    // Adding the tree to this layout makes it a child of _treeColumn, whatever parent it was
    // created with.
    column->addWidget(_tree);
    _resetButton = new Button(QStringLiteral("Reset"), _treeColumn);
    _resetButton->setToolTip(QCoreApplication::translate(
        "KnobGuiParametric", "Reset the selected curves in the tree to their default shape."));
    connect(_resetButton, &QAbstractButton::clicked, this, &KnobGuiParametric::resetSelectedCurves);
    column->addWidget(_resetButton);
    layout->addWidget(_treeColumn);

    _curveWidget = new CurveWidget(getGui(), this, TimeLinePtr(), parent);
    _curveWidget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    _curveWidget->setMinimumHeight(180);
    if (interact) _curveWidget->setCustomInteract(interact);
    if (hasToolTip()) _curveWidget->setToolTip(toolTip());
    layout->addWidget(_curveWidget);

    const KnobGuiPtr self = shared_from_this();
    std::vector<CurveGuiPtr> visible;
    for (int d = 0; d < knob->getDimension(); ++d) {
        const QString name = QString::fromStdString(knob->getDimensionName(d));
        auto curve = std::make_shared<KnobCurveGui>(_curveWidget, knob->getParametricCurve(d), self, d, name,
                                                    QColor(255, 255, 255), 1);
        _curveWidget->addCurveAndSetColor(curve);
        // Set after the view has taken the curve in, so that the parameter's own colour is the one
        // that stays.
        curve->setColor(curveColorOf(*knob, d));
        auto* item = new QTreeWidgetItem(_tree, QStringList(name));
        item->setSelected(true);
        // Pushed in order of dimension, so that _curves[d] is dimension d for every lookup by
        // index.
        _curves.push_back({curve, item});
        if (curve->isVisible()) visible.push_back(curve);
    }
    _curveWidget->centerOn(visible, true);
    // Connected last: the rows selected while filling would otherwise each run
    // onItemsSelectionChanged over a half-built _curves.
    connect(_tree, &QTreeWidget::itemSelectionChanged, this, &KnobGuiParametric::onItemsSelectionChanged);
}

// Appends to the given vector without clearing it, in the order the tree returns its selected
// rows. Curves without control points are included, although the view does not show them.
void KnobGuiParametric::getSelectedCurves(std::vector<CurveGuiPtr>* curves) {
    if (!_tree) return;
    for (QTreeWidgetItem* item : _tree->selectedItems()) {
        for (const CurveDescriptor& descriptor : _curves) {
            if (descriptor.treeItem == item) curves->push_back(descriptor.curve);
        }
    }
}

void KnobGuiParametric::onItemsSelectionChanged() {
    const auto knob = _knob.lock();
    if (!knob || !_curveWidget) return;
    std::vector<CurveGuiPtr> shown;
    // Selection alone does not show a curve: with three rows selected and one curve without
    // points, two are shown and the view is centred on those two.
    for (std::size_t d = 0; d < _curves.size(); ++d) {
        if (_curves[d].treeItem->isSelected() && hasControlPoints(*knob, int(d))) shown.push_back(_curves[d].curve);
    }
    _curveWidget->showCurvesAndHideOthers(shown);
    _curveWidget->centerOn(shown, true);
}

void KnobGuiParametric::onCurveChanged(int dimension) {
    const auto knob = _knob.lock();
    if (!knob || !_curveWidget || dimension < 0 || dimension >= int(_curves.size())) return;
    const CurveDescriptor& descriptor = _curves[dimension];
    // Hides a curve that has lost its last point and shows it again once it has one, provided that
    // its row is selected. The view is not centred again, so its framing holds while points are
    // edited.
    descriptor.curve->setVisible(hasControlPoints(*knob, dimension) && descriptor.treeItem->isSelected());
    _curveWidget->update();
}

void KnobGuiParametric::onColorChanged(int dimension) {
    const auto knob = _knob.lock();
    if (!knob || !_curveWidget || dimension < 0 || dimension >= int(_curves.size())) return;
    _curves[dimension].curve->setColor(curveColorOf(*knob, dimension));
    _curveWidget->update();
}

void KnobGuiParametric::refreshDimensionName(int dimension) {
    const auto knob = _knob.lock();
    if (!knob || dimension < 0 || dimension >= int(_curves.size())) return;
    const QString name = QString::fromStdString(knob->getDimensionName(dimension));
    _curves[dimension].curve->setName(name);
    _curves[dimension].treeItem->setText(0, name);
    if (_curveWidget) _curveWidget->update();
}

void KnobGuiParametric::resetSelectedCurves() {
    const auto knob = _knob.lock();
    // A disabled button sends no clicks, but a direct call of this method would get past it, hence
    // the test of its state.
    if (!knob || !_resetButton || !_resetButton->isEnabled() || !_tree) return;
    std::vector<int> selected;
    for (std::size_t d = 0; d < _curves.size(); ++d) {
        if (_curves[d].treeItem->isSelected()) selected.push_back(int(d));
    }
    // Must return before the command is made: there an empty list stands for the whole parameter.
    // With four curves, rows 1 and 2 pass {1, 2} and all four pass an empty list, so an empty
    // selection would otherwise look like a full one.
    if (selected.empty()) return;
    // One undo step, whatever the number of curves reset; it evaluates the node once.
    pushUndoCommand(new RestoreDefaultsCommand(false, {knob}, selected.size() == _curves.size() ? std::vector<int>()
                                                                                                 : selected));
    // The number of points may differ after the reset, so the visibility of each curve is worked
    // out again.
    for (int d : selected) onCurveChanged(d);
}

void KnobGuiParametric::updateGUI(int) {
    // Curves given back whole (an undone reset, a paste) come without a change of each curve: a curve that has points
    // again shows, as its item is selected.
    const auto knob = _knob.lock();
    // The test of knob stands in the loop condition, so that the view is still repainted when the
    // parameter is gone.
    for (std::size_t d = 0; knob && d < _curves.size(); ++d) {
        _curves[d].curve->setVisible(hasControlPoints(*knob, int(d)) && _curves[d].treeItem->isSelected());
    }
    if (_curveWidget) _curveWidget->update();
}

void KnobGuiParametric::removeSpecificGui() {
    // The curve items refer to the view: they go first.
    _curves.clear();
    // Deletion is left to the event loop, while the members are cleared at once: a later call
    // finds null and returns. The reset button is a child of _treeColumn and goes with it. So is
    // the tree, whose own pending deletion lapses if the column takes it first.
    if (_curveWidget) _curveWidget->deleteLater();
    if (_treeColumn) _treeColumn->deleteLater();
    if (_tree) _tree->deleteLater();
    _curveWidget = nullptr;
    _treeColumn = nullptr;
    _tree = nullptr;
    _resetButton = nullptr;
}

void KnobGuiParametric::_hide() {
    if (_curveWidget) _curveWidget->hide();
    if (_tree) _tree->hide();
    if (_resetButton) _resetButton->hide();
}

void KnobGuiParametric::_show() {
    if (_curveWidget) _curveWidget->show();
    if (_tree) _tree->show();
    if (_resetButton) _resetButton->show();
}

void KnobGuiParametric::setEnabled() {
    const auto knob = _knob.lock();
    if (!knob || !_tree) return;
    // Disabled, linked or driven by an expression: the curves can be looked at, not edited or reset.
    const bool enabled = knob->isEnabled(0) && !knob->isSlave(0) && knob->getExpression(0).empty();
    setEditorEnabled(_tree, enabled);
    setEditorEnabled(_resetButton, enabled);
    setEditorEnabled(_curveWidget, enabled);
}

// Both arguments can be ignored, because setEnabled reads the expression from the parameter again.
void KnobGuiParametric::reflectExpressionState(int, bool) { setEnabled(); }

// While a render freezes the parameter its curves cannot be edited or reset; afterwards they get back the state the
// parameter itself gives them.
void KnobGuiParametric::setReadOnly(bool readOnly, int /*dimension*/) {
    if (!readOnly) {
        // Does not simply enable the editors: a parameter that is disabled, linked or driven by an
        // expression has to stay locked after the render.
        setEnabled();
        return;
    }
    setEditorEnabled(_tree, false);
    setEditorEnabled(_resetButton, false);
    setEditorEnabled(_curveWidget, false);
}

// The viewport of the plug-in's interact is the curve view.

void KnobGuiParametric::swapOpenGLBuffers() {
    if (_curveWidget) _curveWidget->swapOpenGLBuffers();
}

void KnobGuiParametric::redraw() {
    if (_curveWidget) _curveWidget->redraw();
}

void KnobGuiParametric::getViewportSize(double& width, double& height) const {
    if (_curveWidget) {
        _curveWidget->getViewportSize(width, height);
    } else {
        // Without a view the size is 0 by 0, so the caller gets defined values.
        width = height = 0;
    }
}

void KnobGuiParametric::getPixelScale(double& xScale, double& yScale) const {
    if (_curveWidget) {
        _curveWidget->getPixelScale(xScale, yScale);
    } else {
        // The neutral scale is 1 and not 0, so that a caller may divide by it.
        xScale = yScale = 1;
    }
}

double KnobGuiParametric::getScreenPixelRatio() const {
    return _curveWidget ? _curveWidget->getScreenPixelRatio() : 1.;
}

void KnobGuiParametric::getBackgroundColour(double& r, double& g, double& b) const {
    if (_curveWidget) {
        _curveWidget->getBackgroundColour(r, g, b);
    } else {
        r = g = b = 0;
    }
}

void KnobGuiParametric::saveOpenGLContext() {
    if (_curveWidget) _curveWidget->saveOpenGLContext();
}

void KnobGuiParametric::restoreOpenGLContext() {
    if (_curveWidget) _curveWidget->restoreOpenGLContext();
}

}  // namespace Ombrix
