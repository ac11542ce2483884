#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPointer>
#include <QSaveFile>
#include <QScopeGuard>
#include <QScreen>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/app/AppManager.h"
#include "engine/app/Settings.h"
#include "gui/filedialog/SequenceFileDialog.h"
#include "engine/node/Node.h"
#include "engine/project/Project.h"
#include "gui/app/GuiAppInstance.h"
#include "gui/nodegraph/NodeGraph.h"
#include "gui/nodegraph/NodeGui.h"
#include "gui/panel/DockablePanel.h"
#include "gui/panes/PanelWidget.h"
#include "gui/panes/SerializableWindow.h"
#include "gui/panes/Splitter.h"
#include "gui/panes/TabWidget.h"
#include "gui/viewer/ViewerTab.h"
#include "gui/window/GuiPrivate.h"
#include "gui/panes/LayoutRestore.h"
#include "gui/panes/LayoutSerialization.h"

namespace Ombrix {

void Gui::wipeLayout() {
    wipeWorkspace(this);
}

namespace {

bool isRegularFile(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

std::unique_ptr<PaneLayout> paneRecord(const char* name, bool anchor, std::list<std::string> tabs, int current) {
    auto pane = std::make_unique<PaneLayout>();
    pane->name = name;
    pane->isAnchor = anchor;
    pane->tabs = std::move(tabs);
    pane->currentIndex = current;
    return pane;
}

}  // namespace

void Gui::createDefaultLayout1() {
    // Viewers top left (the anchor); node graph, curve editor and dope sheet below; properties on the right.
    std::list<std::string> viewers;
    for (ViewerTab* viewer : getViewersList_mt_safe()) viewers.push_back(viewer->getScriptName().toStdString());
    // The histograms are copied under their mutex and placed after it is released: placing a tab may save.
    for (PanelWidget* histogram : getHistograms_mt_safe()) viewers.push_back(histogram->getScriptName().toStdString());
    const int width = this->width();

    auto left = std::make_unique<SplitterSerialization>();
    left->orientation = 2;
    left->sizes = QStringLiteral("%1 %1").arg(std::max(1, height() / 2)).toStdString();
    left->children.resize(2);
    left->children[0].pane = paneRecord("pane1", true, viewers, 0);
    left->children[1].pane = paneRecord("pane3", false, {"nodeGraph", "curveEditor", "dopeSheetEditor"}, 0);

    auto main = std::make_unique<SplitterSerialization>();
    main->orientation = 1;
    main->sizes = QStringLiteral("%1 %2").arg(static_cast<int>(0.65 * width)).arg(static_cast<int>(0.35 * width)).toStdString();
    main->children.resize(2);
    main->children[0].splitter = std::move(left);
    main->children[1].pane = paneRecord("pane2", false, {"properties"}, 0);

    GuiLayoutSerialization layout;
    auto window = std::make_unique<ApplicationWindowSerialization>();
    window->isMainWindow = true;
    // The built-in layout keeps the window where it is.
    window->x = pos().x();
    window->y = pos().y();
    window->w = this->width();
    window->h = height();
    window->childType = ApplicationWindowSerialization::eChildSplitter;
    window->splitter = std::move(main);
    layout.windows.push_back(std::move(window));
    restoreWorkspaceLayout(this, layout);
    _imp->toolbarSplitter->setSizes({_imp->leftToolBar->sizeHint().width(), width});
}

void Gui::createDefaultLayoutInternal(bool wipePrevious) {
    const std::string path =
        appPTR && appPTR->getCurrentSettings() ? appPTR->getCurrentSettings()->getDefaultLayoutFile() : std::string();
    // A folder opens for reading on this system but holds no layout: like a missing file, it leaves the built-in one.
    if (!path.empty() && isRegularFile(path) && std::ifstream(path).good()) {
        // The preferred layout is read and checked before the workspace is touched.
        if (importLayoutFile(path, wipePrevious)) return;
        // The error has been shown; the built-in layout takes its place.
        if (wipePrevious) wipeLayout();
        if (getPanesCount() == 0) createDefaultLayout1();
        return;
    }
    if (wipePrevious) wipeLayout();
    createDefaultLayout1();
}

namespace {

/// The keyboard focus after the workspace was rebuilt. The widget that had it is taken away for a while, and the
/// focus moves on to another field or nowhere; a window left without a focus widget gives it, once active again, to
/// the first field of its chain (the panel limit of the properties bin, for one), which a key typed next would
/// change. Unless the widget that had it has it still, the node graph takes it, or else the window itself.
void refocusAfterRestore(Gui& window, const QPointer<QWidget>& before) {
    QWidget* now = window.focusWidget();
    if (now && now == before && now->isVisible()) return;
    QWidget* graph = window.getNodeGraph();
    if (graph && graph->isVisible()) {
        graph->setFocus(Qt::OtherFocusReason);
    } else {
        window.setFocus(Qt::OtherFocusReason);
    }
}

}  // namespace

void Gui::restoreDefaultLayout() {
    const QPointer<QWidget> focused = focusWidget();
    createDefaultLayoutInternal(true);
    refocusAfterRestore(*this, focused);
    // The graphs take new panes and sizes: frame their nodes again, as after a project load.
    centerAllNodeGraphsWithTimer();
}

void Gui::restoreLayout(bool wipePrevious, bool useDefaultLayout, const GuiLayoutSerialization& layout) {
    if (useDefaultLayout) {
        if (wipePrevious) wipeLayout();
        createDefaultLayout1();
        return;
    }
    // The whole record is checked before the workspace is touched.
    const char* why = nullptr;
    if (!isRestorableLayout(layout, &why)) throw std::runtime_error(why ? why : "The layout cannot be restored");
    // A record that gives no pane, such as one of the first layout form, leaves the built-in layout.
    // The workspace's restore floats the panels that the record keeps in windows of their own.
    if (!restoreWorkspaceLayout(this, layout)) {
        wipeLayout();
        createDefaultLayout1();
        restoreFloatingPanels(layout);
    }
    _imp->toolbarSplitter->setSizes({_imp->leftToolBar->sizeHint().width(), width()});
}

void Gui::restoreFloatingPanels(const GuiLayoutSerialization& layout) {
    for (const auto& window : layout.windows) {
        if (window->splitter || window->pane || window->panelName.empty()) continue;
        DockablePanel* panel = nullptr;
        if (window->panelName == kProjectSettingsPanelName) {
            panel = _imp->projectSettingsPanel;
        } else if (const GuiAppInstancePtr app = getApp(); app && app->getProject()) {
            // The node's full name reaches a node inside a group as well; a top-level node's is its script name.
            const NodePtr node = app->getProject()->getNodeByFullySpecifiedName(window->panelName);
            const auto item = node ? std::dynamic_pointer_cast<NodeGui>(node->getNodeGui()) : NodeGuiPtr();
            if (item && node->isActivated()) {
                item->ensurePanelCreated();
                panel = item->getSettingsPanel();
            }
        }
        if (!panel) continue;
        QWidget* floating = panel->isFloating() ? panel->getFloatingWindow() : panel->floatPanel();
        if (!floating) continue;
        // Brought onto a screen as every restored window is: one stored off every screen could not be reached.
        const QSize size = window->w > 0 && window->h > 0 ? QSize(window->w, window->h) : floating->size();
        placeOnScreen(floating, QPoint(window->x, window->y), size);
    }
}

void Gui::readLayoutFile(const std::string& path, GuiLayoutSerialization* layout) {
    std::ifstream stream(path);
    if (!stream) throw std::runtime_error("Failed to open file: " + path);
    readLayoutArchive(stream, layout);
}

bool Gui::writeLayoutFile(const std::string& path) {
    GuiLayoutSerialization layout;
    layout.initialize(this);
    std::ostringstream text;
    try {
        writeLayoutArchive(text, layout);
    } catch (const std::exception&) {
        errorDialog(QCoreApplication::translate("Gui", "Error").toStdString(),
                    QCoreApplication::translate("Gui", "Failed to save the layout").toStdString(), false);
        return false;
    }
    // Written to a uniquely named file beside, then renamed over: a failed write leaves the previous file whole,
    // and no other file of that folder is touched.
    QSaveFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly)) {
        errorDialog(QCoreApplication::translate("Gui", "Error").toStdString(),
                    (QCoreApplication::translate("Gui", "Failed to open file ").toStdString() + path), false);
        return false;
    }
    const std::string bytes = text.str();
    if (file.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size()) ||
        !file.commit()) {
        errorDialog(QCoreApplication::translate("Gui", "Error").toStdString(),
                    QCoreApplication::translate("Gui", "Failed to save the layout").toStdString(), false);
        return false;
    }
    return true;
}

