#include "gui/dialogs/NodePresets.h"

#include <QCoreApplication>
#include <QPointer>
#include <QString>
#include <QUndoStack>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "engine/app/Dialogs.h"
#include "engine/base/system/AtomicFile.h"
#include "engine/node/Node.h"
#include "engine/serialization/NodeSerialization.h"
#include "engine/serialization/archive/Records.h"
#include "engine/serialization/archive/XmlArchive.h"
#include "gui/app/NodeClipBoard.h"
#include "gui/nodegraph/LoadNodePresetsCommand.h"
#include "gui/nodegraph/NodeClipBoardArchive.h"
#include "gui/nodegraph/NodeGui.h"
#include "gui/panel/DockablePanel.h"

namespace Ombrix {

namespace {

QString tr(const char* text) {
    return QCoreApplication::translate("NodeSettingsPanel", text);
}

void presetsError(const std::string& message) {
    Dialogs::errorDialog("Presets", message);  // the title stands untranslated
}

}  // namespace

std::string presetsFileName(const std::string& chosen) {
    static const std::string extension = ".oxs";
    if (chosen.size() < 4 || chosen.compare(chosen.size() - 4, 4, extension) != 0) return chosen + extension;
    return chosen;
}

void writeNodePresets(const std::string& path, const std::list<NodeSerializationPtr>& nodes) {
    const std::string text = writeXmlArchive([&](XmlWriter& archive) {
        int count = int(nodes.size());
        archive << boost::serialization::make_nvp("NodesCount", count);
        for (const NodeSerializationPtr& node : nodes) archive << boost::serialization::make_nvp("Node", *node);
    });
    replaceFileAtomically(path, text);
}

std::list<NodeSerializationPtr> readNodePresets(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error(tr("Failed to open file: ").toStdString() + path);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::list<NodeSerializationPtr> nodes;
    try {
        readXmlArchive(text, [&](XmlReader& archive) {
            int count = 0;
            archive >> boost::serialization::make_nvp("NodesCount", count);
            // A file that holds no node has nothing to check nor load.
            if (count <= 0) throwDamagedArchive("NodesCount");
            for (int i = 0; i < count; ++i) {
                auto node = std::make_shared<NodeSerialization>();
                archive >> boost::serialization::make_nvp("Node", *node);
                nodes.push_back(node);
            }
        });
    } catch (const std::exception& e) {
        // The reader's own words ("input stream error") tell the user neither which file nor what is wrong.
        throw std::runtime_error(tr("%1 is damaged or is not a presets file: it could not be read (%2).")
                                     .arg(QString::fromStdString(path), QString::fromUtf8(e.what()))
                                     .toStdString());
    }
    return nodes;
}

bool exportNodePresets(const NodeGuiPtr& item, const std::string& chosen) {
    const NodePtr node = item ? item->getNode() : NodePtr();
    if (!node || chosen.empty()) return false;
    const std::string path = presetsFileName(chosen);
    // The node first, then the child instances of a multi-instance node, in the order of its panel of instances.
    std::list<NodeSerializationPtr> nodes;
    item->serializeInternal(&nodes);
    try {
        writeNodePresets(path, nodes);
    } catch (const std::system_error& e) {
        // The file is replaced whole, so that a failure leaves the old one: opening, writing and the replacement
        // fail alike, and the system's reason tells which (a folder that is not there, a full disk).
        presetsError(tr("Failed to open file %1.").arg(QString::fromStdString(path)).toStdString() + '\n' +
                     e.code().message());
        return false;
    } catch (const std::exception& e) {
        presetsError(e.what());
        return false;
    }
    return true;
}

bool importNodePresets(const NodeGuiPtr& item, const std::string& path, DockablePanel* panel) {
    const NodePtr node = item ? item->getNode() : NodePtr();
    if (!node || path.empty()) return false;
    {
        std::ifstream probe(path, std::ios::binary);
        if (!probe) {
            presetsError(tr("Failed to open file: ").toStdString() + path);
            return false;
        }
    }
    std::list<NodeSerializationPtr> nodes;
    try {
        nodes = readNodePresets(path);
    } catch (const std::exception& e) {
        presetsError(e.what());
        return false;
    }
    const std::string stored = nodes.front()->pluginID;
    if (stored != node->getPluginID()) {
        presetsError(tr("You cannot load %1 which are presets for the plug-in %2 on the plug-in %3.")
                         .arg(QString::fromStdString(path), QString::fromStdString(stored),
                              QString::fromStdString(node->getPluginID()))
                         .toStdString());
        return false;
    }
    // A presets file may come from anywhere, and the expressions and callbacks it holds run once it is loaded: those
    // come in only once the user agrees.
    NodeClipBoard read;
    read.nodes = nodes;
    if (holdsPython(read)) {
        // While the question waits, a script or a callback may destroy the node, which takes its panel with it.
        const QPointer<DockablePanel> livePanel = panel;
        const StandardButtonEnum answer = Dialogs::questionDialog(
            tr("Presets").toStdString(),
            tr("The presets in %1 hold Python code (expressions or callbacks), or load a project that may hold some, "
               "which will run in this project.\nLoad them?")
                .arg(QString::fromStdString(path))
                .toStdString(),
            false, eStandardButtonYes | eStandardButtonNo, eStandardButtonNo);
        if (answer != eStandardButtonYes || (panel && !livePanel) || !node->isActivated()) return false;
    }
    // Through the panel, as its own edits go: a load that makes the node rebuild its parameters (a reader's or
    // writer's file name) then leaves no step behind, as those edits do, instead of a step whose undo would rebuild
    // the panel, and clear the history, while the history runs it.
    // A load that fails gives the node its own state back and throws before the step joins the history.
    auto command = std::make_unique<LoadNodePresetsCommand>(item, nodes);
    try {
        if (panel) {
            panel->pushUndoCommand(command.get());
            command.release();
        } else if (QUndoStack* stack = item->getUndoStack()) {
            stack->push(command.get());
            command.release();
        } else {
            command->redo();
        }
    } catch (const std::exception& e) {
        presetsError(tr("Failed to load the presets of %1: %2").arg(QString::fromStdString(path), e.what()).toStdString());
        return false;
    }
    return true;
}

}  // namespace Ombrix
