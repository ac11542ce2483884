/*
 * Fills the right-click menu of a parameter's control with the entries that its present state
 * permits. createAnimationMenu settles which dimension the click stands for, gathers flags on
 * keys, links and enabled state, then adds the entries group by group from those flags. The state
 * is read while filling, so the menu has to be filled again before it is shown again. Most actions
 * carry their dimension as data, -1 standing for all dimensions, and each is connected to a slot
 * of the same object. The file-local helpers read the keys that the user sees and put the master
 * of a link into words.
 */
#include <QCoreApplication>
#include <QMenu>
#include <algorithm>

#include "engine/knobs/core/KnobI.h"
#include "engine/animation/Curve.h"
#include "engine/app/AppInstance.h"
#include "engine/effect/EffectInstance.h"
#include "engine/group/NodeGroup.h"
#include "engine/knobs/core/KnobHolder.h"
#include "engine/node/Node.h"
#include "engine/roto/model/RotoContext.h"
#include "engine/roto/model/RotoDrawableItem.h"
#include "engine/tracker/model/TrackMarker.h"
#include "engine/tracker/model/TrackerContext.h"
#include "gui/knobs/KnobGui.h"
#include "gui/knobs/KnobGuiPrivate.h"
#include "gui/knobs/KnobGuiRef.h"
#include "gui/nodegraph/NodeTies.h"
#include "gui/widgets/Menu.h"

