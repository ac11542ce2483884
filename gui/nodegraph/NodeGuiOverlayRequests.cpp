// What a node's plug-in asks of the viewer that draws its overlays: a cursor over it, and a right-click menu that
// the plug-in fills through its menu parameter.

#include <QFileInfo>
#include <QMenu>

#include "engine/app/plugins/Plugin.h"
#include "engine/effect/EffectInstance.h"
#include "engine/effect/OverlaySupport.h"
#include "engine/knobs/types/KnobButton.h"
#include "engine/knobs/types/KnobChoice.h"
#include "engine/node/Node.h"
#include "gui/nodegraph/NodeGui.h"
#include "gui/shortcuts/ActionWithShortcut.h"
#include "gui/widgets/QtEnumConvert.h"

namespace Ombrix {

namespace {

/// The widget of the viewer that now draws the node's overlays, if it is one.
QWidget* overlayViewportOf(const NodePtr& node) {
    const EffectInstancePtr effect = node ? node->getEffectInstance() : nullptr;
    // The cast gives null when there is no viewport or when it is not a widget; callers treat both
    // as nothing to do.
    return effect ? dynamic_cast<QWidget*>(effect->getCurrentViewportForOverlays()) : nullptr;
}

}  // namespace

// A cursor without a Qt shape leaves the present one in place, except the default, which gives the
// widget back its inherited cursor.
void NodeGui::setCurrentCursor(CursorEnum cursor) {
    QWidget* viewport = overlayViewportOf(getNode());
    if (!viewport) return;
    Qt::CursorShape shape = Qt::ArrowCursor;
    if (QtEnumConvert::toQtCursor(cursor, &shape)) viewport->setCursor(shape);
    else if (cursor == eCursorDefault) viewport->unsetCursor();
}

// Tries the file name as given, then inside the plug-in's resources: hand.png with resources in
// /plug/res becomes /plug/res/hand.png. False means that the cursor was left unchanged.
bool NodeGui::setCurrentCursor(const QString& customCursorFile) {
    const NodePtr node = getNode();
    QWidget* viewport = overlayViewportOf(node);
    if (!viewport || customCursorFile.isEmpty()) return false;
    QString path = customCursorFile;
    if (!QFileInfo::exists(path)) {
        QString resources = QString::fromUtf8(node->getPluginResourcesPath().c_str());
        if (!resources.endsWith('/')) resources += '/';
        path = resources + customCursorFile;
    }
    if (!QFileInfo::exists(path)) return false;
    const QPixmap pixmap(path);
    // The file exists but could not be loaded as an image.
    if (pixmap.isNull()) return false;
    // With no hot spot given, Qt uses the centre of the picture.
    viewport->setCursor(QCursor(pixmap));
    return true;
}


// Each entry's id is the name of a button parameter on the same node; entries that match no button
// are skipped.
void NodeGui::onRightClickMenuKnobPopulated() {
    const NodePtr node = getNode();
    QWidget* viewport = overlayViewportOf(node);
    if (!viewport) return;
    const auto menuKnob = std::dynamic_pointer_cast<KnobChoice>(node->getKnobByName("OmbrixOfxParamRightClickMenu"));
    if (!menuKnob) return;
    const std::vector<ChoiceOption> entries = menuKnob->getEntries_mt_safe();
    if (entries.empty()) return;
    const std::string group = node->getPlugin() ? node->getPlugin()->getPluginShortcutGroup().toStdString() : "";
    // The menu lives only for this call, and exec blocks until it closes, so the chosen action
    // still exists when its slot runs.
    QMenu menu(viewport);
    for (const ChoiceOption& entry : entries) {
        const auto button = std::dynamic_pointer_cast<KnobButton>(node->getKnobByName(entry.id));
        if (!button) continue;
        auto* action = new ActionWithShortcut(group, button->getName(), button->getLabel(), &menu, true);
        if (button->getIsCheckable()) {
            action->setCheckable(true);
            action->setChecked(button->getValue());
        }
        connect(action, &QAction::triggered, this, &NodeGui::onRightClickActionTriggered);
        menu.addAction(action);
    }
    menu.exec(QCursor::pos());
}

// Works only as a slot, since the action comes from sender(). The button is looked up again by the
// name the action carries, so one removed meanwhile is ignored.
void NodeGui::onRightClickActionTriggered() {
    const auto* action = qobject_cast<ActionWithShortcut*>(sender());
    const NodePtr node = getNode();
    if (!action || !node || action->actionShortcuts().empty()) return;
    const std::string id = action->actionShortcuts().front().first.toStdString();
    const auto button = std::dynamic_pointer_cast<KnobButton>(node->getKnobByName(id));
    if (!button) return;
    if (button->getIsCheckable()) {
        // Toggles from the parameter's value, not from the action's check mark.
        button->setValue(!button->getValue());
    } else {
        button->trigger();
    }
}

}  // namespace Ombrix
