#pragma once

#include <QWidget>
#include <list>
#include <vector>

#include "engine/animation/Curve.h"
#include "gui/knobs/KnobGui.h"

class QTreeWidget;
class QTreeWidgetItem;

namespace Ombrix {

class Button;

/// The curves of a parametric parameter over its range; the user drags control points, each drag one undo step.
class ParametricCurveView : public QWidget {
    Q_OBJECT

public:
    ParametricCurveView(const KnobGuiPtr& knobGui, const KnobParametricPtr& knob, QWidget* parent);

    /// The dimensions drawn.
    void setShownDimensions(const std::vector<int>& dimensions);
    const std::vector<int>& shownDimensions() const { return _shown; }
    void setReadOnly(bool readOnly);
    bool isReadOnly() const { return _readOnly; }
    /// Between a curve's (position, value) and the widget's pixels.
    QPointF toWidget(double x, double y) const;
    QPointF toCurve(const QPointF& pixel) const;

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    QSize sizeHint() const override { return QSize(300, 200); }

private:
    KnobGuiWPtr _knobGui;
    std::weak_ptr<KnobParametric> _knob;
    std::vector<int> _shown;
    bool _readOnly = false;
    int _dragDimension = -1;
    int _dragPoint = -1;
    std::list<Curve> _before;
};

/// The widget of a parametric parameter: the curves by dimension name with a "Reset" button, beside the curve view.
/// Selecting curves in the list decides which are drawn; "Reset" puts the selected ones back to their default shape
/// as one undo step. While the parameter is disabled, linked or driven by an expression, nothing can be edited.
class KnobGuiParametric : public KnobGui {
    Q_OBJECT

public:
    KnobGuiParametric(const KnobIPtr& knob, KnobGuiContainerI* container);
    ~KnobGuiParametric() override;
    static KnobGui* BuildKnobGui(const KnobIPtr& knob, KnobGuiContainerI* container);

    KnobIPtr getKnob() const override;
    bool shouldCreateLabel() const override { return false; }
    void updateGUI(int dimension) override;

    QTreeWidget* tree() const { return _tree; }
    Button* resetButton() const { return _resetButton; }
    ParametricCurveView* curveView() const { return _curveView; }

public Q_SLOTS:
    void onCurveChanged(int dimension);
    void onItemsSelectionChanged();
    void resetSelectedCurves();
    void onColorChanged(int dimension);

protected:
    void removeSpecificGui() override;
    void _hide() override;
    void _show() override;
    void setEnabled() override;
    void setReadOnly(bool, int) override {}
    void setDirty(bool) override {}
    void refreshDimensionName(int dimension) override;
    void createWidget(QHBoxLayout* layout) override;
    void reflectExpressionState(int dimension, bool hasExpression) override;

private:
    QWidget* _treeColumn = nullptr;
    ParametricCurveView* _curveView = nullptr;
    QTreeWidget* _tree = nullptr;
    Button* _resetButton = nullptr;
    std::vector<QTreeWidgetItem*> _items;
    std::weak_ptr<KnobParametric> _knob;
};

}  // namespace Ombrix
