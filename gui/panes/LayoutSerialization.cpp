/*
 * Turns the live workspace into plain layout records, from the top down: the main window, then
 * each floating window, then whatever fills it. Splitters and panes are captured by mutual
 * recursion between captureChild and SplitterSerialization::initialize, so the records nest as the
 * widgets do and a pane ends each branch. A floating window may instead hold a settings panel,
 * which is stored by name alone. What fills a window is read back from which of its two pointers
 * got set, so the capture has to come before the child type is worked out.
 */
#include "gui/panes/LayoutSerialization.h"

#include <algorithm>
#include <iterator>

#include "engine/effect/EffectInstance.h"
#include "engine/node/Node.h"
#include "engine/project/Project.h"
#include "gui/nodegraph/NodeGui.h"
#include "gui/panel/NodeSettingsPanel.h"
#include "gui/panel/DockablePanel.h"
#include "gui/panes/FloatingWidget.h"
#include "gui/panes/Splitter.h"
#include "gui/panes/TabWidget.h"
#include "gui/window/Gui.h"

namespace Ombrix {

namespace {

/// The record of a splitter or a pane, into one of the two pointers; anything else leaves both empty.
void captureChild(QWidget* widget, std::unique_ptr<SplitterSerialization>& splitter, std::unique_ptr<PaneLayout>& pane) {
    if (auto* asSplitter = qobject_cast<Splitter*>(widget)) {
        splitter = std::make_unique<SplitterSerialization>();
        splitter->initialize(asSplitter);
    } else if (auto* asPane = qobject_cast<TabWidget*>(widget)) {
        pane = std::make_unique<PaneLayout>();
        pane->initialize(asPane);
    }
}

}  // namespace

void PaneLayout::initialize(TabWidget* pane) {
    tabs.clear();
    for (const QString& name : pane->getTabScriptNames()) tabs.push_back(name.toStdString());
    currentIndex = pane->activeIndex();
    // A tab carried by a drag still belongs where it was taken from until it lands.
    QString carried;
    // Place and current flag of the dragged tab. With A and C left in the pane, C current at 1,
    // and B carried from place 1, the record becomes A, B, C with current index 2; had B been
    // current, the index would be 1.
    int at = -1;
    bool wasCurrent = false;
    if (Gui* gui = pane->getGui(); gui && gui->getDraggedTabPlace(pane, &carried, &at, &wasCurrent)) {
        // The pane may hold fewer tabs than the stored place counts on, and std::next past the end
        // of a list is undefined, so the place is kept within 0 to the tab count.
        at = std::clamp(at, 0, static_cast<int>(tabs.size()));
        tabs.insert(std::next(tabs.begin(), at), carried.toStdString());
        if (wasCurrent) {
            currentIndex = at;
        } else if (currentIndex >= at) {
            ++currentIndex;
        }
    }
    name = pane->objectName_mt_safe().toStdString();
    isAnchor = pane->isAnchor();
}

void SplitterSerialization::initialize(Splitter* splitter) {
    sizes = splitter->serializeOmbrix().toStdString();
    orientation = splitter->orientation() == Qt::Vertical ? 2 : 1;
    std::list<QWidget*> widgets;
    splitter->getChildren_mt_safe(widgets);
    // Emptied first, so that capturing into the same record again does not append a second set of
    // children.
    children.clear();
    for (QWidget* widget : widgets) {
        SplitterChild child;
        captureChild(widget, child.splitter, child.pane);
        if (child.splitter || child.pane) children.push_back(std::move(child));
    }
}

void ApplicationWindowSerialization::initialize(bool mainWindow, SerializableWindow* window) {
    isMainWindow = mainWindow;
    window->getMtSafePosition(x, y);
    window->getMtSafeWindowSize(w, h);
    if (mainWindow) {
        if (auto* gui = dynamic_cast<Gui*>(window)) captureChild(gui->getCentralWidget(), splitter, pane);
        // Read only after captureChild has filled a pointer; before that it would report a panel
        // for any window.
        childType = currentChildType();
        return;
    }
    auto* floating = dynamic_cast<FloatingWidget*>(window);
    // Stays null when the window is no FloatingWidget. The casts below then yield null too, and
    // the record ends as a panel with an empty name.
    QWidget* embedded = floating ? floating->getEmbeddedWidget() : nullptr;
    captureChild(embedded, splitter, pane);
    if (auto* panel = qobject_cast<DockablePanel*>(embedded)) {
        // A node's panel is named after its node, also when it shows the parameters of the node's instances, whose
        // holder is no effect; only the project's own panel takes the project settings' name.
        NodePtr node;
        if (auto* settings = dynamic_cast<NodeSettingsPanel*>(panel)) {
            if (const NodeGuiPtr item = settings->getNodeGui()) node = item->getNode();
        } else if (auto* effect = dynamic_cast<EffectInstance*>(panel->getHolder())) {
            node = effect->getNode();
        }
        if (node) {
            panelName = node->getFullyQualifiedName();
        } else if (dynamic_cast<Project*>(panel->getHolder())) {
            panelName = kProjectSettingsPanelName;
        }
    }
    childType = currentChildType();
}

void GuiLayoutSerialization::initialize(Gui* gui) {
    windows.clear();
    auto main = std::make_unique<ApplicationWindowSerialization>();
    main->initialize(true, gui);
    windows.push_back(std::move(main));
    for (FloatingWidget* floating : gui->getFloatingWindows()) {
        auto window = std::make_unique<ApplicationWindowSerialization>();
        window->initialize(false, floating);
        windows.push_back(std::move(window));
    }
}

}  // namespace Ombrix