namespace Ombrix {

namespace {

/// The number of keys of the dimension in the curve that the editors show, and whether one stands at the time line's
/// frame: a key set or removed while a render holds the node is there at once, and reaches the parameter once the
/// render ends. A dimension that an expression drives is not on a key.
int shownKeyCount(const KnobI& knob, int dimension) {
    // A parameter that cannot animate gets a null curve and so a count of 0, the same answer as a
    // curve without keys: callers need no separate test.
    const CurvePtr curve = knob.canAnimate() ? shownCurveOf(knob, dimension, false) : CurvePtr();
    return curve ? curve->getKeyFramesCount() : 0;
}

bool shownKeyAtFrame(const KnobI& knob, int dimension) {
    const KnobHolder* holder = knob.getHolder();
    const CurvePtr curve = knob.canAnimate() ? shownCurveOf(knob, dimension, false) : CurvePtr();
    // Without a holder or an application there is no time line to compare with, so the answer is
    // false even if the curve has keys.
    if (!curve || knob.hasExpression(dimension) || !holder || !holder->hasApplication()) return false;
    const double frame = holder->getTimelineFrame();
    // The range is one frame wide and starts at the time line's frame: at frame 12 it runs from 12
    // to 13.
    return curve->getNKeyFramesInRange(frame, frame + 1.) > 0;
}

/// The name under which an unlink entry names a master: holder, script name and, for a dimension, its name.
QString masterName(const KnobIPtr& master, int masterDimension, bool isAlias) {
    std::string holderName;
    KnobHolder* holder = master->getHolder();
    // The type of the holder decides the prefix. A marker is named through the node of its
    // context, so a parameter "offset" of a marker "track1" on a node "Tracker1" reads
    // "Tracker1.track1.offset"; an effect gives its own script name alone.
    if (const auto* marker = dynamic_cast<TrackMarker*>(holder)) {
        const TrackerContextPtr context = marker->getContext();
        const NodePtr node = context ? context->getNode() : NodePtr();
        holderName = (node ? node->getScriptName_mt_safe() : std::string()) + "." + marker->getScriptName_mt_safe();
    } else if (const auto* effect = dynamic_cast<EffectInstance*>(holder)) {
        holderName = effect->getScriptName_mt_safe();
    } else if (const NodePtr node = holder ? NodePtr() : nodeOwningKnob(master)) {
        // A roto shape's own parameter: its node, then the shape.
        const RotoContextPtr roto = node->getRotoContext();
        // A null item means that no roto item owns the parameter: the prefix is then the node's
        // name alone.
        const RotoDrawableItemPtr item = roto ? roto->getItemOwningKnob(*master) : nullptr;
        holderName = node->getScriptName_mt_safe() + (item ? "." + item->getScriptName() : std::string());
    }
    std::string name = holderName + "." + master->getName();
    // The dimension is added only where it tells something apart: dimension 1 of a two-dimensional
    // "size" could read "Blur1.size.y". An alias stands for the whole parameter, and a master with
    // one dimension has nothing to distinguish.
    if (!isAlias && master->getDimension() > 1 && masterDimension >= 0) {
        name += "." + master->getDimensionName(masterDimension);
    }
    return QString::fromStdString(name);
}

}  // namespace

// The submenu is made a child of menu, which is how createAnimationMenu finds and deletes it at
// the next fill. Its disabled state is set on the menu action, so the whole submenu is closed to
// the user without touching its entries.
QMenu* KnobGui::createInterpolationMenu(QMenu* menu, int dimension, bool isEnabled) {
    auto* submenu = new Menu(menu);
    submenu->setTitle(dimension == -1 ? QCoreApplication::translate("KnobGui", "Interpolation (all dimensions)")
                                      : QCoreApplication::translate("KnobGui", "Interpolation"));
    if (!isEnabled) submenu->menuAction()->setEnabled(false);
    struct Row {
        const char* text;
        void (KnobGui::*slot)();
    };
    // QT_TR_NOOP only marks the texts for extraction, since this table is built once. The
    // translation itself is done in the loop, at each fill.
    static const Row rows[] = {
        {QT_TR_NOOP("Constant"), &KnobGui::onConstantInterpActionTriggered},
        {QT_TR_NOOP("Linear"), &KnobGui::onLinearInterpActionTriggered},
        {QT_TR_NOOP("Smooth"), &KnobGui::onSmoothInterpActionTriggered},
        {QT_TR_NOOP("Catmull-Rom"), &KnobGui::onCatmullromInterpActionTriggered},
        {QT_TR_NOOP("Cubic"), &KnobGui::onCubicInterpActionTriggered},
        {QT_TR_NOOP("Horizontal"), &KnobGui::onHorizontalInterpActionTriggered},
    };
    for (const Row& row : rows) {
        QAction* action = submenu->addAction(QCoreApplication::translate("KnobGui", row.text));
        // The slots take no argument, so the dimension travels in the action. That lets the same
        // slots serve the submenu for one dimension and the one for all.
        action->setData(dimension);
        connect(action, &QAction::triggered, this, row.slot);
    }
    menu->addAction(submenu->menuAction());
    return submenu;
}

void KnobGui::createAnimationMenu(QMenu* menu, int dimension) {
    const KnobIPtr knob = getKnob();
    if (!knob || !menu) return;
    const int n = knob->getDimension();
    int d = dimension;
    // A click on dimension 0 means the whole parameter while the other dimensions are folded away.
    // With three dimensions folded, 0 becomes -1; with all of them visible it stays 0. A parameter
    // with one dimension then goes back from -1 to 0, so that it gets the plain entries and not
    // those marked "(all dimensions)".
    if (dimension == 0) d = getAllDimensionsVisible() ? 0 : -1;
    if (n == 1 && d == -1) d = 0;
    // The menu is refilled at every right-click: the submenus of the previous fill go with their entries, which a
    // clear alone leaves, each submenu owning its own.
    for (QMenu* submenu : menu->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly)) submenu->deleteLater();
    menu->clear();

    // One dimension off a key is enough to offer "Set Key" for all: with x and y on a key and z
    // not, allOnKey is false. "Remove Key" for all needs a key on every dimension.
    bool allOnKey = true;
    for (int i = 0; i < n; ++i) allOnKey = allOnKey && shownKeyAtFrame(*knob, i);
    const bool dOnKey = d >= 0 && d < n && shownKeyAtFrame(*knob, d);

