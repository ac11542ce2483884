#pragma once

// The standard panes of the main window, made through one factory function each.

#include <QString>
#include <QWidget>

#include "gui/GuiFwd.h"
#include "gui/panes/PanelWidget.h"
#include "gui/python/ScriptEditor.h"

namespace Ombrix {

class ProgressPanel;
class DopeSheetEditor;

/// The pane that holds the docked parameter panels. Its undo stack is that of the panel under the mouse cursor:
/// none while the cursor is over no panel. Entering it takes no focus; the panels inside do that themselves.
class PropertiesBinWrapper : public QWidget, public PanelWidget {
    Q_OBJECT

public:
    PropertiesBinWrapper(Gui* gui, QWidget* parent);
    QUndoStack* getUndoStack() const override;

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
};

NodeGraph* createNodeGraphPane(Gui* gui, const NodeCollectionPtr& collection);
PanelWidget* createCurveEditorPane(Gui* gui);
DopeSheetEditor* createDopeSheetPane(Gui* gui);
/// The script editor.
ScriptEditor* createScriptEditorPane(Gui* gui);
ProgressPanel* createProgressPane(Gui* gui);
PropertiesBinWrapper* createPropertiesBinPane(Gui* gui);
/// The item of a node in its graph.
NodeGuiPtr createNodeGuiItem(NodeGraph* graph, const NodePtr& node, const CreateNodeArgs& args);
/// The nodes selected in a graph, in selection order.
NodesList selectedNodesOf(NodeGraph* graph);
/// The pane of a viewer node.
ViewerTab* createViewerPane(Gui* gui, ViewerInstance* viewer, TabWidget* where);

}  // namespace Ombrix
