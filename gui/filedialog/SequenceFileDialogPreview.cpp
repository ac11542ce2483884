// The file dialog's preview of the selection, dropped files turned into sequences, and the dialog's closing.

#include <QCloseEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <QHBoxLayout>
#include <map>
#include <unordered_set>

#include "engine/app/AppInstance.h"
#include "engine/app/CreateNodeArgs.h"
#include "engine/base/browser/DirectoryListing.h"
#include "engine/base/sequences/FileNameContent.h"
#include "engine/base/sequences/SequenceFromFiles.h"
#include "engine/base/time/TimeLine.h"
#include "engine/effect/EffectInstance.h"
#include "engine/knobs/types/KnobFile.h"
#include "engine/node/Node.h"
#include "engine/project/Project.h"
#include "engine/viewer/ViewerInstance.h"
#include "gui/app/GuiAppInstance.h"
#include "gui/filedialog/SequenceFileDialog.h"
#include "gui/nodegraph/NodeGraph.h"
#include "gui/nodegraph/NodeGui.h"
#include "gui/panes/TabWidget.h"
#include "gui/viewer/ViewerGL.h"
#include "gui/viewer/ViewerTab.h"
#include "gui/widgets/Button.h"
#include "gui/window/Gui.h"

namespace Ombrix {

namespace {

constexpr char kPreviewViewerName[] = "Ombrix_File_Dialog_Preview_Provider_Viewer";
constexpr char kPreviewReaderName[] = "Ombrix_File_Dialog_Preview_Provider_Reader";

/// Whether the canonical path `canonical` is the folder `root` (canonical too) or lies below it.
bool liesWithin(const QString& canonical, const QString& root) {
    if (canonical.isEmpty()) return false;
    return canonical == root || canonical.startsWith(root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/'));
}

void walk(const QDir& dir, const QString& root, QStringList* files, std::unordered_set<std::string>* visited) {
    // A folder is walked once, however many links lead to it: a link to an ancestor ends here. A link that leads out
    // of the folder walked brings nothing in: what it reaches was not given.
    const QString canonical = QFileInfo(dir.absolutePath()).canonicalFilePath();
    if (!liesWithin(canonical, root) || !visited->insert(canonical.toStdString()).second) return;
    for (const QString& entry : dir.entryList()) {
        if (entry == QLatin1String(".") || entry == QLatin1String("..")) continue;
        const QString path = dir.absoluteFilePath(entry);
        const QFileInfo info(path);
        if (info.isDir()) {
            walk(QDir(path), root, files, visited);
        } else if (!info.isSymLink() || liesWithin(info.canonicalFilePath(), root)) {
            files->push_back(path);
        }
    }
}

}  // namespace

std::vector<std::shared_ptr<FileSequences::SequenceFromFiles>> SequenceFileDialog::fileSequencesFromFilesList(
    const QStringList& files, const QStringList& supportedFileTypes) {
    std::vector<std::shared_ptr<FileSequences::SequenceFromFiles>> sequences;
    for (const QString& file : files) {
        const FileSequences::FileNameContent content(file.toUtf8().toStdString());
        const QString extension = QString::fromUtf8(content.getExtension().c_str());
        if (!supportedFileTypes.contains(extension, Qt::CaseInsensitive)) continue;
        if (!joinFileSequence(sequences, content, true)) {
            sequences.push_back(std::make_shared<FileSequences::SequenceFromFiles>(content, false));
        }
    }
    return sequences;
}

void SequenceFileDialog::appendFilesFromDirRecursively(QDir* currentDir, QStringList* files) {
    std::unordered_set<std::string> visited;
    walk(*currentDir, QFileInfo(currentDir->absolutePath()).canonicalFilePath(), files, &visited);
}

// The link from a typed extension to the file type is in the navigation file (onSelectionLineEditing).

void SequenceFileDialog::onTogglePreviewButtonClicked(bool toggled) {
    if (!_togglePreviewButton || !_preview) return;
    _togglePreviewButton->setDown(toggled);
    if (!_preview->viewerNode) createViewerPreviewNode();
    ViewerTab* pane = _preview->viewerUI;
    if (!pane) {
        // No viewer could be made: the preview stays off.
        _togglePreviewButton->setChecked(false);
        _togglePreviewButton->setDown(false);
        return;
    }
    if (!toggled) {
        if (pane->isVisible()) pane->hide();
        return;
    }
    if (!pane->parentWidget()) {
        _centerAreaLayout->addWidget(pane, 0);
        widenForPreview(static_cast<QWidget*>(pane)->sizeHint().width() + _centerAreaLayout->spacing());
    }
    if (pane->isHidden()) pane->show();
    refreshPreviewAfterSelectionChange();
}

void SequenceFileDialog::widenForPreview(int extra) {
    // The window grows by the preview's width, as far as the screen allows, so that the file list keeps its own.
    QScreen* screen = windowHandle() ? windowHandle()->screen() : QGuiApplication::primaryScreen();
    if (!screen || extra <= 0) return;
    const QRect available = screen->availableGeometry();
    const int frame = frameGeometry().width() - width();
    const int wanted = std::min(width() + extra, available.width() - frame);
    if (wanted <= width()) return;
    resize(wanted, height());
    // A window pushed past the screen's right edge moves back onto it.
    const int overflow = frameGeometry().right() - available.right();
    if (overflow > 0) move(std::max(available.left(), x() - overflow), y());
}

void SequenceFileDialog::createViewerPreviewNode() {
    if (!_gui || !_gui->getApp() || !_preview) return;
    CreateNodeArgs args("velkafx.built-in.Viewer", NodeCollectionPtr());
    args.setProperty<std::string>(kCreateNodeArgsPropNodeInitialName, kPreviewViewerName);
    args.setProperty<bool>(kCreateNodeArgsPropOutOfProject, true);
    // Nothing of the user's graph changes: no undo step, no connection to the selected node, no panel, and the
    // graph keeps its selection.
    args.disableInteraction();
    NodeGraph* graph = _gui->getNodeGraph();
    const NodesGuiList selection = graph ? graph->getSelectedNodes() : NodesGuiList();
    // The new viewer passes through a pane of the window on its way here: that pane keeps the tab it showed.
    std::map<TabWidget*, PanelWidget*> shown;
    for (TabWidget* pane : _gui->getPanes_mt_safe()) shown[pane] = pane->currentWidget();
    // and the panel that the window hands its keys to keeps them.
    PanelWidget* const keys = _gui->getCurrentPanelFocus();
    const NodePtr viewer = _gui->getApp()->createNode(args);
    if (!viewer) return;
    _preview->viewerNode = viewer;
    _preview->viewerNodeGui = std::dynamic_pointer_cast<NodeGui>(viewer->getNodeGui());
    if (const NodeGuiPtr& item = _preview->viewerNodeGui) {
        item->setVisible(false);
        if (NodeGraph* itemGraph = item->getDagGui()) {
            if (itemGraph == graph) {
                itemGraph->setSelection(selection);
            } else {
                itemGraph->deselectNode(item);
            }
        }
    }
    ViewerInstance* instance = viewer->isEffectViewer();
    auto* widget = instance ? dynamic_cast<ViewerGL*>(instance->getUiContext()) : nullptr;
    ViewerTab* pane = widget ? widget->getViewerTab() : nullptr;
    _preview->viewerUI = pane;
    if (!pane) return;
    pane->setAsFileDialogViewer();
    pane->setCustomTimeline(std::make_shared<TimeLine>());
    pane->setClipToProject(false);
    pane->setLeftToolbarVisible(false);
    pane->setRightToolbarVisible(false);
    pane->setTopToolbarVisible(false);
    pane->setInfobarVisible(false);
    pane->setPlayerVisible(false);
    // In a dialog the preview keeps the width it asks for, and the file list beside it takes the rest.
    pane->setSizePolicy(QSizePolicy::Preferred, pane->sizePolicy().verticalPolicy());
    if (TabWidget* where = pane->getParentPane()) {
        where->removeTab(pane, true);
        _gui->unregisterTab(pane);
        if (PanelWidget* before = shown[where]; before && before != pane) where->setCurrentWidget(before);
    }
    pane->setParent(nullptr);
    if (keys && keys != pane && _gui->getCurrentPanelFocus() != keys) keys->takeClickFocus();
}

NodePtr SequenceFileDialog::findOrCreatePreviewReader(const std::string& /*filetype*/) {
    if (!_preview) return NodePtr();
    if (_preview->readerNode) return _preview->readerNode;
    if (!_gui || !_gui->getApp()) return NodePtr();
    CreateNodeArgs args("velkafx.built-in.Read", NodeCollectionPtr());
    args.setProperty<bool>(kCreateNodeArgsPropOutOfProject, true);
    args.setProperty<bool>(kCreateNodeArgsPropNoNodeGUI, true);
    args.setProperty<bool>(kCreateNodeArgsPropSilent, true);
    args.setProperty<std::string>(kCreateNodeArgsPropNodeInitialName, kPreviewReaderName);
    if (const NodePtr reader = _gui->getApp()->createNode(args)) _preview->readerNode = reader;
    return _preview->readerNode;
}

void SequenceFileDialog::refreshPreviewAfterSelectionChange() {
    if (!_preview || !_preview->viewerUI || !_preview->viewerNode || !_preview->viewerUI->isVisible()) return;
    const QString file = QString::fromStdString(selectedFiles());
    const std::string extension = QFileInfo(file).suffix().toLower().toStdString();
    const NodePtr viewer = _preview->viewerNode;
    if (viewer->getInput(0)) viewer->disconnectInput(0);
    if (const ProjectPtr p = project()) p->setAutoSetProjectFormatEnabled(false);
    if (const NodePtr reader = findOrCreatePreviewReader(extension)) {
        if (const auto filename = std::dynamic_pointer_cast<KnobFile>(reader->getKnobByName("filename"))) {
            filename->setValue(file.toStdString(), ViewSpec::all(), 0);
        }
        viewer->connectInput(reader, 0);
        double first = 1, last = 1;
        if (EffectInstancePtr effect = reader->getEffectInstance()) {
            effect->getFrameRange_public(reader->getHashValue(), &first, &last);
        }
        _preview->viewerUI->setTimelineBounds(int(first), int(last));
        _preview->viewerUI->centerOn(SequenceTime(first), SequenceTime(last));
    }
    if (ViewerInstance* instance = viewer->isEffectViewer()) instance->renderCurrentFrame(true);
}

void SequenceFileDialog::teardownPreview() {
    if (_preview && _preview->viewerUI) {
        ViewerTab* pane = _preview->viewerUI;
        _centerAreaLayout->removeWidget(pane);
        pane->setParent(nullptr);
        pane->hide();
        if (const ProjectPtr p = project()) {
            if (p->isAutoSetProjectFormatEnabled() != _wasAutosetProjectFormatEnabled) {
                p->setAutoSetProjectFormatEnabled(_wasAutosetProjectFormatEnabled);
            }
        }
    }
}

void SequenceFileDialog::closeEvent(QCloseEvent* event) {
    teardownPreview();
    QDialog::closeEvent(event);
}

void SequenceFileDialog::done(int result) {
    teardownPreview();
    QDialog::done(result);
}

}  // namespace Ombrix
