#pragma once

#include <QObject>
#include <QString>
#include <list>
#include <memory>

#include "engine/EngineFwd.h"
#include "gui/GuiFwd.h"
#include "gui/curves/CurveTypes.h"

class QTreeWidget;
class QTreeWidgetItem;

namespace Ombrix {

class CurveEditor;

/// One row of the tree that may carry a curve: it owns the curve item, keeps it in the panel's view, and shows or
/// hides its row as keys and expressions come and go. Main thread.
class NodeCurveEditorElement : public QObject {
    Q_OBJECT

public:
    NodeCurveEditorElement(QTreeWidget* tree, CurveEditor* panel, const KnobGuiPtr& knob, int dimension,
                           QTreeWidgetItem* row, const CurveGuiPtr& curve);
    NodeCurveEditorElement(QTreeWidget* tree, CurveEditor* panel, const KnobIPtr& knob, int dimension,
                           QTreeWidgetItem* row, const CurveGuiPtr& curve);
    ~NodeCurveEditorElement() override;

    QTreeWidgetItem* getTreeItem() const { return _row; }
    const CurveGuiPtr& getCurve() const { return _curve; }
    KnobGuiPtr getKnobGui() const { return _knobGui.lock(); }
    int getDimension() const { return _dimension; }
    bool isShown() const { return _shown; }
    /// The widget's parameter while the widget lives, else the parameter itself; may be null.
    KnobIPtr getInternalKnob() const;

    void checkVisibleState(bool autoSelect);
    void setVisible(bool visible);

public Q_SLOTS:
    void checkVisibleState();
    void onExpressionChanged();

private:
    bool shouldShow() const;

    QTreeWidgetItem* _row;
    CurveGuiPtr _curve;
    bool _shown = false;
    CurveEditor* _panel;
    QTreeWidget* _tree;
    KnobGuiWPtr _knobGui;
    KnobIWPtr _knob;
    int _dimension;
};

/// The rows of one ordinary node.
class NodeCurveEditorContext : public QObject {
    Q_OBJECT

public:
    NodeCurveEditorContext(QTreeWidget* tree, CurveEditor* panel, const NodeGuiPtr& node);
    ~NodeCurveEditorContext() override;

    const NodeGuiPtr& getNode() const { return _node; }
    QTreeWidgetItem* getItem() const { return _nameItem; }
    const std::list<NodeCurveEditorElement*>& getElements() const { return _elements; }

    void setVisible(bool visible);
    bool isVisible() const;
    NodeCurveEditorElement* findElement(QTreeWidgetItem* row) const;
    NodeCurveEditorElement* findElement(CurveGui* curve) const;
    NodeCurveEditorElement* findElement(const KnobGuiPtr& knob, int dimension) const;

public Q_SLOTS:
    void onNameChanged(QString label);

private:
    NodeGuiPtr _node;
    CurveEditor* _panel;
    std::list<NodeCurveEditorElement*> _elements;
    QTreeWidgetItem* _nameItem;
};

/// Builds the rows, curve items and elements of one parameter under `parent`. `anyVisible` is set when a row shows.
void createKnobElements(QTreeWidgetItem* parent, const KnobGuiPtr& knobGui, KnobIPtr knob, CurveEditor* panel,
                        QTreeWidget* tree, const RotoContextPtr& roto, std::list<NodeCurveEditorElement*>* elements,
                        bool* anyVisible);

/// Hides the row and the rows above it that are left without a shown child, up to the top level.
void hideEmptyAncestors(QTreeWidget* tree, QTreeWidgetItem* row);
/// Shows the row, and shows and expands its parent and that parent's parent (the node and parameter rows above a
/// dimension's row).
void revealRow(QTreeWidgetItem* row);

}  // namespace Ombrix
