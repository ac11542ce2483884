#pragma once

#include <memory>
#include <vector>

#include "gui/curves/CurveTypes.h"
#include "gui/knobs/KnobGui.h"

class QTreeWidget;
class QTreeWidgetItem;

namespace Ombrix {

class Button;
class CurveWidget;
class KnobCurveGui;

/// The widget of a parametric parameter: the curves listed by dimension name with a "Reset" button, beside the
/// curve editor's view of them, in which the user edits the control points (each edit an undo step of that view).
/// Selecting curves in the list decides which are drawn; "Reset" puts the selected ones back to their default shape
/// as one undo step. While the parameter is disabled, linked or driven by an expression, nothing can be edited. A
/// plug-in's interact draws in the curve view, which also answers the interact's questions about its viewport.
class KnobGuiParametric : public KnobGui, public CurveSelection {
    Q_OBJECT

public:
    KnobGuiParametric(const KnobIPtr& knob, KnobGuiContainerI* container);
    ~KnobGuiParametric() override;
    static KnobGui* BuildKnobGui(const KnobIPtr& knob, KnobGuiContainerI* container);

    KnobIPtr getKnob() const override;
    bool shouldCreateLabel() const override { return false; }
    void updateGUI(int dimension) override;

    void swapOpenGLBuffers() override;
    void redraw() override;
    void getViewportSize(double& width, double& height) const override;
    void getPixelScale(double& xScale, double& yScale) const override;
    double getScreenPixelRatio() const override;
    void getBackgroundColour(double& r, double& g, double& b) const override;
    void saveOpenGLContext() override;
    void restoreOpenGLContext() override;

    /// The curves of the selected rows, in the order of the selection.
    void getSelectedCurves(std::vector<CurveGuiPtr>* curves) override;

    QTreeWidget* tree() const { return _tree; }
    Button* resetButton() const { return _resetButton; }
    CurveWidget* curveWidget() const { return _curveWidget; }
    /// The curve item of a dimension; null out of range.
    std::shared_ptr<KnobCurveGui> curveOf(int dimension) const;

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
    void setReadOnly(bool readOnly, int dimension) override;
    void setDirty(bool) override {}
    void refreshDimensionName(int dimension) override;
    void createWidget(QHBoxLayout* layout) override;
    void reflectExpressionState(int dimension, bool hasExpression) override;

private:
    struct CurveDescriptor {
        std::shared_ptr<KnobCurveGui> curve;
        QTreeWidgetItem* treeItem = nullptr;
    };

    QWidget* _treeColumn = nullptr;
    CurveWidget* _curveWidget = nullptr;
    QTreeWidget* _tree = nullptr;
    Button* _resetButton = nullptr;
    std::vector<CurveDescriptor> _curves;
    std::weak_ptr<KnobParametric> _knob;
};

}  // namespace Ombrix