bool Gui::importLayoutFile(const std::string& path, bool wipePrevious) {
    std::ifstream stream(path);
    if (!stream) {
        errorDialog(QCoreApplication::translate("Gui", "Error").toStdString(),
                    QCoreApplication::translate("Gui", "Failed to open file: ").toStdString() + path, false);
        return false;
    }
    GuiLayoutSerialization layout;
    const QPointer<QWidget> focused = focusWidget();
    const auto refocus = qScopeGuard([&] { refocusAfterRestore(*this, focused); });
    try {
        readLayoutArchive(stream, &layout);
        restoreLayout(wipePrevious, false, layout);
    } catch (const std::exception& error) {
        errorDialog(QCoreApplication::translate("Gui", "Error").toStdString(),
                    QCoreApplication::translate("Gui", "Exception occured when opening file %1: %2")
                        .arg(QString::fromStdString(path), QString::fromUtf8(error.what()))
                        .toStdString(),
                    false);
        if (getPanesCount() == 0) createDefaultLayout1();
        return false;
    }
    centerAllNodeGraphsWithTimer();
    return true;
}

void Gui::exportLayout() {
    SequenceFileDialog dialog(this, {"oxl"}, false, SequenceFileDialog::eFileDialogModeSave,
                              _imp->lastSaveProjectDir.toStdString(), this, false);
    if (dialog.exec() != QDialog::Accepted) return;
    QString path = QString::fromStdString(dialog.filesToSave());
    if (path.isEmpty()) return;
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    if (name.mid(name.lastIndexOf(QLatin1Char('.')) + 1) != QLatin1String("oxl") || !name.contains(QLatin1Char('.'))) {
        path += QStringLiteral(".oxl");
        // The dialog asked about the name as typed; the file written is another one, and may exist too.
        if (QFileInfo::exists(path) &&
            questionDialog(
                QCoreApplication::translate("Gui", "Existing file").toStdString(),
                QCoreApplication::translate("Gui", "The file %1 already exists.\nWould you like to replace it?")
                    .arg(path)
                    .toStdString(),
                false, eStandardButtonYes | eStandardButtonNo, eStandardButtonYes) != eStandardButtonYes) {
            return;
        }
    }
    // The next layout or project saved starts in the folder chosen here, as after saving a project. A folder that is
    // not there is no place to start in: the write below fails, and the folder the user came from stays.
    const QString folder = path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
    if (QFileInfo(folder).isDir()) _imp->lastSaveProjectDir = folder;
    writeLayoutFile(path.toStdString());
}

void Gui::importLayout() {
    SequenceFileDialog dialog(this, {"oxl"}, false, SequenceFileDialog::eFileDialogModeOpen,
                              _imp->lastLoadProjectDir.toStdString(), this, false);
    if (dialog.exec() != QDialog::Accepted) return;
    const std::string path = dialog.selectedFiles();
    if (path.empty()) return;
    const QString chosen = QString::fromStdString(path);
    const QString folder = chosen.left(chosen.lastIndexOf(QLatin1Char('/')) + 1);
    if (QFileInfo(folder).isDir()) _imp->lastLoadProjectDir = folder;
    importLayoutFile(path, true);
}

}  // namespace Ombrix
