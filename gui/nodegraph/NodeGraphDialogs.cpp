// The graph's popups: node creation, find, and rename.

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

#include "engine/app/AppInstance.h"
#include "engine/app/AppManager.h"
#include "engine/app/CreateNodeArgs.h"
#include "engine/app/Dialogs.h"
#include "engine/node/Node.h"
#include "gui/nodegraph/FindNodeDialog.h"
#include "gui/nodegraph/NodeCreationDialog.h"
#include "gui/nodegraph/NodeGraphPrivate.h"
#include "gui/nodegraph/NodeGraphTextItem.h"
#include "gui/nodegraph/NodeGui.h"
#include "gui/nodegraph/RenameNodeUndoRedoCommand.h"

namespace Ombrix {

void NodeGraph::onNodeCreationDialogFinished(bool accepted) {
    auto* dialog = qobject_cast<NodeCreationDialog*>(sender());
    if (!dialog) return;
    int major = -1;
    const QString pluginID = dialog->getNodeName(&major, accepted);
    // A node may ask something as it is made (a Read asks for its file): the popup is gone by then, from the screen
    // too. The window server hears of the hide, and the graph draws what it uncovered at once, before any modal dialog
    // opens: what the server kept under the popup may be older than the graph.
    const QRect covered = dialog->frameGeometry();
    dialog->hide();
    QWidget* view = viewport();
    view->repaint(QRect(view->mapFromGlobal(covered.topLeft()), covered.size()).intersected(view->rect()));
    QGuiApplication::sync();
    if (accepted) {
        _imp->lastNodeCreatedName = pluginID.toStdString();
        const AppInstancePtr app = getApp();
        if (app && appPTR && !pluginID.isEmpty() && appPTR->getPluginsList().count(pluginID.toStdString())) {
            const QPointF scenePos = _imp->cursorInScene();
            CreateNodeArgs args(pluginID.toStdString(), getGroup());
            args.setProperty<double>(kCreateNodeArgsPropNodeInitialPosition, scenePos.x(), 0);
            args.setProperty<double>(kCreateNodeArgsPropNodeInitialPosition, scenePos.y(), 1);
            args.setProperty<int>(kCreateNodeArgsPropPluginVersion, major, 0);
            app->createNode(args);
        }
    }
    dialog->close();
    giveKeysBack();
}

void NodeGraph::giveKeysBack() {
    // The popup took the keyboard when it opened; without a window manager nothing gives it back to the window.
    window()->activateWindow();
    setFocus(Qt::OtherFocusReason);
}

void NodeGraph::popFindDialog(const QPoint& pos) {
    auto* dialog = new FindNodeDialog(this, this);
    connect(dialog, &QDialog::rejected, this, &NodeGraph::onFindNodeDialogFinished);
    connect(dialog, &QDialog::accepted, this, &NodeGraph::onFindNodeDialogFinished);
    const QSize hint = dialog->sizeHint();
    dialog->move(pos.isNull() ? QCursor::pos() - QPoint(hint.width() / 2, hint.height() / 2) : pos);
    dialog->raise();
    dialog->show();
    // A popup goes where it is put: opened near an edge of the screen, it would reach past it, its button and the
    // count of results out of sight.
    NodeGraphPrivate::keepOnScreen(dialog, pos.isNull() ? QCursor::pos() : pos);
}

void NodeGraphPrivate::keepOnScreen(QWidget* popup, const QPoint& near) {
    const QScreen* screen = QGuiApplication::screenAt(near);
    if (!screen) screen = popup->screen();
    if (!screen) return;
    // Its size is known once it is shown.
    const QRect room = screen->availableGeometry();
    const QRect frame = popup->frameGeometry();
    const int x = std::clamp(frame.x(), room.left(), std::max(room.left(), room.right() + 1 - frame.width()));
    const int y = std::clamp(frame.y(), room.top(), std::max(room.top(), room.bottom() + 1 - frame.height()));
    if (x != frame.x() || y != frame.y()) popup->move(popup->pos() + QPoint(x - frame.x(), y - frame.y()));
}

void NodeGraph::onFindNodeDialogFinished() {
    if (auto* dialog = qobject_cast<FindNodeDialog*>(sender())) dialog->deleteLater();
}

void NodeGraph::renameNode() {
    if (_imp->selection.size() != 1) {
        Dialogs::errorDialog(
            QCoreApplication::translate("NodeGraph", "Rename node").toStdString(),
            QCoreApplication::translate("NodeGraph", "You must select exactly 1 node to rename.").toStdString());
        return;
    }
    const NodeGuiPtr item = _imp->selection.front();
    const QPointF inItem = item->mapFromParent(item->getPos_mt_safe());
    const QPoint global = mapToGlobal(mapFromScene(item->mapToScene(inItem)));
    // Across centred on the node, below its top.
    const auto place = [global](const QSize& size) {
        return QPoint(global.x() - size.width() / 2, global.y() + size.height() / 2);
    };
    openRenameNodeDialog(item, this, place, this, [this](QUndoCommand* command) { pushUndoCommand(command); });
}

}  // namespace Ombrix
