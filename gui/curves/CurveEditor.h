#pragma once

#include <QTreeWidget>
#include <QWidget>
#include <list>
#include <memory>
#include <utility>
#include <vector>

#include "engine/EngineFwd.h"
#include "gui/GuiFwd.h"
#include "gui/curves/CurveTypes.h"
#include "gui/panes/PanelWidget.h"

class QAction;
class QHBoxLayout;
class QSplitter;
class QUndoStack;
class QVBoxLayout;

namespace Ombrix {

class KnobCurveGui;
class NodeCurveEditorContext;
class NodeCurveEditorElement;
class RotoCurveEditorContext;
class RotoItemEditorContext;

/// The panel's tree: it tells the dope sheet its width when triple sync is on.
class CurveEditorTreeWidget : public QTreeWidget {
    Q_OBJECT

public:
    CurveEditorTreeWidget(Gui* gui, QWidget* parent);
    void setResizeSyncEnabled(bool enabled) { _resizeSync = enabled; }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    Gui* _gui;
    bool _resizeSync = true;
};

/// The curve editor pane: a tree of the animatable parameters of the nodes whose panels are open, a filter on node
/// labels, the curve view that shows the curves of the selected rows, and a bar with the selected curve's name,
/// expression and value. Its undo stack is the view's. Main thread.
class CurveEditor : public QWidget, public CurveSelection, public PanelWidget {
    Q_OBJECT

public:
    CurveEditor(Gui* gui, const TimeLinePtr& timeline, QWidget* parent);
    ~CurveEditor() override;

    /// Lists the node when it has a settings panel, belongs to a group and has an animatable parameter. A node
    /// already listed is left as it is.
    void addNode(const NodeGuiPtr& node);
    void removeNode(NodeGui* node);
    bool isNodeListed(const NodeGui* node) const;

    /// The curve items of one dimension of a parameter; empty for a parameter not held by an effect.
    std::list<CurveGuiPtr> findCurve(const KnobGuiPtr& knob, int dimension) const;
    /// The curves that a key step of one dimension of a parameter reaches: those of `findCurve`, and for a roto
    /// node's shape parameter, which stands for the selected items, the own curve of each selected item that the
    /// editor does not list (an item that was off when the node was listed), made for the step alone.
    std::list<CurveGuiPtr> findKeyedCurves(const KnobGuiPtr& knob, int dimension) const;
    void hideCurves(const KnobGuiPtr& knob);
    void hideCurve(const KnobGuiPtr& knob, int dimension);
    void showCurves(const KnobGuiPtr& knob);
    void showCurve(const KnobGuiPtr& knob, int dimension);
    /// Selects the rows of these engine curves, frames and shows them.
    void centerOn(const std::vector<CurvePtr>& curves);

    CurveWidget* getCurveWidget() const;
    QTreeWidget* getTreeWidget() const;
    LineEdit* getFilterLineEdit() const;
    LineEdit* getExpressionLineEdit() const;
    Label* getKnobLabel() const;
    Label* getResultLabel() const;
    void setTreeWidgetWidth(int width);

    std::shared_ptr<KnobCurveGui> getSelectedCurve() const;
    void setSelectedCurve(const CurveGuiPtr& curve);
    /// Validates the expression and sets it on the selected curve's dimension as one undo step; reports what fails
    /// in the bar.
    void setSelectedCurveExpression(const QString& expression);
    void refreshCurrentExpression();

    void getSelectedCurves(std::vector<CurveGuiPtr>* selection) override;
    void recursiveSelect(QTreeWidgetItem* row, std::vector<CurveGuiPtr>* curves, bool inspectRotos);
    void onInputEventCalled();
    /// Whether the filter leaves out the node that `element` belongs to. When it does, the element's rows are put
    /// out of sight again as the filter puts those of the node's other parameters: a key or an expression that the
    /// element's row shows for must not bring a node that the filter leaves out into the tree.
    bool keepOutOfFilter(NodeCurveEditorElement* element);
    /// Applies the filter again, when one is typed: a node renamed may be named by it now, or no longer be.
    void reapplyFilter();

    QUndoStack* getUndoStack() const override;

public Q_SLOTS:
    void onFilterTextChanged(const QString& filter);
    void onItemSelectionChanged();
    void onItemDoubleClicked(QTreeWidgetItem* item, int column);
    void onExprLineEditFinished();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void enterEvent(QEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    /// Whether the filter leaves out the node that `element` belongs to; `item` receives the roto item context that
    /// holds it, when a roto node's item does.
    bool filterLeavesOut(const NodeCurveEditorElement* element, RotoItemEditorContext** item = nullptr) const;
    /// The result of the selected curve's expression at the current frame, in the bar; without an expression, the
    /// curve's value there.
    void showResult();
    /// The empty state of the bar.
    void clearExpressionBar(const QString& message = QString());

    std::list<NodeCurveEditorContext*> _nodes;
    std::list<RotoCurveEditorContext*> _rotos;
    QVBoxLayout* _mainLayout;
    QSplitter* _splitter;
    CurveWidget* _curveWidget;
    CurveEditorTreeWidget* _tree;
    QWidget* _filterContainer;
    QHBoxLayout* _filterLayout;
    Label* _filterLabel;
    LineEdit* _filterEdit;
    QWidget* _leftPane;
    QVBoxLayout* _leftPaneLayout;
    QAction* _undoAction;
    QAction* _redoAction;
    QWidget* _expressionContainer;
    QHBoxLayout* _expressionLayout;
    Label* _knobLabel;
    LineEdit* _knobLineEdit;
    Label* _resultLabel;
    std::weak_ptr<KnobCurveGui> _selectedKnobCurve;
    /// The selected curve's parameter telling that it was disabled, enabled, linked or unlinked.
    std::vector<QMetaObject::Connection> _selectedKnobWatch;
};

/// The curve editor of the window, or null when it has none yet. While the window closes its project (or itself)
/// it is null too, unless `whileClosing`: a node going with the project must still leave it.
CurveEditor* curveEditorOf(const Gui* gui, bool whileClosing = false);

}  // namespace Ombrix
