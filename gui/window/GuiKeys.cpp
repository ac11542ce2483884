#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QCursor>
#include <QFileInfo>
#include <QGraphicsItem>
#include <QKeyEvent>
#include <QMimeData>
#include <QUrl>
#include <algorithm>

#include "engine/app/AppManager.h"
#include "engine/app/Settings.h"
#include "engine/node/Node.h"
#include "engine/python/Interpreter.h"
#include "engine/viewer/ViewerInstance.h"
#include "gui/app/GuiAppInstance.h"
#include "gui/nodegraph/NodeClipBoardArchive.h"
#include "gui/nodegraph/NodeGraph.h"
#include "gui/panel/DockablePanel.h"
#include "gui/panes/PanelWidget.h"
#include "gui/panes/TabWidget.h"
#include "gui/shortcuts/ShortcutRegistry.h"
#include "gui/viewer/ViewerTab.h"
#include "gui/widgets/WidgetPreferences.h"
#include "gui/window/ClipboardScripts.h"
#include "gui/window/GuiPrivate.h"
#include "gui/window/StandardPanes.h"

namespace Ombrix {

namespace {

bool isModifierKey(int key) {
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Meta || key == Qt::Key_Alt;
}

/// The digit of the digit-row keys by their X11 key code, which stays whatever the layout prints on them.
int digitForNativeKey(unsigned nativeScanCode) {
    // X11 key codes of the digit row: 10 for 1 up to 18 for 9, then 19 for 0.
    if (nativeScanCode >= 10 && nativeScanCode <= 18) return Qt::Key_1 + static_cast<int>(nativeScanCode - 10);
    if (nativeScanCode == 19) return Qt::Key_0;
    return -1;
}

/// The viewer panes that modifier keys are handed to, in the window's order: those whose node is in the project. The
/// pane of a deleted viewer stays listed, hidden, while an undo may bring the node back; it takes no keys then, nor
/// becomes the active viewer that the histograms and scripts follow. A file dialog's preview is none of them either.
std::list<ViewerTab*> viewersInWorkspace(const Gui& gui) {
    std::list<ViewerTab*> viewers = gui.getViewersList();
    viewers.remove_if([](ViewerTab* viewer) {
        if (viewer->isFileDialogViewer()) return true;
        ViewerInstance* instance = viewer->getInternalNode();
        const NodePtr node = instance ? instance->getNode() : NodePtr();
        return !node || !node->isActivated();
    });
    return viewers;
}

DockablePanel* settingsPanelOf(QWidget* widget) {
    for (QWidget* w = widget; w; w = w->parentWidget()) {
        if (auto* panel = qobject_cast<DockablePanel*>(w)) return panel;
    }
    return nullptr;
}

/// What a key of the window's own table does with the viewer last selected in the root graph.
using ViewerCommand = void (ViewerTab::*)();

struct PlayerKey {
    const char* actionID;
    ViewerCommand command;
};

const PlayerKey kPlayerKeys[] = {
    {"prev", &ViewerTab::previousFrame},      {"forward", &ViewerTab::toggleStartForward},
    {"backward", &ViewerTab::toggleStartBackward}, {"stop", &ViewerTab::abortRendering},
    {"next", &ViewerTab::nextFrame},          {"first", &ViewerTab::firstFrame},
    {"last", &ViewerTab::lastFrame},          {"prevIncr", &ViewerTab::previousIncrement},
    {"nextIncr", &ViewerTab::nextIncrement},
};

bool matches(const char* group, const std::string& actionID, Qt::KeyboardModifiers modifiers, int key) {
    const ShortcutRegistry* registry = ShortcutRegistry::current();
    return registry && registry->matchesKeybind(group, actionID, modifiers, key);
}

}  // namespace

bool Gui::runWindowShortcut(Qt::KeyboardModifiers modifiers, int key) {
    NodeGraph* graph = _imp->nodeGraph;
    for (const PlayerKey& row : kPlayerKeys) {
        if (!matches("Player", row.actionID, modifiers, key)) continue;
        if (ViewerTab* viewer = graph ? graph->getLastSelectedViewer() : nullptr) (viewer->*row.command)();
        return true;
    }
    const GuiAppInstancePtr app = getApp();
    if (matches("Player", "prevKF", modifiers, key)) {
        if (app) app->goToPreviousKeyframe();
        return true;
    }
    if (matches("Player", "nextKF", modifiers, key)) {
        if (app) app->goToNextKeyframe();
        return true;
    }
    if (matches("NodeGraph", "disable", modifiers, key)) {
        if (graph) graph->toggleSelectedNodesEnabled();
        return true;
    }
    if (matches("NodeGraph", "findNode", modifiers, key)) {
        if (graph) graph->popFindDialog(QPoint(0, 0));
        return true;
    }
    for (const bool aSide : {true, false}) {
        for (int i = 0; i < 10; ++i) {
            const std::string id = (aSide ? "connectViewerInput" : "connectViewerBInput") + std::to_string(i + 1);
            if (!matches("Global", id, modifiers, key)) continue;
            connectInput(i, aSide);
            return true;
        }
    }
    return false;
}

int Gui::handleNativeKeys(int key, unsigned nativeScanCode, unsigned /*nativeVirtualKey*/) {
    if (!appPTR || !appPTR->getCurrentSettings() || !appPTR->getCurrentSettings()->isViewerKeysEnabled()) return key;
    const int digit = digitForNativeKey(nativeScanCode);
    return digit < 0 ? key : digit;
}

bool Gui::isFocusStealingPossible() {
    // The widgets' own rule: no field of any kind, the script editor's plain text and the spin boxes included.
    return Ombrix::isFocusStealingPossible();
}

void Gui::keyPressEvent(QKeyEvent* event) {
    if (_imp->keyEventRecursion > 0) return;
    QWidget* underMouse = QApplication::widgetAt(QCursor::pos());
    const int key = handleNativeKeys(event->key(), event->nativeScanCode(), event->nativeVirtualKey());
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const Qt::KeyboardModifiers held = modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);