    // A roto node's shape parameter is linked where one of the selected shapes' own parameters is.
    const std::vector<KnobIPtr> items = itemParametersShownBy(knob);
    // The index is checked against each shape parameter's own dimension count before isSlave is
    // asked, as that count need not match the node parameter's.
    const auto isLinked = [&](int i) {
        return knob->isSlave(i) || std::any_of(items.begin(), items.end(), [i](const KnobIPtr& own) {
                   return i < own->getDimension() && own->isSlave(i);
               });
    };
    bool anySlaved = false;
    bool dSlaved = false;
    bool anyAnimated = false;
    bool dAnimated = false;
    bool allEnabled = true;
    for (int i = 0; i < n; ++i) {
        const bool slaved = isLinked(i);
        const bool animated = shownKeyCount(*knob, i) > 0;
        anySlaved = anySlaved || slaved;
        anyAnimated = anyAnimated || animated;
        if (i == d) {
            dSlaved = slaved;
            dAnimated = animated;
        }
        // Both flags only ever turn to true, so further dimensions cannot change them.
        if (anySlaved && anyAnimated) break;
        // A linked dimension is greyed out by its link, which the entries already test: it leaves the entries of
        // the dimensions beside it, which the user may still edit, active.
        allEnabled = allEnabled && (slaved || knob->isEnabled(i));
    }
    // The loop may have stopped before it reached d. With d at 2 and dimension 0 both linked and
    // animated, it ends at 0 and leaves dSlaved and dAnimated false, so both are read again here.
    if (d >= 0 && d < n) {
        dSlaved = isLinked(d);
        dAnimated = shownKeyCount(*knob, d) > 0;
    }
    KnobHolder* holder = knob->getHolder();
    // Entries that deal with keys, animation, links, expressions or pasting need an application.
    // Copying a value and resetting to the default do not.
    const bool hasApp = holder && holder->getApp();
    const bool animEnabled = knob->isAnimationEnabled();
    const QString all = QStringLiteral(" ") + QCoreApplication::translate("KnobGui", "(all dimensions)");

