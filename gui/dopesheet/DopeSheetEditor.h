#pragma once

#include <QWidget>
#include <memory>

#include "gui/GuiFwd.h"
#include "gui/panes/PanelWidget.h"

class QUndoStack;

namespace Ombrix {

class DopeSheet;
class DopeSheetEditorPrivate;
class DopeSheetView;
class HierarchyView;

/// The dope sheet pane: the tree of rows on the left, the time view on the right, the model behind them with its
/// own undo stack, and the pane's keys. The main window makes one. Main thread.
class DopeSheetEditor : public QWidget, public PanelWidget {
    Q_OBJECT

public:
    DopeSheetEditor(Gui* gui, const TimeLinePtr& timeline, QWidget* parent);
    ~DopeSheetEditor() override;

    /// The node's rows, when it has something on a time axis; the node is removed first when it has rows already.
    void addNode(const NodeGuiPtr& nodeGui);
    void removeNode(NodeGui* nodeGui);
    /// Shows [xMin, xMax] across the time view.
    void centerOn(double xMin, double xMax);
    void refreshSelectionBboxAndRedrawView();
    int getTimelineCurrentTime() const;
    DopeSheetView* getDopesheetView() const;
    HierarchyView* getHierarchyView() const;
    DopeSheet* getModel() const;
    void setTreeWidgetWidth(int width);
    int getTreeWidgetWidth() const;
    QUndoStack* getUndoStack() const override;
    /// A press in the time view takes the click focus.
    void onInputEventCalled();
    /// Runs the panel's operation bound to the key, if any, and then takes the click focus; false when the key is
    /// none of the panel's.
    bool runShortcut(QKeyEvent* e);

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void enterEvent(QEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    std::unique_ptr<DopeSheetEditorPrivate> _imp;
};

}  // namespace Ombrix