    if (key == Qt::Key_V && held == Qt::ControlModifier) {
        pasteFromClipboard(QCursor::pos());
        return;
    }
    if (key == Qt::Key_Escape) {
        // The pointer may rest over another project's window: its panels are not closed from here.
        DockablePanel* panel = settingsPanelOf(underMouse);
        if (panel && panel->getGui() == this) panel->closePanel();
        return;
    }
    if (runWindowShortcut(modifiers, key)) return;
    // The key as read above: a digit-row key handed on carries its digit, which its scan code no longer gives there.
    const auto synthesize = [&](QWidget* receiver) {
        ++_imp->keyEventRecursion;
        QKeyEvent copy(QEvent::KeyPress, key, modifiers, QString(), false, 1);
        QApplication::sendEvent(receiver, &copy);
        --_imp->keyEventRecursion;
    };
    if (isModifierKey(key)) {
        const std::list<ViewerTab*> viewers = viewersInWorkspace(*this);
        bool noted = false;
        for (ViewerTab* viewer : viewers) noted = noted || viewer->hasFocus() || viewer == _imp->currentPanelFocus;
        if (!viewers.empty() && (!noted || !_imp->keyPressVisitedClickFocus)) synthesize(viewers.front());
    }
    if (_imp->currentPanelFocus && !_imp->keyPressVisitedClickFocus && _imp->currentPanelFocus->getWidget()) {
        synthesize(_imp->currentPanelFocus->getWidget());
    } else {
        QMainWindow::keyPressEvent(event);
    }
}