    auto add = [&](const QString& text, int data, bool enabled, void (KnobGui::*slot)(), QMenu* into = nullptr) {
        QAction* action = (into ? into : menu)->addAction(text);
        // INT_MIN means that the action gets no data at all. It cannot be -1, which already stands
        // for all dimensions.
        if (data != INT_MIN) action->setData(data);
        action->setEnabled(enabled);
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    auto separator = [&] {
        // An empty menu gets no separator, so that it does not open with a line.
        if (!menu->isEmpty()) menu->addSeparator();
    };

    // Entries for all dimensions are left out as soon as one dimension is linked, since they would
    // write to the linked one too. The entries for d below depend on the link of d alone: with x
    // linked, y keeps its own.
    if (n >= 2 && !anySlaved && animEnabled && hasApp) {
        if (allOnKey) {
            add(QCoreApplication::translate("KnobGui", "Remove Key") + all, -1, allEnabled,
                &KnobGui::onRemoveKeyActionTriggered);
        } else {
            add(QCoreApplication::translate("KnobGui", "Set Key") + all, -1, allEnabled,
                &KnobGui::onSetKeyActionTriggered);
        }
        if (anyAnimated)
            add(QCoreApplication::translate("KnobGui", "Remove animation") + all, -1, allEnabled,
                &KnobGui::onRemoveAnimationActionTriggered);
    }
    if (d != -1 && !dSlaved && animEnabled && hasApp) {
        separator();
        if (dOnKey) {
            add(QCoreApplication::translate("KnobGui", "Remove Key"), d, allEnabled,
                &KnobGui::onRemoveKeyActionTriggered);
        } else {
            add(QCoreApplication::translate("KnobGui", "Set Key"), d, allEnabled, &KnobGui::onSetKeyActionTriggered);
        }
        if (dAnimated)
            add(QCoreApplication::translate("KnobGui", "Remove animation"), d, allEnabled,
                &KnobGui::onRemoveAnimationActionTriggered);
    }
    separator();
    if (anyAnimated && hasApp) {
        add(QCoreApplication::translate("KnobGui", "Show in curve editor"), INT_MIN, allEnabled,
            &KnobGui::onShowInCurveEditorActionTriggered);
        // Both submenus can appear together: the one for all dimensions as soon as any of them has
        // keys, the one for d only if d itself has some.
        if (!anySlaved && n >= 2) createInterpolationMenu(menu, -1, allEnabled);
        if (!dSlaved && dAnimated && d != -1) createInterpolationMenu(menu, d, allEnabled);
    }

    // Copying only reads the parameter, so these entries ignore links and the enabled state and
    // stay active on a greyed-out control. The submenu is not left empty: where d is -1 there are
    // several dimensions, and the block for n >= 2 fills it.
    auto* copyMenu = new Menu(menu);
    copyMenu->setTitle(QCoreApplication::translate("KnobGui", "Copy"));
    if (d != -1) {
        if (anyAnimated && hasApp)
            add(QCoreApplication::translate("KnobGui", "Copy Animation"), d, true,
                &KnobGui::onCopyAnimationActionTriggered, copyMenu);
        add(QCoreApplication::translate("KnobGui", "Copy Value"), d, true, &KnobGui::onCopyValuesActionTriggered,
            copyMenu);
        if (hasApp)
            add(QCoreApplication::translate("KnobGui", "Copy Link"), d, true, &KnobGui::onCopyLinksActionTriggered,
                copyMenu);
    }
    if (n >= 2) {
        if (anyAnimated && hasApp) {
            add(QCoreApplication::translate("KnobGui", "Copy Animation") + all, -1, true,
                &KnobGui::onCopyAnimationActionTriggered, copyMenu);
        }
        add(QCoreApplication::translate("KnobGui", "Copy Values") + all, -1, true,
            &KnobGui::onCopyValuesActionTriggered, copyMenu);
        if (hasApp)
            add(QCoreApplication::translate("KnobGui", "Copy Link") + all, -1, true,
                &KnobGui::onCopyLinksActionTriggered, copyMenu);
    }
    menu->addAction(copyMenu->menuAction());

    // Paste entries: only from another parameter of the same type.
    KnobClipBoardType type = eKnobClipBoardTypeValue;
    KnobIPtr source;
    int sourceDimension = -1;
    getKnobClipBoard(&type, &source, &sourceDimension);
    // An empty clipboard gives a null source and no entry. When either side means a whole
    // parameter, the dimension counts must agree: all of a three-dimensional source is refused on
    // a two-dimensional parameter, while its dimension 1 alone can go to a single dimension there.
    // An animation also needs a target that can be animated.
    if (source && source != knob && hasApp && source->typeName() == knob->typeName() &&
        !(type == eKnobClipBoardTypeAnimation && !animEnabled) &&
        !((d == -1 || sourceDimension == -1) && source->getDimension() != n)) {
        const QString base = type == eKnobClipBoardTypeValue ? QCoreApplication::translate("KnobGui", "Paste Value")
                             : type == eKnobClipBoardTypeAnimation
                                 ? QCoreApplication::translate("KnobGui", "Paste Animation")
                                 : QCoreApplication::translate("KnobGui", "Paste Link");
        // A whole source can be pasted onto all dimensions or onto d alone, so both entries may
        // show. A single copied dimension is offered for d only, and not at all when d is -1.
        if (sourceDimension == -1 && !anySlaved) {
            add(n >= 2 ? base + all : base, -1, allEnabled, &KnobGui::onPasteActionTriggered);
        }
        if (d != -1 && !dSlaved) add(base, d, allEnabled, &KnobGui::onPasteActionTriggered);
    }

    if (!anySlaved && n >= 2) {
        add(QCoreApplication::translate("KnobGui", "Reset to default") + all, -1, allEnabled,
            &KnobGui::onResetDefaultValuesActionTriggered);
    }
    if (d != -1 && !dSlaved) {
        add(QCoreApplication::translate("KnobGui", "Reset to default"), d, allEnabled,
            &KnobGui::onResetDefaultValuesActionTriggered);
    }
    separator();

    bool anyExpression = false;
    // One expression in any dimension turns the entry for all of them from "Set" to "Edit" and
    // adds "Clear". The entries for d look at the expression of d alone.
    for (int i = 0; i < n; ++i) anyExpression = anyExpression || !knob->getExpression(i).empty();
    if (n >= 2 && !anySlaved && hasApp) {
        add((anyExpression ? QCoreApplication::translate("KnobGui", "Edit expression")
                           : QCoreApplication::translate("KnobGui", "Set expression")) +
                all,
            -1, allEnabled, &KnobGui::onSetExprActionTriggered);
        if (anyExpression)
            add(QCoreApplication::translate("KnobGui", "Clear expression") + all, -1, allEnabled,
                &KnobGui::onClearExprActionTriggered);
    }
    if (d != -1 && !dSlaved && hasApp) {
        // The index goes to getExpression unchecked, so the caller has to pass -1 or an existing
        // dimension to this method.
        const bool dExpression = !knob->getExpression(d).empty();
        add(dExpression ? QCoreApplication::translate("KnobGui", "Edit expression...")
                        : QCoreApplication::translate("KnobGui", "Set expression..."),
            d, allEnabled, &KnobGui::onSetExprActionTriggered);
        if (dExpression)
            add(QCoreApplication::translate("KnobGui", "Clear expression"), d, allEnabled,
                &KnobGui::onClearExprActionTriggered);
    }
    // A link to a parameter picked in a dialog, made as an expression that reads it.
    if (hasApp && dynamic_cast<EffectInstance*>(holder)) {
        if (n >= 2 && !anySlaved)
            add(QCoreApplication::translate("KnobGui", "Link to") + all, -1, allEnabled,
                &KnobGui::onLinkToActionTriggered);
        if (d != -1 && !dSlaved)
            add(QCoreApplication::translate("KnobGui", "Link to..."), d, allEnabled, &KnobGui::onLinkToActionTriggered);
    }

    if (hasApp && (dSlaved || (d == -1 && anySlaved))) {
        menu->addSeparator();
        // The entry names the link of the parameter, or of the first selected shape that has one there.
        KnobIPtr linked = knob;
        for (const KnobIPtr& own : items) {
            // The test looks at the candidate of the previous round. If neither the parameter nor
            // shape A is linked at d but shape B is, linked moves to A, then to B, and the loop
            // runs out on B. With d at -1 only an alias stops the walk. The result serves the
            // entry's text alone.
            if (linked->getAliasMaster() || (d >= 0 && linked->isSlave(d))) break;
            linked = own;
        }
        const KnobIPtr aliasMaster = linked->getAliasMaster();
        QString text = aliasMaster ? QCoreApplication::translate("KnobGui", "Remove Alias link")
                                   : QCoreApplication::translate("KnobGui", "Unlink");
        if (aliasMaster) {
            text += QCoreApplication::translate("KnobGui", " from ") + masterName(aliasMaster, -1, true);
        } else if (d != -1) {
            // Each dimension can have a master of its own, so a master is named only for a single
            // d. With d at -1 and no alias the entry just reads "Unlink".
            const std::pair<int, KnobIPtr> master = linked->getMaster(d);
            if (master.second)
                text +=
                    QCoreApplication::translate("KnobGui", " from ") + masterName(master.second, master.first, false);
        }
        // Enabled whatever allEnabled says: a link greys out the control, and this entry is the
        // way to undo it.
        add(text, d, true, &KnobGui::onUnlinkActionTriggered);
    }

    // Carries no dimension, as it concerns the parameter as a whole.
    if (firstAliasOf(knob)) {
        add(QCoreApplication::translate("KnobGui", "Remove alias link"), INT_MIN, true,
            &KnobGui::onRemoveAliasLinkActionTriggered);
    }
    if (const auto* effect = dynamic_cast<EffectInstance*>(holder)) {
        const NodePtr node = effect->getNode();
        const NodeCollectionPtr group = node ? node->getGroup() : NodeCollectionPtr();
        // The collection that holds the node must be a NodeGroup, since the alias is made on that
        // group; a null or other collection fails the cast. A parameter that is itself an alias
        // gets no entry.
        if (std::dynamic_pointer_cast<NodeGroup>(group) && !knob->getAliasMaster()) {
            add(QCoreApplication::translate("KnobGui", "Create alias on group"), INT_MIN, true,
                &KnobGui::onCreateAliasOnGroupActionTriggered);
        }
    }
}

}  // namespace Ombrix
