// Splitting, floating and closing panes, and the pane menu.

#include <QAction>
#include <QCoreApplication>
#include <QCursor>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTextDocument>
#include <QTimer>
#include <algorithm>

#include "engine/project/Project.h"
#include "gui/app/GuiAppInstance.h"
#include "gui/panes/FloatingWidget.h"
#include "gui/panes/PaneGeometry.h"
#include "gui/panes/PaneIcons.h"
#include "gui/panes/PaneScripting.h"
#include "gui/panes/PanelWidget.h"
#include "gui/panes/Splitter.h"
#include "gui/panes/TabBar.h"
#include "gui/panes/TabWidget.h"
#include "gui/panes/TabWidgetPrivate.h"
#include "gui/window/Gui.h"

namespace Ombrix {

namespace {

void requestAutoSave(Gui* gui) {
    if (!gui) return;
    const GuiAppInstancePtr app = gui->getApp();
    if (app && app->getProject() && !app->getProject()->isLoadingProject()) app->triggerAutoSave();
}

const QPoint kFloatStep(FloatingWidget::kOpeningStep, FloatingWidget::kOpeningStep);

TabWidget* newRegisteredPane(Gui* gui, QWidget* parent) {
    auto* pane = new TabWidget(gui, parent);
    if (gui) {
        gui->registerPane(pane);
        pane->setObjectName_mt_safe(gui->getAvailablePaneName());
    }
    return pane;
}

}  // namespace

TabWidget* TabWidget::splitHorizontally(bool autoSave) {
    return splitInternal(autoSave, Qt::Horizontal);
}

TabWidget* TabWidget::splitVertically(bool autoSave) {
    return splitInternal(autoSave, Qt::Vertical);
}

TabWidget* TabWidget::splitInternal(bool autoSave, Qt::Orientation orientation, bool newPaneFirst) {
    Gui* gui = getGui();
    QWidget* parent = parentWidget();
    FloatingWidget* window = floatingWindowOf(this);
    auto* parentSplitter = qobject_cast<Splitter*>(parent);
    if (!parentSplitter && !(window && window->getEmbeddedWidget() == this)) return nullptr;
    // The pane leaves its place for a moment, and would hand its keys to the window's next field meanwhile.
    const PaneKeys keys(this);

    int index = -1;
    QList<int> parentSizes;
    if (parentSplitter) {
        index = parentSplitter->indexOf(this);
        parentSizes = parentSplitter->sizes();
    } else {
        window->removeEmbeddedWidget();
    }

    auto* splitter = new Splitter(orientation, nullptr);
    splitter->setContentsMargins(0, 0, 0, 0);
    if (gui) gui->registerSplitter(splitter);
    splitter->addWidget_mt_safe(this);

    TabWidget* newPane = newRegisteredPane(gui, splitter);
    splitter->insertChild_mt_safe(newPaneFirst ? 0 : -1, newPane);

    const QSize reference = parentSplitter ? splitter->sizeHint() : window->size();
    splitter->setSizes_mt_safe(splitSizes(reference, orientation));

    if (parentSplitter) {
        parentSplitter->insertChild_mt_safe(index, splitter);
        parentSplitter->setSizes_mt_safe(parentSizes);
    } else {
        window->setWidget(splitter);
        window->resize(reference);
    }
    // Both panes are in their place only now: which of them may close or float depends on where that is.
    if (gui) gui->checkNumberOfNonFloatingPanes();
    keys.restore(gui);
    if (autoSave) requestAutoSave(gui);
    return newPane;
}

void TabWidget::onSplitHorizontally() {
    splitHorizontally(true);
}

void TabWidget::onSplitVertically() {
    splitVertically(true);
}

void TabWidget::closePane() {
    Gui* gui = getGui();
    if (!gui) return;
    // The main window's whole docked area is never taken apart.
    if (gui->getCentralWidget() == this) return;
    // The panes that this one hid while it filled the window come back: it is going, and could no longer show them.
    if (isFullScreen()) togglePaneFullScreen();
    const PaneKeys keys(this);

    // The floating window that keeps other panes once this one goes.
    QPointer<FloatingWidget> sharedWindow;
    for (QWidget* ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        if (auto* window = qobject_cast<FloatingWidget*>(ancestor)) {
            if (window->getEmbeddedWidget() == this) {
                window->close();
            } else {
                sharedWindow = window;
            }
            break;
        }
    }

    // A pane is closed twice when its floating window closed it first. By the second time another pane may bear
    // its name, and the attribute is that pane's.
    const std::list<TabWidget*> registered = gui->getPanes_mt_safe();
    const bool wasRegistered = std::find(registered.begin(), registered.end(), this) != registered.end();
    notifyGuiAboutRemoval();
    if (wasRegistered) removePane(gui, objectName_mt_safe());

    TabWidget* anchor = nullptr;
    const std::list<TabWidget*> panes = gui->getPanes_mt_safe();
    for (TabWidget* pane : panes) {
        if (pane != this && pane->isAnchor()) {
            anchor = pane;
            break;
        }
    }
    while (count() > 0) {
        if (anchor) {
            PanelWidget* panel = nullptr;
            ScriptObject* object = nullptr;
            tabAt(0, &panel, &object);
            if (!moveTab(panel, object, anchor)) removeTab(0, false);
        } else {
            removeTab(0, true);
        }
    }
    // A tab dragged out of this pane lands now, after its tabs: a save before the pane is deleted finds it there.
    if (_imp->isDragOrigin()) _imp->handOverCarriedTab();
    hide();
    if (auto* splitter = qobject_cast<Splitter*>(parentWidget())) closeSplitterAndMoveOtherSplitToParent(splitter);
    // Tabs handed to the anchor took their keys along; tabs put away leave them nowhere.
    if (!anchor) keys.restore(gui);
    // A floating window whose other panes are all empty holds nothing any more: it goes, as one of a single pane. Once
    // the edit that closed this pane is over: a tab moved out of it may be on its way into one of those panes.
    if (sharedWindow) {
        QTimer::singleShot(0, sharedWindow, [window = sharedWindow] {
            Gui* owner = window ? window->getGui() : nullptr;
            if (!owner || !window->isVisible()) return;
            for (TabWidget* pane : owner->getPanes_mt_safe())
                if (pane->count() > 0 && floatingWindowOf(pane) == window) return;
            window->close();
        });
    }
}

void TabWidget::closeSplitterAndMoveOtherSplitToParent(Splitter* splitter) {
    Gui* gui = getGui();
    std::list<QWidget*> children;
    splitter->getChildren_mt_safe(children);
    QWidget* other = nullptr;
    for (QWidget* child : children) {
        if (child != this) {
            other = child;
            break;
        }
    }
    auto* parentSplitter = qobject_cast<Splitter*>(splitter->parentWidget());
    FloatingWidget* window = floatingWindowOf(splitter);
    // The sibling moves into the splitter's place: the keys that it holds go with it.
    const PaneKeys keys(other);
    if (parentSplitter) {
        const QList<int> sizes = parentSplitter->sizes();
        const int index = parentSplitter->indexOf(splitter);
        parentSplitter->removeChild_mt_safe(splitter);
        if (other) {
            parentSplitter->insertChild_mt_safe(index, other);
            other->show();
        }
        parentSplitter->setSizes_mt_safe(sizes);
    } else if (other && window) {
        // The window keeps its size, as a split keeps it: the pane that stays takes the whole of it, not the part it
        // had beside the pane that goes.
        const QSize size = window->size();
        window->removeEmbeddedWidget();
        window->setWidget(other);
        window->resize(size);
    }
    if (other) keys.restore(gui);
    if (gui) gui->unregisterSplitter(splitter);
    splitter->deleteLater();
}

void TabWidget::floatPane(QPoint* position) {
    if (isFloatingWindowChild()) return;
    Gui* gui = getGui();
    // The main window's whole docked area stays where it is.
    if (gui && gui->getCentralWidget() == this) return;
    // Out of the window, it no longer fills it: the panes it hid come back.
    if (isFullScreen()) togglePaneFullScreen();
    const PaneKeys focus(this);
    auto* window = new FloatingWidget(gui, gui);
    const QSize size = this->size();
    // The window opens a step down and right of where the pane was, so that it is seen to have left, or under the
    // pointer for a pane that was not shown.
    const QRect from(isVisible() ? mapToGlobal(kFloatStep) : QCursor::pos(), size);
    if (auto* parentSplitter = qobject_cast<Splitter*>(parentWidget())) {
        closeSplitterAndMoveOtherSplitToParent(parentSplitter);
    }
    resize(size);
    const QPoint place = position ? *position : from.topLeft();
    // Placed before it is shown, so that it never shows at the screen's corner first; then held whole on the screen
    // at the size that it takes.
    window->resize(size);
    window->moveNear(QRect(place, size));
    window->setWidget(this);
    _imp->floatButton->setEnabled(false);
    window->moveNear(QRect(place, window->size()));
    if (gui) {
        gui->registerFloatingWindow(window);
        gui->checkNumberOfNonFloatingPanes();
    }
    focus.restore(gui);
}

void TabWidget::floatPane() {
    floatPane(nullptr);
}

void TabWidget::floatCurrentWidget() {
    if (count() == 0) return;
    Gui* gui = getGui();
    if (isClosable()) {
        floatPane(nullptr);
        return;
    }
    if (!gui) return;
    TabWidget* newPane = newRegisteredPane(gui, gui);
    PanelWidget* panel = nullptr;
    ScriptObject* object = nullptr;
    currentWidget(&panel, &object);
    const PaneKeys focus(panel ? panel->getWidget() : nullptr);
    if (panel && object) moveTab(panel, object, newPane);
    // The new pane was never laid out: the window takes the room that the tab had, not a hidden widget's least size.
    newPane->resize(size());
    // The tab's window opens over the pane that it leaves, a step down and right.
    QPoint where = mapToGlobal(kFloatStep);
    newPane->floatPane(&where);
    focus.restore(gui);
}

void TabWidget::createMenu() {
    Gui* gui = getGui();
    QMenu menu(gui ? static_cast<QWidget*>(gui) : this);
    menu.setToolTipsVisible(true);
    const auto add = [&](const QString& text, const char* image, bool enabled, void (TabWidget::*slot)()) {
        QAction* action = menu.addAction(text);
        if (image) action->setIcon(paneIcon(image));
        action->setEnabled(enabled);
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    add(QCoreApplication::translate("TabWidget", "Split vertical"), "splitVertically.png", true,
        &TabWidget::onSplitVertically);
    add(QCoreApplication::translate("TabWidget", "Split horizontal"), "splitHorizontally.png", true,
        &TabWidget::onSplitHorizontally);
    menu.addSeparator();
    // A pane that floats already has nowhere further to float; "Close pane" hands its tabs back to the anchor.
    add(QCoreApplication::translate("TabWidget", "Float pane"), "maximize.png",
        getTabBar()->count() > 0 && !isFloatingWindowChild(), &TabWidget::floatCurrentWidget);
    add(QCoreApplication::translate("TabWidget", "Close pane"), "close.png", isClosable(), &TabWidget::closePane);
    const bool hoverOnly = gui && gui->isLeftToolBarDisplayedOnMouseHoverOnly();
    add(hoverOnly ? QCoreApplication::translate("TabWidget", "Show left toolbar")
                  : QCoreApplication::translate("TabWidget", "Hide left toolbar"),
        nullptr, true, &TabWidget::onHideLeftToolBarActionTriggered);
    add(isHeaderVisible() ? QCoreApplication::translate("TabWidget", "Hide tabs header")
                          : QCoreApplication::translate("TabWidget", "Show tabs header"),
        nullptr, true, &TabWidget::onShowHideTabBarActionTriggered);
    menu.addSeparator();
    add(QCoreApplication::translate("TabWidget", "New viewer"), nullptr, true, &TabWidget::addNewViewer);
    add(QCoreApplication::translate("TabWidget", "New histogram"), nullptr, true, &TabWidget::newHistogramHere);
    add(QCoreApplication::translate("TabWidget", "Node graph here"), nullptr, true, &TabWidget::moveNodeGraphHere);
    add(QCoreApplication::translate("TabWidget", "Curve Editor here"), nullptr, true, &TabWidget::moveCurveEditorHere);
    add(QCoreApplication::translate("TabWidget", "Dope Sheet Editor here"), nullptr, true,
        &TabWidget::moveDopeSheetEditorHere);
    add(QCoreApplication::translate("TabWidget", "Properties bin here"), nullptr, true,
        &TabWidget::movePropertiesBinHere);
    add(QCoreApplication::translate("TabWidget", "Script editor here"), nullptr, true,
        &TabWidget::moveScriptEditorHere);
    add(QCoreApplication::translate("TabWidget", "Progress Panel here"), nullptr, true,
        &TabWidget::moveProgressPanelHere);
    // The panels that scripts registered, by label: choosing one moves it here.
    const std::map<QWidget*, std::string> pythonPanels = gui ? gui->getPythonPanels() : std::map<QWidget*, std::string>();
    if (!pythonPanels.empty()) {
        QMenu* userPanels = menu.addMenu(QCoreApplication::translate("TabWidget", "User panels"));
        // By label, then script name, so that the menu reads the same each time it opens.
        std::vector<std::pair<QString, QString>> listed;
        for (const auto& entry : pythonPanels) {
            if (const auto* panel = dynamic_cast<const PanelWidget*>(entry.first))
                listed.emplace_back(panel->getLabel(), panel->getScriptName());
        }
        std::sort(listed.begin(), listed.end());
        for (const auto& [label, scriptName] : listed) {
            // A label's ampersand is shown, not taken as the entry's shortcut letter.
            QAction* action = userPanels->addAction(QCoreApplication::translate("TabWidget", "%1 here")
                                                        .arg(QString(label).replace(QLatin1Char('&'), QStringLiteral("&&"))));
            action->setData(scriptName);
            connect(action, &QAction::triggered, this, &TabWidget::onUserPanelActionTriggered);
        }
    }
    menu.addSeparator();
    QAction* anchor = add(QCoreApplication::translate("TabWidget", "Set this as anchor"), "layout_anchor.png",
                          !isAnchor(), &TabWidget::onSetAsAnchorActionTriggered);
    anchor->setCheckable(true);
    anchor->setChecked(isAnchor());
    anchor->setToolTip(Qt::convertFromPlainText(
        QCoreApplication::translate("TabWidget", "The anchor pane is where viewers will be created by default."),
        Qt::WhiteSpaceNormal));
    menu.exec(getTabBar()->parentWidget()->mapToGlobal(QPoint(0, 0)));
}

}  // namespace Ombrix