void Gui::keyReleaseEvent(QKeyEvent* event) {
    if (_imp->keyEventRecursion > 0) return;
    const int key = event->key();
    const auto synthesize = [&](QWidget* receiver) {
        ++_imp->keyEventRecursion;
        QKeyEvent copy(QEvent::KeyRelease, key, event->modifiers(), QString(), false, 1);
        QApplication::sendEvent(receiver, &copy);
        --_imp->keyEventRecursion;
    };
    if (isModifierKey(key)) {
        const std::list<ViewerTab*> viewers = viewersInWorkspace(*this);
        bool relay = !viewers.empty();
        for (ViewerTab* viewer : viewers) {
            if (viewer->hasFocus() || (viewer == _imp->currentPanelFocus && !_imp->keyUpVisitedClickFocus)) {
                relay = false;
                break;
            }
        }
        if (relay) synthesize(viewers.front());
    }
    if (_imp->currentPanelFocus && !_imp->keyUpVisitedClickFocus && _imp->currentPanelFocus->getWidget()) {
        synthesize(_imp->currentPanelFocus->getWidget());
    } else {
        QMainWindow::keyReleaseEvent(event);
    }
}

namespace {

/// Pasted paths or links open as dropped files do. A dropped script is one the user chose to run; one named by
/// whatever is on the clipboard runs only once the user agrees.
void openPastedFiles(Gui& gui, QList<QUrl> urls, const QPoint& globalPos) {
    urls.erase(std::remove_if(urls.begin(), urls.end(),
                              [&gui](const QUrl& url) {
                                  const QFileInfo file(url.toLocalFile());
                                  return file.isFile() && file.suffix().compare("py", Qt::CaseInsensitive) == 0 &&
                                         gui.questionDialog(QCoreApplication::translate("Gui", "Paste").toStdString(),
                                                            QCoreApplication::translate(
                                                                "Gui",
                                                                "The clipboard names this Python script:\n\n%1\n\n"
                                                                "Run it?")
                                                                .arg(file.absoluteFilePath())
                                                                .toStdString(),
                                                            false, eStandardButtonYes | eStandardButtonNo,
                                                            eStandardButtonNo) != eStandardButtonYes;
                              }),
               urls.end());
    if (!urls.isEmpty()) gui.handleOpenFilesFromUrls(urls, globalPos);
}

}  // namespace

