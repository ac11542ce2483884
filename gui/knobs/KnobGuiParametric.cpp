#include "gui/knobs/KnobGuiParametric.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTreeWidget>
#include <QUndoCommand>
#include <QVBoxLayout>
#include <cmath>

#include "engine/knobs/types/KnobParametric.h"
#include "gui/knobs/KnobParamCommands.h"
#include "gui/widgets/Button.h"

namespace Ombrix {

namespace {

/// The positions that the view spans: the parameter's range, or [0, 1] for an unbounded one.
std::pair<double, double> shownRange(const KnobParametric* knob) {
    const auto range = knob ? knob->getParametricRange() : std::pair<double, double>(0, 1);
    if (!std::isfinite(range.first) || !std::isfinite(range.second) || range.second <= range.first) {
        return {0., 1.};
    }
    return range;
}

constexpr double kValueMin = -0.1;
constexpr double kValueMax = 1.1;

/// A drag of control points: the curves before and after.
class ParametricCurvesEditCommand : public QUndoCommand {
public:
    ParametricCurvesEditCommand(const KnobParametricPtr& knob, std::list<Curve> before, std::list<Curve> after)
        : _knob(knob), _before(std::move(before)), _after(std::move(after)) {
        setText(QCoreApplication::translate("KnobGuiParametric", "Move control point of %1")
                    .arg(QString::fromStdString(knob->getLabel())));
    }
    void redo() override { apply(_after); }
    void undo() override { apply(_before); }

private:
    void apply(const std::list<Curve>& curves) {
        const auto knob = _knob.lock();
        if (!knob) return;
        knob->loadParametricCurves(curves);
        for (int d = 0; d < knob->getDimension(); ++d) Q_EMIT knob->curveChanged(d);
        knob->evaluateValueChange(0, knob->getCurrentTime(), ViewSpec(0), eValueChangedReasonUserEdited);
    }

