#pragma once

#include <QObject>
#include <QString>
#include <list>
#include <memory>
#include <vector>

#include "engine/EngineFwd.h"
#include "gui/GuiFwd.h"
#include "gui/curves/CurveTypes.h"

class QTreeWidget;
class QTreeWidgetItem;

namespace Ombrix {

class BezierCPCurveGui;
class CurveEditor;
class NodeCurveEditorElement;
class RotoCurveEditorContext;

/// The rows of one roto item: its own animatable parameters, and for a shape its keyframe curve.
class RotoItemEditorContext : public QObject {
    Q_OBJECT

public:
    RotoItemEditorContext(QTreeWidget* tree, CurveEditor* panel, const RotoDrawableItemPtr& item,
                          RotoCurveEditorContext* context);
    ~RotoItemEditorContext() override;

    QTreeWidgetItem* getItem() const { return _row; }
    const std::list<NodeCurveEditorElement*>& getElements() const { return _elements; }
    const RotoDrawableItemPtr& getRotoItem() const { return _item; }
    QString getName() const;
    CurveEditor* getWidget() const { return _panel; }
    void preventItemDeletion() { _deleteRow = false; }

    /// Selects rows and appends their animated curves, each once.
    void recursiveSelect(QTreeWidgetItem* row, bool selectRow, std::vector<CurveGuiPtr>* curves);
    NodeCurveEditorElement* findElement(const KnobGuiPtr& knob, int dimension) const;
    bool ownsRow(QTreeWidgetItem* row) const;
    virtual void getAnimCurveAndItem(QTreeWidgetItem** /*row*/, CurveGuiPtr* /*curve*/) const {}

public Q_SLOTS:
    void onNameChanged(QString label);
    void onKeyframeAdded();
    void onKeyframeRemoved();
    void onShapeCloned();

protected:
    CurveEditor* _panel;
    RotoCurveEditorContext* _context;
    RotoDrawableItemPtr _item;
    QTreeWidgetItem* _row;
    std::list<NodeCurveEditorElement*> _elements;
    bool _deleteRow = true;
    bool _selectionRefreshPending = false;
};

/// A shape: its parameters and an "Animation" row for its keyframe times.
class BezierEditorContext : public RotoItemEditorContext {
    Q_OBJECT

public:
    BezierEditorContext(QTreeWidget* tree, CurveEditor* panel, const BezierPtr& bezier,
                        RotoCurveEditorContext* context);
    ~BezierEditorContext() override;
    void getAnimCurveAndItem(QTreeWidgetItem** row, CurveGuiPtr* curve) const override;

private:
    QTreeWidgetItem* _animRow;
    std::shared_ptr<BezierCPCurveGui> _animCurve;
};

/// The rows of a node that has a roto context: one item context per shape or stroke.
class RotoCurveEditorContext : public QObject {
    Q_OBJECT

public:
    RotoCurveEditorContext(CurveEditor* panel, QTreeWidget* tree, const NodeGuiPtr& node);
    ~RotoCurveEditorContext() override;

    const NodeGuiPtr& getNode() const { return _node; }
    QTreeWidgetItem* getItem() const { return _row; }
    const std::list<RotoItemEditorContext*>& getElements() const { return _items; }
    RotoContextPtr getRotoContext() const;
    void setVisible(bool visible);
    /// Whether the row is this node's or one below it.
    bool ownsRow(QTreeWidgetItem* row) const;
    void recursiveSelectRoto(QTreeWidgetItem* row, std::vector<CurveGuiPtr>* curves);
    std::list<NodeCurveEditorElement*> findElement(const KnobGuiPtr& knob, int dimension) const;

public Q_SLOTS:
    void onNameChanged(QString label);
    void onItemNameChanged(const RotoItemPtr& item);
    void itemInserted(int index, int reason);
    void onItemRemoved(const RotoItemPtr& item, int reason);

private:
    void addItem(const RotoItemPtr& item);

    CurveEditor* _panel;
    QTreeWidget* _tree;
    NodeGuiPtr _node;
    QTreeWidgetItem* _row;
    std::list<RotoItemEditorContext*> _items;
};

}  // namespace Ombrix