void Gui::pasteFromClipboard(const QPoint& globalPos) {
    const QMimeData* data = QApplication::clipboard()->mimeData();
    if (!data) return;
    // Nodes copied in a node graph are no script and no file: they paste into the graph the user last worked in,
    // under the pointer when it is over that graph and in the middle of its view otherwise. The inside of a Python
    // plug-in not opened for editing takes none, as for the window's other commands.
    if (data->hasFormat(QString::fromLatin1(kNodeClipBoardMimeType))) {
        NodeGraph* graph = getLastSelectedGraph();
        if (!graph || !graph->isVisible() || isLockedPlugInGraph(graph)) graph = getNodeGraph();
        if (!graph) return;
        const QPoint local = graph->viewport()->mapFromGlobal(globalPos);
        const QPoint viewAt = graph->viewport()->rect().contains(local) ? local : graph->viewport()->rect().center();
        QGraphicsItem* root = graph->getRootItem();
        const QPointF scenePos = graph->mapToScene(viewAt);
        graph->pasteNodeClipBoards(root ? root->mapFromScene(scenePos) : scenePos);
        return;
    }
    // Files copied in a file manager come as links, with their names or links as text beside them: the files open.
    const auto namesFile = [](const QUrl& url) { return url.isLocalFile() && QFileInfo::exists(url.toLocalFile()); };
    if (data->hasUrls() && !data->hasFormat(kOmbrixScriptMimeType)) {
        const QList<QUrl> urls = data->urls();
        if (std::any_of(urls.begin(), urls.end(), namesFile)) {
            openPastedFiles(*this, urls, globalPos);
            return;
        }
    }
    if (data->hasFormat(QStringLiteral("text/plain")) || data->hasFormat(kOmbrixScriptMimeType)) {
        // Another program may offer the type of our own scripts too: only while this one owns the clipboard is it ours.
        const bool ours = data->hasFormat(kOmbrixScriptMimeType) && QApplication::clipboard()->ownsClipboard();
        const QString text = ours || !data->hasFormat(QStringLiteral("text/plain"))
                                 ? QString::fromUtf8(data->data(kOmbrixScriptMimeType))
                                 : QString::fromUtf8(data->data(QStringLiteral("text/plain")));
        // Nothing but blanks names no file and is no script.
        if (text.trimmed().isEmpty()) return;
        // A full path names a file or folder, and so does a relative one that shows itself a path ("./plates",
        // "shots/a.exr"), from where the program runs. A bare name is not looked up there: a word copied from
        // anywhere that names a folder there would fill the graph with what lies below it.
        const bool path = QFileInfo(text).isAbsolute() || text.contains(QLatin1Char('/'));
        if (!ours && path && QFileInfo::exists(text)) {
            openPastedFiles(*this, {QUrl::fromLocalFile(text)}, globalPos);
            return;
        }
        // Text that another program put on the clipboard may be anything: it runs only once the user agrees. A text
        // too long to show whole says how much of it is not shown, so that nobody agrees to code they cannot see.
        constexpr int kShownLength = 2000;
        QString shown = text.left(kShownLength);
        if (text.size() > kShownLength) {
            shown += QCoreApplication::translate("Gui", "\n[... and %n more characters, not shown]", nullptr,
                                                 text.size() - kShownLength);
        }
        if (!ours &&
            questionDialog(
                QCoreApplication::translate("Gui", "Paste").toStdString(),
                QCoreApplication::translate("Gui",
                                            "The clipboard holds this text, which is not a file:\n\n%1\n\nRun it as a "
                                            "Python script?")
                    .arg(shown)
                    .toStdString(),
                false, eStandardButtonYes | eStandardButtonNo, eStandardButtonNo) != eStandardButtonYes) {
            return;
        }
        std::string error, output;
        if (Python::interpretPythonScript(text.toStdString(), &error, &output)) {
            if (!output.empty()) appendToScriptEditor(output);
        } else {
            appendToScriptEditor(error);
            ensureScriptEditorVisible();
        }
        return;
    }
    if (data->hasUrls()) openPastedFiles(*this, data->urls(), globalPos);
}


void Gui::setCurrentPanelFocus(PanelWidget* panel) {
    _imp->currentPanelFocus = panel;
}

PanelWidget* Gui::getCurrentPanelFocus() const {
    return _imp->currentPanelFocus;
}

void Gui::setLastKeyPressVisitedClickFocus(bool visited) {
    _imp->keyPressVisitedClickFocus = visited;
}

void Gui::setLastKeyUpVisitedClickFocus(bool visited) {
    _imp->keyUpVisitedClickFocus = visited;
}

void Gui::setLastEnteredTabWidget(TabWidget* pane) {
    _imp->lastEnteredPane = pane;
}

TabWidget* Gui::getLastEnteredTabWidget() const {
    return _imp->lastEnteredPane;
}

void Gui::onFocusChanged(QWidget* /*old*/, QWidget* now) {
    if (!now) return;
    for (QWidget* w = now->parentWidget(); w; w = w->parentWidget()) {
        if (auto* panel = dynamic_cast<PanelWidget*>(w)) {
            panel->takeClickFocus();
            return;
        }
    }
}

void Gui::onPrevTabTriggered() {
    if (TabWidget* pane = _imp->lastEnteredPane) {
        pane->moveToPreviousTab();
        if (PanelWidget* current = pane->currentWidget()) current->takeClickFocus();
    }
}

void Gui::onNextTabTriggered() {
    if (TabWidget* pane = _imp->lastEnteredPane) {
        pane->moveToNextTab();
        if (PanelWidget* current = pane->currentWidget()) current->takeClickFocus();
    }
}

void Gui::onCloseTabTriggered() {
    if (TabWidget* pane = _imp->lastEnteredPane) {
        pane->closeCurrentWidget();
        if (PanelWidget* current = pane->currentWidget()) current->takeClickFocus();
    }
}

}  // namespace Ombrix
