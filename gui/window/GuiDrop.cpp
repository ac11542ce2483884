#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHash>
#include <QMimeData>
#include <QPointer>
#include <QSet>
#include <algorithm>

#include "engine/app/AppManager.h"
#include "engine/app/CreateNodeArgs.h"
#include "engine/base/sequences/FileNameContent.h"
#include "engine/base/sequences/FilePattern.h"
#include "engine/base/sequences/SequenceFromFiles.h"
#include "engine/group/NodeGroup.h"
#include "engine/node/Node.h"
#include "gui/app/GuiAppInstance.h"
#include "gui/filedialog/SequenceFileDialog.h"
#include "gui/nodegraph/NodeGraph.h"
#include "gui/window/GuiPrivate.h"
#include "gui/window/StandardPanes.h"

namespace Ombrix {

using FileSequences::FileNameContent;
using FileSequences::SequenceFromFiles;

namespace {

bool isProjectOrScript(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == QLatin1String("oxp") || suffix == QLatin1String("py");
}

/// Whether the reader of `sequence` would read a file that the drop did not give, to which a link leads from outside
/// the file's folder: a reader takes every file of its pattern's numbering on the disk, not only those dropped.
bool readsALinkLeftOut(const SequenceFromFiles& sequence, const QSet<QString>& given) {
    if (sequence.isSingleFile()) return false;
    FileSequences::FrameViewFileMap onDisk;
    if (!FileSequences::filesListFromPattern(sequence.generateValidSequencePattern(), &onDisk)) return false;
    for (const std::string& name : FileSequences::sequenceFromPatternToFilesList(onDisk)) {
        const QFileInfo file(QString::fromStdString(name));
        if (given.contains(file.absoluteFilePath()) || !file.isSymLink()) continue;
        const QString folder = QFileInfo(file.absolutePath()).canonicalFilePath() + QLatin1Char('/');
        const QString target = file.canonicalFilePath();
        if (target.isEmpty() || !target.startsWith(folder)) return true;
    }
    return false;
}

}  // namespace

void Gui::fileSequencesFromUrls(const QList<QUrl>& urls, std::vector<std::shared_ptr<SequenceFromFiles>>* sequences) {
    // Projects and scripts count only when dropped themselves, each on its own; inside folders only images count.
    // Everything keeps its place in the drop, a sequence that of its first file: a script dropped after images runs
    // once their readers exist, and one dropped before them, before.
    std::vector<std::pair<int, std::shared_ptr<SequenceFromFiles>>> placed;
    QStringList files;
    QHash<QString, int> positions;
    int position = 0;
    // A file that the drop gives twice, as a folder and a file inside it both dropped do, opens once.
    QSet<QString> taken;
    const auto firstTime = [&taken](const QString& file) {
        const QString key = QFileInfo(file).absoluteFilePath();
        if (taken.contains(key)) return false;
        taken.insert(key);
        return true;
    };
    const auto addImage = [&](const QString& file) {
        if (!firstTime(file)) return;
        positions.insert(file, position);
        files.push_back(file);
        ++position;
    };
    for (const QUrl& url : urls) {
        const QString path = url.toLocalFile();
        if (path.isEmpty()) continue;
        const QFileInfo info(path);
        if (info.isDir()) {
            QStringList below;
            QDir dir(path);
            SequenceFileDialog::appendFilesFromDirRecursively(&dir, &below);
            for (const QString& file : below) {
                if (!isProjectOrScript(file)) addImage(file);
            }
        } else if (isProjectOrScript(path)) {
            if (!firstTime(path)) continue;
            auto single = std::make_shared<SequenceFromFiles>(false);
            single->tryInsertFile(FileNameContent(info.absoluteFilePath().toStdString()), false);
            placed.emplace_back(position++, single);
        } else {
            addImage(info.absoluteFilePath());
        }
    }
    std::vector<std::string> extensions;
    if (appPTR) appPTR->getSupportedReaderFileFormats(&extensions);
    QStringList accepted;
    for (const std::string& extension : extensions) accepted.push_back(QString::fromStdString(extension).toLower());
    // Grouped as the file dialog groups them, so that a drop makes the readers of the sequences that it shows. A
    // sequence whose numbering takes in a link that the drop left out would read it all the same: it is left out.
    const QSet<QString> given(files.begin(), files.end());
    for (auto& sequence : SequenceFileDialog::fileSequencesFromFilesList(files, accepted)) {
        if (readsALinkLeftOut(*sequence, given)) continue;
        int first = position;
        for (const auto& frame : sequence->getFrameIndexes()) {
            first = std::min(first, positions.value(QString::fromStdString(frame.second.absoluteFileName()), position));
        }
        placed.emplace_back(first, std::move(sequence));
    }
    std::stable_sort(placed.begin(), placed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    sequences->clear();
    for (auto& entry : placed) sequences->push_back(std::move(entry.second));
}

void Gui::handleOpenFilesFromUrls(const QList<QUrl>& urls, const QPoint& globalPos) {
    std::vector<std::shared_ptr<SequenceFromFiles>> sequences;
    fileSequencesFromUrls(urls, &sequences);
    NodeGraph* graph = nullptr;
    for (QWidget* w = QApplication::widgetAt(globalPos); w && !graph; w = w->parentWidget()) {
        graph = qobject_cast<NodeGraph*>(w);
    }
    // A paste takes the pointer's place, which may be over another project's window: its graph is not ours to fill.
    const auto& groups = _imp->groupGraphs;
    if (graph && graph != _imp->nodeGraph && std::find(groups.begin(), groups.end(), graph) == groups.end()) {
        graph = nullptr;
    }
    if (!graph) graph = _imp->nodeGraph;
    if (!graph) return;
    // The inside of a Python plug-in that was not opened for editing takes no new node, as its graph refuses them
    // itself: no reader lands there. Projects and scripts of the drop still open and run.
    const bool locked = isLockedPlugInGraph(graph);
    // Guarded: a script of the drop may close the graph's window tab and delete it.
    const QPointer<NodeGraph> target(graph);
    const QPointF scenePos = graph->mapToScene(graph->mapFromGlobal(globalPos));
    double x = scenePos.x();
    const double y = scenePos.y();
    const GuiAppInstancePtr app = getApp();
    for (const auto& sequence : sequences) {
        if (sequence->empty()) continue;
        const QString first = QString::fromStdString(sequence->getFrameIndexes().begin()->second.absoluteFileName());
        const std::string extension = QString::fromStdString(sequence->fileExtension()).toLower().toStdString();
        if (extension == "oxp") {
            // A file gone since it was dropped, as one moved away while it was dragged, opens nothing: the user is
            // told, rather than left waiting for a project.
            if (!QFileInfo(first).isFile()) {
                _imp->reportMissingProjectFile(first);
                continue;
            }
            openProject(first.toStdString());
        } else if (extension == "py") {
            // Dropping a script is the user's own request to run it, as dropping a project is one to open it, so
            // it runs without a question. A script path that is only on the clipboard asks first (GuiKeys.cpp).
            if (_imp->scriptEditor) _imp->scriptEditor->sourceScript(first);
            ensureScriptEditorVisible();
        } else {
            if (locked) continue;
            const std::string pluginID = appPTR ? appPTR->getReaderPluginIDForFileType(extension) : std::string();
            if (pluginID.empty()) {
                // The text and its title stand untranslated, as the reader's own messages do.
                errorDialog("Reader", "No plugin capable of decoding " + extension + " was found.", false);
                continue;
            }
            // A script of the same drop may have deleted the group whose graph the drop went into: a reader made
            // there would be out of sight and out of the project.
            const NodeCollectionPtr group = target ? target->getGroup() : NodeCollectionPtr();
            const auto* groupNode = dynamic_cast<const NodeGroup*>(group.get());
            if (!app || !group || (groupNode && (!groupNode->getNode() || !groupNode->getNode()->isActivated()))) {
                continue;
            }
            CreateNodeArgs args(pluginID, group);
            args.setProperty<double>(kCreateNodeArgsPropNodeInitialPosition, x, 0, false);
            args.setProperty<double>(kCreateNodeArgsPropNodeInitialPosition, y, 1, false);
            args.addInitialParamValue<std::string>("filename", sequence->generateValidSequencePattern());
            // A dropped file lands where it was dropped, not beside whatever node is selected.
            args.setProperty<bool>(kCreateNodeArgsPropAutoConnect, false);
            if (const NodePtr node = app->createNode(args)) {
                double w = 0, h = 0;
                node->getSize(&w, &h);
                x += 10 + w;
            }
        }
    }
}

void Gui::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls()) event->accept();
}

void Gui::dragMoveEvent(QDragMoveEvent* event) {
    if (event->mimeData()->hasUrls()) event->accept();
}

void Gui::dragLeaveEvent(QDragLeaveEvent* event) {
    event->accept();
}

void Gui::dropEvent(QDropEvent* event) {
    if (!event->mimeData()->hasUrls()) return;
    event->accept();
    handleOpenFilesFromUrls(event->mimeData()->urls(), mapToGlobal(event->pos()));
}

}  // namespace Ombrix
