/*
 * Assembles the dope sheet pane: a splitter with the tree of rows on the left and the time view on
 * the right, both working on one model that the pane owns. Changes travel by signals from the
 * model and its selection model to the two widgets, while scrolling and folding in the tree are
 * passed on to the view. Calls from outside go through to the model or to one of the widgets. A
 * key press is first looked up in a table of bound actions, and one that matches nothing goes on
 * to the panel base and to Qt.
 */
#include "gui/dopesheet/DopeSheetEditor.h"

#include <QKeyEvent>
#include <QScrollBar>
#include <QSplitter>
#include <QUndoStack>
#include <QVBoxLayout>
#include <functional>

#include "engine/app/AppInstance.h"
#include "engine/base/time/TimeLine.h"
#include "gui/app/GuiAppInstance.h"
#include "gui/dopesheet/DopeSheet.h"
#include "gui/dopesheet/DopeSheetSelectionModel.h"
#include "gui/dopesheet/DopeSheetView.h"
#include "gui/dopesheet/HierarchyView.h"
#include "gui/shortcuts/ShortcutRegistry.h"
#include "gui/window/Gui.h"

namespace Ombrix {

// Only the model is owned here. The widgets belong to their Qt parents and are deleted after this
// object is gone.
class DopeSheetEditorPrivate {
public:
    QVBoxLayout* mainLayout = nullptr;
    std::unique_ptr<DopeSheet> model;
    QSplitter* splitter = nullptr;
    HierarchyView* hierarchyView = nullptr;
    DopeSheetView* dopeSheetView = nullptr;
};

DopeSheetEditor::DopeSheetEditor(Gui* gui, const TimeLinePtr& timeline, QWidget* parent)
    : QWidget(parent), PanelWidget(this, gui), _imp(std::make_unique<DopeSheetEditorPrivate>()) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    _imp->mainLayout = new QVBoxLayout(this);
    _imp->mainLayout->setContentsMargins(0, 0, 0, 0);
    _imp->mainLayout->setSpacing(0);
    _imp->splitter = new QSplitter(Qt::Horizontal, this);
    _imp->splitter->setHandleWidth(1);
    // The model comes before both widgets because each is given its raw pointer, and the tree
    // before the view because the view takes the tree as well.
    _imp->model = std::make_unique<DopeSheet>(gui, this, timeline);
    _imp->hierarchyView = new HierarchyView(_imp->model.get(), gui, _imp->splitter);
    _imp->splitter->addWidget(_imp->hierarchyView);
    _imp->splitter->setStretchFactor(0, 1);
    _imp->dopeSheetView = new DopeSheetView(_imp->model.get(), _imp->hierarchyView, gui, timeline, _imp->splitter);
    _imp->splitter->addWidget(_imp->dopeSheetView);
    // Qt weighs a stretch factor by the widget's initial size, so 1 and 5 favour the time view
    // without fixing the widths at one to five.
    _imp->splitter->setStretchFactor(1, 5);
    _imp->mainLayout->addWidget(_imp->splitter);

    DopeSheet* model = _imp->model.get();
    DopeSheetSelectionModel* selection = model->getSelectionModel();
    HierarchyView* tree = _imp->hierarchyView;
    DopeSheetView* view = _imp->dopeSheetView;
    // The tree reacts first, so that the view finds every row where it now sits.
    connect(model, &DopeSheet::nodeAdded, tree, &HierarchyView::onNodeAdded);
    connect(model, &DopeSheet::nodeAboutToBeRemoved, tree, &HierarchyView::onNodeAboutToBeRemoved);
    connect(model, &DopeSheet::keyframeSetOrRemoved, tree, &HierarchyView::onKeyframeSetOrRemoved);
    connect(selection, &DopeSheetSelectionModel::keyframeSelectionChangedFromModel, tree,
            &HierarchyView::onKeyframeSelectionChanged);
    // Slots run in the order they were connected, so these connections must stay below the tree's
    // own to the same signals.
    connect(model, &DopeSheet::nodeAdded, view, &DopeSheetView::onNodeAdded);
    connect(model, &DopeSheet::nodeAboutToBeRemoved, view, &DopeSheetView::onNodeAboutToBeRemoved);
    connect(model, &DopeSheet::modelChanged, view, &DopeSheetView::redraw);
    connect(selection, &DopeSheetSelectionModel::keyframeSelectionChangedFromModel, view,
            &DopeSheetView::onKeyframeSelectionChanged);
    // Scrolling, expanding or collapsing moves the rows on screen without changing the model, so
    // the view has to hear of it from the tree itself.
    connect(tree->verticalScrollBar(), &QScrollBar::valueChanged, view, &DopeSheetView::onHierarchyViewScrollbarMoved);
    connect(tree, &QTreeWidget::itemExpanded, view, &DopeSheetView::onHierarchyViewItemExpandedOrCollapsed);
    connect(tree, &QTreeWidget::itemCollapsed, view, &DopeSheetView::onHierarchyViewItemExpandedOrCollapsed);
}

DopeSheetEditor::~DopeSheetEditor() {
    // The rows' items go before the tree that shows them.
    _imp->model.reset();
}

void DopeSheetEditor::addNode(const NodeGuiPtr& nodeGui) {
    if (!nodeGui) return;
    // Opening a panel twice must not give the node two sets of rows.
    _imp->model->removeNode(nodeGui.get());
    _imp->model->addNode(nodeGui);
}

void DopeSheetEditor::removeNode(NodeGui* nodeGui) { _imp->model->removeNode(nodeGui); }