    std::weak_ptr<KnobParametric> _knob;
    std::list<Curve> _before;
    std::list<Curve> _after;
};

}  // namespace

ParametricCurveView::ParametricCurveView(const KnobGuiPtr& knobGui, const KnobParametricPtr& knob, QWidget* parent)
    : QWidget(parent), _knobGui(knobGui), _knob(knob) {
    setMinimumHeight(180);
}

void ParametricCurveView::setShownDimensions(const std::vector<int>& dimensions) {
    _shown = dimensions;
    update();
}

void ParametricCurveView::setReadOnly(bool readOnly) {
    _readOnly = readOnly;
    update();
}

QPointF ParametricCurveView::toWidget(double x, double y) const {
    const auto knob = _knob.lock();
    const auto [min, max] = shownRange(knob.get());
    const double span = max > min ? max - min : 1;
    const double px = 8 + (x - min) / span * (width() - 16);
    const double py = height() - 8 - (y - kValueMin) / (kValueMax - kValueMin) * (height() - 16);
    return QPointF(px, py);
}

QPointF ParametricCurveView::toCurve(const QPointF& pixel) const {
    const auto knob = _knob.lock();
    const auto [min, max] = shownRange(knob.get());
    const double span = max > min ? max - min : 1;
    const double x = min + (pixel.x() - 8) / std::max(1, width() - 16) * span;
    const double y = kValueMin + (height() - 8 - pixel.y()) / std::max(1, height() - 16) * (kValueMax - kValueMin);
    return QPointF(x, y);
}

void ParametricCurveView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(40, 40, 40));
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(70, 70, 70));
    for (double g : {0., 0.25, 0.5, 0.75, 1.}) {
        p.drawLine(toWidget(g, kValueMin), toWidget(g, kValueMax));
        p.drawLine(toWidget(0, g), toWidget(1, g));
    }
    const auto knob = _knob.lock();
    if (!knob) return;
    const auto [min, max] = shownRange(knob.get());
    for (int d : _shown) {
        double r = 1, g = 1, b = 1;
        knob->getCurveColor(d, &r, &g, &b);
        QColor color = QColor::fromRgbF(r, g, b);
        if (_readOnly) color = color.darker(160);
        QPainterPath path;
        const int steps = std::max(2, width());
        for (int i = 0; i <= steps; ++i) {
            const double x = min + (max - min) * i / steps;
            double y = 0;
            knob->getValue(d, x, &y);
            const QPointF point = toWidget(x, y);
            i == 0 ? path.moveTo(point) : path.lineTo(point);
        }
        p.setPen(QPen(color, 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
        int count = 0;
        knob->getNControlPoints(d, &count);
        p.setBrush(color);
        for (int i = 0; i < count; ++i) {
            double key = 0, value = 0;
            knob->getNthControlPoint(d, i, &key, &value);
            p.drawEllipse(toWidget(key, value), 3.5, 3.5);
        }
    }
}

void ParametricCurveView::mousePressEvent(QMouseEvent* e) {
    const auto knob = _knob.lock();
    if (!knob || _readOnly || e->button() != Qt::LeftButton) return;
    double best = 8 * 8;
    _dragDimension = _dragPoint = -1;
    for (int d : _shown) {
        int count = 0;
        knob->getNControlPoints(d, &count);
        for (int i = 0; i < count; ++i) {
            double key = 0, value = 0;
            knob->getNthControlPoint(d, i, &key, &value);
            const QPointF delta = toWidget(key, value) - e->localPos();
            const double distance = QPointF::dotProduct(delta, delta);
            if (distance <= best) {
                best = distance;
                _dragDimension = d;
                _dragPoint = i;
            }
        }
    }
    _before.clear();
    if (_dragPoint >= 0) knob->saveParametricCurves(&_before);
}

void ParametricCurveView::mouseMoveEvent(QMouseEvent* e) {
    const auto knob = _knob.lock();
    if (!knob || _dragPoint < 0) return;
    const QPointF point = toCurve(e->localPos());
    double key = 0, value = 0;
    knob->getNthControlPoint(_dragDimension, _dragPoint, &key, &value);
    knob->setNthControlPoint(eValueChangedReasonOmbrixGuiEdited, _dragDimension, _dragPoint, key, point.y());
    update();
}

void ParametricCurveView::mouseReleaseEvent(QMouseEvent*) {
    const auto knob = _knob.lock();
    const KnobGuiPtr gui = _knobGui.lock();
    if (!knob || !gui || _dragPoint < 0) return;
    std::list<Curve> after;
    knob->saveParametricCurves(&after);
    _dragPoint = -1;
    gui->pushUndoCommand(new ParametricCurvesEditCommand(knob, std::move(_before), std::move(after)));
}

KnobGuiParametric::KnobGuiParametric(const KnobIPtr& knob, KnobGuiContainerI* container)
    : KnobGui(knob, container), _knob(std::dynamic_pointer_cast<KnobParametric>(knob)) {
    if (const auto parametric = _knob.lock()) {
        connect(parametric.get(), &KnobParametric::curveColorChanged, this, &KnobGuiParametric::onColorChanged);
    }
}

KnobGuiParametric::~KnobGuiParametric() = default;

KnobGui* KnobGuiParametric::BuildKnobGui(const KnobIPtr& knob, KnobGuiContainerI* container) {
    return new KnobGuiParametric(knob, container);
}

KnobIPtr KnobGuiParametric::getKnob() const { return _knob.lock(); }

void KnobGuiParametric::createWidget(QHBoxLayout* layout) {
    const auto knob = _knob.lock();
    if (!knob) return;
    connect(knob.get(), &KnobParametric::curveChanged, this, &KnobGuiParametric::onCurveChanged,
            Qt::UniqueConnection);
    QWidget* parent = layout->parentWidget();
    _treeColumn = new QWidget(parent);
    auto* column = new QVBoxLayout(_treeColumn);
    column->setContentsMargins(0, 0, 0, 0);
    _tree = new QTreeWidget(parent);
    _tree->setSelectionMode(QAbstractItemView::ContiguousSelection);
    _tree->setColumnCount(1);
    _tree->header()->close();
    if (hasToolTip()) _tree->setToolTip(toolTip());
    column->addWidget(_tree);
    _resetButton = new Button(QStringLiteral("Reset"), _treeColumn);
    _resetButton->setToolTip(tr("Reset the selected curves in the tree to their default shape."));
    connect(_resetButton, &QAbstractButton::clicked, this, &KnobGuiParametric::resetSelectedCurves);
    column->addWidget(_resetButton);
    layout->addWidget(_treeColumn);
    _curveView = new ParametricCurveView(shared_from_this(), knob, parent);
    _curveView->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    if (hasToolTip()) _curveView->setToolTip(toolTip());
    layout->addWidget(_curveView);
    std::vector<int> shown;
    for (int d = 0; d < knob->getDimension(); ++d) {
        auto* item = new QTreeWidgetItem(_tree, QStringList(QString::fromStdString(knob->getDimensionName(d))));
        item->setSelected(true);
        _items.push_back(item);
        int count = 0;
        knob->getNControlPoints(d, &count);
        if (count > 0) shown.push_back(d);
    }
    _curveView->setShownDimensions(shown);
    connect(_tree, &QTreeWidget::itemSelectionChanged, this, &KnobGuiParametric::onItemsSelectionChanged);
}

void KnobGuiParametric::onItemsSelectionChanged() {
    const auto knob = _knob.lock();
    if (!knob || !_curveView) return;
    std::vector<int> shown;
    for (std::size_t d = 0; d < _items.size(); ++d) {
        int count = 0;
        knob->getNControlPoints(int(d), &count);
        if (_items[d]->isSelected() && count > 0) shown.push_back(int(d));
    }
    _curveView->setShownDimensions(shown);
}

void KnobGuiParametric::onCurveChanged(int dimension) {
    if (dimension < 0 || dimension >= int(_items.size())) return;
    onItemsSelectionChanged();
}

void KnobGuiParametric::onColorChanged(int dimension) {
    if (_curveView && dimension >= 0 && dimension < int(_items.size())) _curveView->update();
}

void KnobGuiParametric::refreshDimensionName(int dimension) {
    const auto knob = _knob.lock();
    if (!knob || dimension < 0 || dimension >= int(_items.size())) return;
    _items[dimension]->setText(0, QString::fromStdString(knob->getDimensionName(dimension)));
    if (_curveView) _curveView->update();
}

void KnobGuiParametric::resetSelectedCurves() {
    const auto knob = _knob.lock();
    if (!knob || !_resetButton || !_resetButton->isEnabled()) return;
    std::vector<int> selected;
    for (std::size_t d = 0; d < _items.size(); ++d) {
        if (_items[d]->isSelected()) selected.push_back(int(d));
    }
    if (selected.empty()) return;
    // One undo step, whatever the number of curves reset.
    if (selected.size() == _items.size()) {
        pushUndoCommand(new RestoreDefaultsCommand(false, {knob}, -1));
    } else {
        auto* step = new QUndoCommand(QCoreApplication::translate("RestoreDefaultsCommand", "Restore default value(s)"));
        for (int d : selected) new RestoreDefaultsCommand(false, {knob}, d, step);
        pushUndoCommand(step);
    }
    for (int d : selected) Q_EMIT knob->curveChanged(d);
    onItemsSelectionChanged();
}

void KnobGuiParametric::updateGUI(int) {
    if (_curveView) _curveView->update();
}

void KnobGuiParametric::removeSpecificGui() {
    if (_curveView) _curveView->deleteLater();
    if (_treeColumn) _treeColumn->deleteLater();
    if (_tree) _tree->deleteLater();
    _curveView = nullptr;
    _treeColumn = nullptr;
    _tree = nullptr;
}

void KnobGuiParametric::_hide() {
    if (_curveView) _curveView->hide();
    if (_tree) _tree->hide();
    if (_resetButton) _resetButton->hide();
}

void KnobGuiParametric::_show() {
    if (_curveView) _curveView->show();
    if (_tree) _tree->show();
    if (_resetButton) _resetButton->show();
}

void KnobGuiParametric::setEnabled() {
    const auto knob = _knob.lock();
    if (!knob || !_tree) return;
    const bool enabled = knob->isEnabled(0) && !knob->isSlave(0) && knob->getExpression(0).empty();
    _tree->setEnabled(enabled);
    _resetButton->setEnabled(enabled);
    _curveView->setReadOnly(!enabled);
}

void KnobGuiParametric::reflectExpressionState(int, bool) { setEnabled(); }

}  // namespace Ombrix