void DopeSheetEditor::centerOn(double xMin, double xMax) { _imp->dopeSheetView->centerOn(xMin, xMax); }

// The move, scale, delete, interpolation and paste commands end a run with this call, so that the
// selection box follows the keys they changed.
void DopeSheetEditor::refreshSelectionBboxAndRedrawView() { _imp->dopeSheetView->refreshSelectionBboxAndRedraw(); }

// The model's frame is the fallback when there is no main window, app or time line. A relative
// paste takes the result as its reference: at frame 50, keys copied at 10 and 14 land at 50 and
// 54.
int DopeSheetEditor::getTimelineCurrentTime() const {
    Gui* gui = getGui();
    const GuiAppInstancePtr app = gui ? gui->getApp() : GuiAppInstancePtr();
    return app && app->getTimeLine() ? static_cast<int>(app->getTimeLine()->currentFrame())
                                     : _imp->model->getCurrentFrame();
}

DopeSheetView* DopeSheetEditor::getDopesheetView() const { return _imp->dopeSheetView; }

HierarchyView* DopeSheetEditor::getHierarchyView() const { return _imp->hierarchyView; }

DopeSheet* DopeSheetEditor::getModel() const { return _imp->model.get(); }

void DopeSheetEditor::setTreeWidgetWidth(int width) {
    _imp->hierarchyView->setCanResizeOtherWidget(false);
    // The width is a request: Qt fits both sizes into the splitter's unchanged total, so
    // getTreeWidgetWidth() may then give another number.
    _imp->splitter->setSizes({width, _imp->dopeSheetView->width()});
    _imp->hierarchyView->setCanResizeOtherWidget(true);
}

int DopeSheetEditor::getTreeWidgetWidth() const {
    const QList<int> sizes = _imp->splitter->sizes();
    return sizes.isEmpty() ? 0 : sizes.front();
}

// The destructor's reset() clears the pointer before the model is deleted, so a call arriving
// during that teardown gets null.
QUndoStack* DopeSheetEditor::getUndoStack() const { return _imp->model ? _imp->model->getUndoStack() : nullptr; }

void DopeSheetEditor::onInputEventCalled() { takeClickFocus(); }

void DopeSheetEditor::keyPressEvent(QKeyEvent* e) {
    if (runShortcut(e)) return;
    handleUnCaughtKeyPressEvent(e);
    QWidget::keyPressEvent(e);
}

bool DopeSheetEditor::runShortcut(QKeyEvent* e) {
    const ShortcutRegistry* registry = ShortcutRegistry::current();
    const Qt::KeyboardModifiers modifiers = e->modifiers();
    const int key = e->key();
    // Without a registry nothing matches, and every key counts as not the panel's.
    const auto matches = [&](const char* group, const char* action) {
        return registry && registry->matchesKeybind(group, action, modifiers, key);
    };
    DopeSheetView* view = _imp->dopeSheetView;
    DopeSheet* model = _imp->model.get();
    struct Binding {
        const char* group;
        const char* action;
        std::function<void()> run;
    };
    // The lambdas capture the locals above by reference, so the table must not outlive this call.
    const Binding bindings[] = {
        {"NodeGraph", "renameNode", [&] { model->renameSelectedNode(); }},
        {"DopeSheetEditor", "deleteKeys", [&] { view->deleteSelectedKeyframes(); }},
        {"DopeSheetEditor", "frameonselection", [&] { view->centerOnSelection(); }},
        {"DopeSheetEditor", "selectall", [&] { view->onSelectedAllTriggered(); }},
        {"DopeSheetEditor", "constant", [&] { view->constantInterpSelectedKeyframes(); }},
        {"DopeSheetEditor", "linear", [&] { view->linearInterpSelectedKeyframes(); }},
        {"DopeSheetEditor", "smooth", [&] { view->smoothInterpSelectedKeyframes(); }},
        {"DopeSheetEditor", "catmullrom", [&] { view->catmullRomInterpSelectedKeyframes(); }},
        {"DopeSheetEditor", "cubic", [&] { view->cubicInterpSelectedKeyframes(); }},
        {"DopeSheetEditor", "horiz", [&] { view->horizontalInterpSelectedKeyframes(); }},
        {"DopeSheetEditor", "break", [&] { view->breakInterpSelectedKeyframes(); }},
        {"DopeSheetEditor", "copyselectedkeyframes", [&] { view->copySelectedKeyframes(); }},
        {"DopeSheetEditor", "pastekeyframes", [&] { view->pasteKeyframes(true); }},
        {"DopeSheetEditor", "pastekeyframesAbs", [&] { view->pasteKeyframes(false); }},
    };
    // The first match wins: if two actions share a key, the one listed earlier runs.
    for (const Binding& binding : bindings) {
        if (!matches(binding.group, binding.action)) continue;
        binding.run();
        takeClickFocus();
        // The key counts as used even when the operation found nothing to do, such as a delete
        // with no key selected.
        e->accept();
        return true;
    }
    return false;
}

void DopeSheetEditor::keyReleaseEvent(QKeyEvent* e) {
    handleUnCaughtKeyUpEvent(e);
    QWidget::keyReleaseEvent(e);
}

void DopeSheetEditor::enterEvent(QEvent* e) {
    enterEventBase();
    QWidget::enterEvent(e);
}

void DopeSheetEditor::leaveEvent(QEvent* e) {
    leaveEventBase();
    QWidget::leaveEvent(e);
}

}  // namespace Ombrix
