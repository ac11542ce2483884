// The interaction's state: its parameters, the node it serves, the selection, the tools and roles, the box of the
// selected points and the hit tests on that box and on the feather bars.
#include <QCoreApplication>
#include <QDateTime>
#include <algorithm>
#include <cmath>

#include "engine/app/AppInstance.h"
#include "engine/app/AppManager.h"
#include "engine/effect/OverlaySupport.h"
#include "engine/knobs/types/KnobBool.h"
#include "engine/knobs/types/KnobButton.h"
#include "engine/knobs/types/KnobChoice.h"
#include "engine/knobs/types/KnobGroup.h"
#include "engine/knobs/types/KnobPage.h"
#include "engine/node/Node.h"
#include "engine/roto/interact/RotoInteractGeometry.h"
#include "engine/roto/interact/RotoOverlayDraw.h"
#include "engine/roto/interact/RotoPaintInteractPrivate.h"
#include "engine/roto/model/Bezier.h"
#include "engine/roto/model/BezierCP.h"
#include "engine/roto/model/RotoContext.h"
#include "engine/roto/model/RotoStrokeItem.h"
#include "engine/roto/node/RotoPaint.h"
#include "engine/roto/render/BezierMath.h"
#include "engine/roto/undo/RotoStructureUndoCommands.h"

namespace Ombrix {

// The position of each name is its eRotoSetting value: findKnobs() stores the knob found under
// entry i in settings[i], and setting() reads it back by the enum. Reordering one without the
// other binds settings to the wrong knobs. Order also matters to onRoleChangedInternal(), which
// treats indices below kFirstBrushSetting as shape settings and the rest as brush settings.
const char* const kRotoSettingNames[eRotoSettingCount] = {"autoKeyingEnabledButton", "featherLinkEnabledButton",
                                                          "displayFeatherButton",    "stickySelectionEnabledButton",
                                                          "stickyBboxButton",        "rippleEditButton",
                                                          "addKeyframeButton",       "removeKeyframeButton",
                                                          "showTransformButton",     "strokeColorButton",
                                                          "blendingModeButton",      "opacitySpinbox",
                                                          "pressureOpacityButton",   "sizeSpinbox",
                                                          "pressureSizeButton",      "hardnessSpinbox",
                                                          "pressureHardnessButton",  "buildUpButton",
                                                          "effectSpinbox",           "timeOffsetSpinbox",
                                                          "timeOffsetSpinbox2",      "sourceTypeChoice",
                                                          "resetCloneOffsetButton",  "multiStrokeEnabledButton"};

// Indexed by the action enum in the same way. The strings are lookup keys, so their exact
// spelling, the capital in "SmoothItemsAction" included, has to match the script names of the
// knobs.
const char* const kRotoActionNames[eRotoActionCount] = {
    "removeItemsAction", "cuspItemsAction",  "SmoothItemsAction", "removeItemsFeatherAction",
    "nudgeLeftAction",   "nudgeRightAction", "nudgeBottomAction", "nudgeTopAction",
    "selectAllAction",   "openCloseAction",  "lockShapesAction"};

namespace {

// Accepts null because callers pass pointers locked from weak references, which are null when the
// knob was not found or is gone.
void setBoolValue(const std::shared_ptr<KnobBoolBase>& knob, bool value) {
    if (knob) knob->setValue(value, ViewSpec::all(), 0);
}

}  // namespace

// Leaves the knob table empty and selects no tool. Instances come from create(), which finishes
// the setup and gives the object the shared ownership that shared_from_this() needs in
// onToolChangedInternal().
RotoPaintInteract::RotoPaintInteract(RotoPaint* effect) : _effect(effect), _knobs(new KnobReferences) {}

RotoPaintInteract::~RotoPaintInteract() = default;

// The order matters. findKnobs() fills the table that toolButton() reads, and the effect holds the
// interact before any knob value changes. The two handlers are then called directly, so role and
// tool are set even if changing the knobs notified nobody. The role comes first because the tool
// handler reads _selectedRole. Without a button for the initial tool, the interact is returned
// with none selected.
std::shared_ptr<RotoPaintInteract> RotoPaintInteract::create(RotoPaint* effect) {
    std::shared_ptr<RotoPaintInteract> interact(new RotoPaintInteract(effect));
    interact->findKnobs();
    effect->setInteract(interact);
    if (const KnobButtonPtr tool = interact->toolButton(rotoInitialTool(effect->isDefaultBehaviourPaintContext()))) {
        interact->setCurrentTool(tool);
        interact->onRoleChangedInternal(tool->getParentKnob());
        interact->onToolChangedInternal(tool);
    }
    return interact;
}

void RotoPaintInteract::drawOverlay(double time, const RenderScale& /*scale*/, ViewIdx /*view*/) {
    const OverlaySupport* viewport = _effect->getCurrentViewportForOverlays();
    // Drawing happens inside this condition: a true result from drawRotoPaintOverlay() ends the
    // call, as do an absent viewport or context. What follows is reached just when drawing was
    // tried and refused.
    if (!viewport || !getContext() || drawRotoPaintOverlay(*this, time, *viewport)) return;
    // The viewer's context cannot draw it. Said once, not at every repaint.
    if (_overlayFailureReported) return;
    _overlayFailureReported = true;
    const NodePtr node = _effect->getNode();
    appPTR->writeToErrorLog_mt_safe(
        QString::fromStdString(node ? node->getLabel_mt_safe() : std::string()), QDateTime::currentDateTime(),
        QCoreApplication::translate("RotoPaintInteract",
                                    "The shapes' overlay cannot be drawn: the viewer's OpenGL context has a core "
                                    "profile, and the overlay needs a compatibility profile."));
}

// Fills the table of weak references once. Roles and tools are stored under their enum value, not
// their place in the description table, so those tables may list them in any order. A name that
// finds nothing leaves an entry that locks to null, which the readers check for.
void RotoPaintInteract::findKnobs() {
    KnobReferences& k = *_knobs;
    k.toolbarPage = _effect->getKnobByNameAndType<KnobPage>("Toolbar");
    std::size_t count = 0;
    const RotoRoleInfo* roles = rotoRoles(&count);
    for (std::size_t i = 0; i < count; ++i)
        k.roles[roles[i].role] = _effect->getKnobByNameAndType<KnobGroup>(roles[i].scriptName);
    const RotoToolInfo* tools = rotoTools(&count);
    for (std::size_t i = 0; i < count; ++i)
        k.tools[tools[i].tool] = _effect->getKnobByNameAndType<KnobButton>(tools[i].scriptName);
    k.rightClickMenu = _effect->getKnobByNameAndType<KnobChoice>("OmbrixOfxParamRightClickMenu");
    for (int i = 0; i < eRotoActionCount; ++i)
        k.actions[i] = _effect->getKnobByNameAndType<KnobButton>(kRotoActionNames[i]);
    // Looked up without a type, since the settings mix booleans, choices and numbers. Readers cast
    // to the type they need and handle a failed cast.
    for (int i = 0; i < eRotoSettingCount; ++i) k.settings[i] = _effect->getKnobByName(kRotoSettingNames[i]);
}

// ---- Node access

RotoContextPtr RotoPaintInteract::getContext() const {
    const NodePtr node = _effect->getNode();
    return node ? node->getRotoContext() : nullptr;
}

void RotoPaintInteract::redrawOverlays() {
    _effect->redrawOverlayInteract();
}

// For edits that change the rendered result: the context is evaluated as well as the project
// auto-saved. Pass false for redraw when the overlay is refreshed elsewhere. autoSaveAndRedraw()
// is the variant that does not evaluate the context.
void RotoPaintInteract::evaluate(bool redraw) {
    if (redraw) _effect->redrawOverlayInteract();
    if (const RotoContextPtr context = getContext()) context->evaluateChange();
    if (const AppInstancePtr app = _effect->getApp()) app->triggerAutoSave();
}

void RotoPaintInteract::autoSaveAndRedraw() {
    _effect->redrawOverlayInteract();
    if (const AppInstancePtr app = _effect->getApp()) app->triggerAutoSave();
}

// Size of a screen pixel in the coordinates of the shapes, per axis. Without a viewport it stays
// at 1, so a distance of 16 pixels counts as 16 units.
std::pair<double, double> RotoPaintInteract::viewportPixelScale() const {
    std::pair<double, double> scale{1., 1.};
    if (const OverlaySupport* viewport = _effect->getCurrentViewportForOverlays())
        viewport->getPixelScale(scale.first, scale.second);
    return scale;
}

// The index is not checked, so it must lie in [0, eRotoSettingCount). The result can be null.
KnobIPtr RotoPaintInteract::setting(int which) const {
    return _knobs->settings[which].lock();
}

// The fallback answers both for a knob that is absent and for one that is not boolean, so each
// accessor below states its own default: feather shown, the other options off.
bool RotoPaintInteract::boolSetting(int which, bool fallback) const {
    const auto knob = std::dynamic_pointer_cast<KnobBoolBase>(setting(which));
    return knob ? knob->getValue(0, ViewSpec::current()) : fallback;
}

bool RotoPaintInteract::isFeatherVisible() const {
    return boolSetting(eRotoSettingDisplayFeather, true);
}
bool RotoPaintInteract::isStickySelectionEnabled() const {
    return boolSetting(eRotoSettingStickySelection, false);
}
bool RotoPaintInteract::isMultiStrokeEnabled() const {
    return boolSetting(eRotoSettingMultiStroke, false);
}
bool RotoPaintInteract::isBboxClickAnywhereEnabled() const {
    return boolSetting(eRotoSettingStickyBbox, false);
}

// The range test lets callers pass a tool value that has no button and get null back, instead of
// reading outside the array.
KnobButtonPtr RotoPaintInteract::toolButton(RotoToolEnum tool) const {
    return tool >= 0 && tool < kRotoToolCount ? _knobs->tools[tool].lock() : nullptr;
}

KnobButtonPtr RotoPaintInteract::getSelectedToolButton() const {
    return _knobs->selectedToolButton.lock();
}
KnobButtonPtr RotoPaintInteract::getBezierToolButton() const {
    return toolButton(eRotoToolDrawBezier);
}
// Unlike toolButton(), this has no range test: the action must lie in [0, eRotoActionCount).
KnobButtonPtr RotoPaintInteract::actionButton(int action) const {
    return _knobs->actions[action].lock();
}

// ---- Selection

bool RotoPaintInteract::isItemSelected(const RotoDrawableItemPtr& item) const {
    return std::find(_selectedItems.begin(), _selectedItems.end(), item) != _selectedItems.end();
}

// Keeps _selectedItems free of null and duplicate entries while preserving the order of selection,
// which isNearbyFeatherBar() follows when bars overlap.
void RotoPaintInteract::appendSelectedItem(const RotoDrawableItemPtr& item) {
    if (item && !isItemSelected(item)) _selectedItems.push_back(item);
}

void RotoPaintInteract::clearBeziersSelection() {
    if (const RotoContextPtr context = getContext()) context->clearSelection(RotoItem::eSelectionReasonInteract);
    _selectedItems.clear();
}

// Also puts the transform mode back to translate and scale, so a later selection does not start in
// a mode left by this one. The rectangle keeps its old numbers; _showCpsBbox is what says whether
// it counts.
void RotoPaintInteract::clearCPSSelection() {
    _selectedCps.clear();
    _showCpsBbox = false;
    _transformMode = eSelectedCpsTransformModeTranslateAndScale;
    _ctrlFlippedTransformMode = false;
}

void RotoPaintInteract::clearSelection() {
    clearBeziersSelection();
    clearCPSSelection();
}

bool RotoPaintInteract::hasSelection() const {
    return !_selectedItems.empty() || !_selectedCps.empty();
}

// Returns false if the item was not selected. The selected points and their box are left as they
// are, so a caller that wants them changed must do that itself.
bool RotoPaintInteract::removeItemFromSelection(const RotoDrawableItemPtr& item) {
    const auto found = std::find(_selectedItems.begin(), _selectedItems.end(), item);
    if (found == _selectedItems.end()) return false;
    // The context is told before the erase because item may refer to the very list element that
    // the erase destroys.
    if (const RotoContextPtr context = getContext()) context->deselect(item, RotoItem::eSelectionReasonInteract);
    _selectedItems.erase(found);
    return true;
}

// Replaces both selections, passes the items on to the context and then recomputes the box, which
// reads the new points. A point is kept only as a complete pair of control point and feather
// point.
void RotoPaintInteract::setSelection(const std::list<RotoDrawableItemPtr>& items, const RotoPointPairs& points) {
    _selectedItems.clear();
    for (const RotoDrawableItemPtr& item : items) appendSelectedItem(item);
    _selectedCps.clear();
    for (const RotoPointPair& pair : points)
        if (pair.first && pair.second) _selectedCps.push_back(pair);
    if (const RotoContextPtr context = getContext()) {
        // Built from the filtered member list, not from the argument, so the context receives the
        // same items without nulls or repeats.
        const std::list<RotoItemPtr> selected(_selectedItems.begin(), _selectedItems.end());
        context->select(selected, RotoItem::eSelectionReasonInteract);
    }
    computeSelectedCpsBBOX();
}

// Single-shape form. A null shape empties the item list and skips the context. One pair at most is
// selected, so the box ends up hidden.
void RotoPaintInteract::setSelection(const BezierPtr& shape, const RotoPointPair& point) {
    _selectedItems.clear();
    if (shape) _selectedItems.push_back(shape);
    _selectedCps.clear();
    if (point.first && point.second) _selectedCps.push_back(point);
    if (shape)
        if (const RotoContextPtr context = getContext()) context->select(shape, RotoItem::eSelectionReasonInteract);
    computeSelectedCpsBBOX();
}

void RotoPaintInteract::getSelection(std::list<RotoDrawableItemPtr>* items, RotoPointPairs* points) const {
    *items = _selectedItems;
    *points = _selectedCps;
}

// The opposite direction to setSelection(): the context's selection is copied here and not sent
// back. The selected points are not touched.
void RotoPaintInteract::onSelectionChanged() {
    _selectedItems.clear();
    if (const RotoContextPtr context = getContext())
        for (const RotoDrawableItemPtr& item : context->getSelectedCurves()) appendSelectedItem(item);
}

// ---- Tools and roles

bool RotoPaintInteract::getRoleForGroup(const KnobIPtr& group, RotoRoleEnum* role) const {
    // Needed because a role whose knob was not found locks to null: a null group would compare
    // equal to it and be reported as that role.
    if (!group) return false;
    for (int i = 0; i < kRotoRoleCount; ++i) {
        if (_knobs->roles[i].lock() == group) {
            *role = static_cast<RotoRoleEnum>(i);
            return true;
        }
    }
    return false;
}

bool RotoPaintInteract::getToolForAction(const KnobButtonPtr& button, RotoToolEnum* tool) const {
    // Same reason as in getRoleForGroup(): null would match the first tool that has no button.
    if (!button) return false;
    std::size_t count = 0;
    const RotoToolInfo* tools = rotoTools(&count);
    for (std::size_t i = 0; i < count; ++i) {
        if (_knobs->tools[tools[i].tool].lock() == button) {
            *tool = tools[i].tool;
            return true;
        }
    }
    return false;
}

// Makes the button and its parent group the current pair. The previous role is switched off when
// the role changes; the previous tool's button is released just when the role stays the same, so a
// role that is left keeps its button down.
void RotoPaintInteract::setCurrentTool(const KnobButtonPtr& button) {
    if (!button) return;
    const KnobGroupPtr role = std::dynamic_pointer_cast<KnobGroup>(button->getParentKnob());
    if (!role) return;
    const KnobGroupPtr oldRole = _knobs->selectedRoleGroup.lock();
    const KnobButtonPtr oldTool = _knobs->selectedToolButton.lock();
    if (oldRole && oldRole != role) setBoolValue(oldRole, false);
    if (role == oldRole && oldTool) setBoolValue(oldTool, false);
    // Both references are updated before the new knobs are switched on, so code reacting to those
    // changes already finds the new selection. oldRole and oldTool were read beforehand for the
    // comparisons.
    _knobs->selectedToolButton = button;
    _knobs->selectedRoleGroup = role;
    if (role != oldRole) {
        // A group that is already on would not change by being set again, so its handler is called
        // directly. The same applies to the button below. The role goes first because the tool
        // handler depends on _selectedRole.
        if (role->getValue())
            onRoleChangedInternal(role);
        else
            setBoolValue(role, true);
    }
    if (button->getValue())
        onToolChangedInternal(button);
    else
        setBoolValue(button, true);
}

// Selects a tool without closing the shape being drawn: onToolChangedInternal() skips that step
// while _restoringTool is set. The guard puts back the earlier value rather than false, so nested
// calls work and an early exit cannot leave the flag set.
void RotoPaintInteract::restoreTool(const KnobButtonPtr& button) {
    struct Restoring {
        bool& flag;
        const bool before;
        explicit Restoring(bool& f) : flag(f), before(f) { flag = true; }
        ~Restoring() { flag = before; }
    } restoring(_restoringTool);
    setCurrentTool(button);
}

bool RotoPaintInteract::onRoleChanged(KnobI& role) {
    return onRoleChangedInternal(role.shared_from_this());
}

// A knob that is not a button casts to null, which getToolForAction() rejects, so the result is
// false.
bool RotoPaintInteract::onToolChanged(KnobI& tool) {
    return onToolChangedInternal(std::dynamic_pointer_cast<KnobButton>(tool.shared_from_this()));
}

// The result tells whether the knob is one of the roles, not whether anything changed.
bool RotoPaintInteract::onRoleChangedInternal(const KnobIPtr& group) {
    RotoRoleEnum role;
    if (!getRoleForGroup(group, &role)) return false;
    const auto value = std::dynamic_pointer_cast<KnobBoolBase>(group);
    // A group being switched off is recognised but has no effect; the work is done for the one
    // being switched on.
    if (!value || !value->getValue()) return true;
    clearCPSSelection();
    const bool paint = isRotoPaintingRole(role);
    for (int i = 0; i < eRotoSettingCount; ++i) {
        // For a painting role, indices below kFirstBrushSetting become hidden and the others
        // visible; for a shape role it is the reverse. onToolChangedInternal() then hides some
        // brush settings again, so it has to run after this.
        if (const KnobIPtr knob = setting(i)) knob->setInViewerContextSecret(i < kFirstBrushSetting ? paint : !paint);
    }
    _selectedRole = role;
    return true;
}

// As with roles, true means the button belongs to a tool, even when it is being released and
// nothing is done. Expects the role handler to have run first, since _selectedRole decides which
// settings are adjusted.
bool RotoPaintInteract::onToolChangedInternal(const KnobButtonPtr& button) {
    RotoToolEnum tool;
    if (!getToolForAction(button, &tool)) return false;
    if (!button->getValue()) return true;
    if (isRotoPaintingRole(_selectedRole)) {
        if (const KnobIPtr effect = setting(eRotoSettingEffect))
            effect->setInViewerContextSecret(tool != eRotoToolBlur);
        // These were shown with the other brush settings by the role change; here they stay
        // visible just for the clone role.
        for (int i :
             {eRotoSettingTimeOffsetMode, eRotoSettingTimeOffset, eRotoSettingSourceType, eRotoSettingResetCloneOffset})
            if (const KnobIPtr knob = setting(i)) knob->setInViewerContextSecret(_selectedRole != eRotoRoleClone);
        if (const auto source = std::dynamic_pointer_cast<KnobChoice>(setting(eRotoSettingSourceType))) {
            // Tools other than reveal and clone leave the source choice as it was.
            if (tool == eRotoToolReveal)
                source->setValue(2, ViewSpec::all(), 0);
            else if (tool == eRotoToolClone)
                source->setValue(1, ViewSpec::all(), 0);
        }
        if (const auto blending = std::dynamic_pointer_cast<KnobChoice>(setting(eRotoSettingBlendingMode))) {
            // Copy is the mode for painting tools not named below, so blur gets copy while burn
            // gets color burn. This overwrites the mode chosen earlier each time a painting tool
            // is activated.
            MergingFunctionEnum op = eMergeCopy;
            if (tool == eRotoToolPaintSolid || tool == eRotoToolPencil)
                op = eMergeOver;
            else if (tool == eRotoToolBurn)
                op = eMergeColorBurn;
            else if (tool == eRotoToolDodge)
                op = eMergeColorDodge;
            // The enum value serves as the entry index, so the choice must list its entries in the
            // order of MergingFunctionEnum.
            blending->setValue(static_cast<int>(op), ViewSpec::all(), 0);
        }
    }
    // Runs before _selectedTool is assigned, because it needs the tool being left: here
    // _selectedTool is still the old one and tool the new one. Activating the same drawing tool
    // again does not end the shape. The selection is cleared even if the curve was already
    // finished.
    if (!_restoringTool && _selectedRole == eRotoRoleEditBezier &&
        (_selectedTool == eRotoToolPencil || _selectedTool == eRotoToolDrawBezier) && _builtBezier &&
        tool != _selectedTool) {
        // The shape being drawn is closed as Return closes it: a step of its own, which undo opens again.
        if (!_builtBezier->isCurveFinished())
            push(std::make_shared<OpenCloseUndoCommand>(shared_from_this(), _builtBezier));
        clearBeziersSelection();
        clearCPSSelection();
    }
    // Repeated from setCurrentTool() because a button can also reach this handler through
    // onToolChanged(), without passing there.
    _knobs->selectedToolButton = button;
    _knobs->selectedRoleGroup = std::dynamic_pointer_cast<KnobGroup>(button->getParentKnob());
    _selectedTool = tool;
    // The eraser is left out so that this keeps naming the tool used before it: solid paint
    // followed by the eraser still gives solid paint.
    if (tool != eRotoToolEraser && isRotoPaintingRole(_selectedRole)) _lastPaintToolButton = button;
    if (isRotoStrokeTool(tool)) makeStroke(true, RotoPoint());
    return true;
}

// ---- The box of the selected points

void RotoPaintInteract::computeSelectedCpsBBOX() {
    const NodePtr node = _effect->getNode();
    // With no active node, both the old box and its visibility are kept.
    if (!node || !node->isActivated()) return;
    const double time = _effect->getCurrentTime();
    // Start values beyond any expected coordinate, so the first point replaces all four. With no
    // points they remain, giving an inverted box that the last line of the method keeps hidden.
    double left = 2147483647., bottom = 2147483647., right = -2147483648., top = -2147483648.;
    for (const RotoPointPair& pair : _selectedCps) {
        for (const BezierCPPtr& point : {pair.first, pair.second}) {
            if (!point) continue;
            // Handles count too, so the box can reach well past the points themselves, and feather
            // points widen it like control points.
            for (const QPointF& p : RotoInteractGeometry::displayedPointAndHandles(*point, time)) {
                left = std::min(left, p.x());
                right = std::max(right, p.x());
                bottom = std::min(bottom, p.y());
                top = std::max(top, p.y());
            }
        }
    }
    // The origin is the top left corner and y grows upwards, so the height is negative. Points
    // spanning x 10 to 50 and y 20 to 100 give {10, 100, 40, -80}.
    _selectedCpsBbox = {left, top, right - left, bottom - top};
    // Counts pairs: one control point with its feather point is a single entry and shows no box.
    _showCpsBbox = _selectedCps.size() > 1;
}

// The negative height makes the sum go down from the top: y 100 with height -80 gives 100 - 40 =
// 60, the middle of 20 to 100.
QPointF RotoPaintInteract::getSelectedCpsBBOXCenter() const {
    const RotoSelectionBox& b = _selectedCpsBbox;
    return {b.x + b.width / 2., b.y + b.height / 2.};
}

// ---- Hit tests on the box

namespace {

/// Within `t` of the anchor on both axes, or in the square of half-size 5 pixels around the arrow.
bool isNearbyHandle(const QPointF& pos, const QPointF& anchor, const QPointF& arrow, double t, double s) {
    if (anchor.x() - t <= pos.x() && pos.x() <= anchor.x() + t && anchor.y() - t <= pos.y() &&
        pos.y() <= anchor.y() + t)
        return true;
    const double h = 5. * s;
    // Low edges are included and high edges are not: at scale 1, an arrow at x = 100 is hit from
    // 95 up to but not at 105.
    return arrow.x() - h <= pos.x() && pos.x() < arrow.x() + h && arrow.y() - h <= pos.y() && pos.y() < arrow.y() + h;
}

}  // namespace

// Arrows lie outside the box: 7.5 pixels along both axes at corners, 15 pixels along one axis at
// edge middles. At scale 1 a top left corner at (10, 100) has its arrow at (2.5, 107.5). The
// horizontal pixel scale serves both axes, and _showCpsBbox is not consulted, so the caller must
// check it.
bool RotoPaintInteract::isNearbyBBoxHandle(HoverStateEnum handle, const QPointF& pos, double t,
                                           const std::pair<double, double>& pixelScale) const {
    const RotoSelectionBox& b = _selectedCpsBbox;
    const double s = pixelScale.first;
    const double L = b.left(), R = b.right(), T = b.top(), B = b.bottom();
    const double mx = (L + R) / 2., my = (T + B) / 2.;
    switch (handle) {
        case eHoverStateBboxTopLeft:
            return isNearbyHandle(pos, {L, T}, {L - 7.5 * s, T + 7.5 * s}, t, s);
        case eHoverStateBboxTopRight:
            return isNearbyHandle(pos, {R, T}, {R + 7.5 * s, T + 7.5 * s}, t, s);
        case eHoverStateBboxBtmLeft:
            return isNearbyHandle(pos, {L, B}, {L - 7.5 * s, B - 7.5 * s}, t, s);
        case eHoverStateBboxBtmRight:
            return isNearbyHandle(pos, {R, B}, {R + 7.5 * s, B - 7.5 * s}, t, s);
        case eHoverStateBboxMidTop:
            return isNearbyHandle(pos, {mx, T}, {mx, T + 15. * s}, t, s);
        case eHoverStateBboxMidRight:
            return isNearbyHandle(pos, {R, my}, {R + 15. * s, my}, t, s);
        case eHoverStateBboxMidBtm:
            return isNearbyHandle(pos, {mx, B}, {mx, B - 15. * s}, t, s);
        case eHoverStateBboxMidLeft:
            return isNearbyHandle(pos, {L, my}, {L - 15. * s, my}, t, s);
        case eHoverStateNothing:
            break;
    }
    return false;
}

EventStateEnum RotoPaintInteract::isMouseInteractingWithCPSBbox(const QPointF& pos, double tolerance,
                                                                const std::pair<double, double>& pixelScale) const {
    if (!_showCpsBbox) return eEventStateNone;
    static const std::pair<HoverStateEnum, EventStateEnum> handles[] = {
        {eHoverStateBboxTopLeft, eEventStateDraggingBBoxTopLeft},
        {eHoverStateBboxTopRight, eEventStateDraggingBBoxTopRight},
        {eHoverStateBboxBtmLeft, eEventStateDraggingBBoxBtmLeft},
        {eHoverStateBboxBtmRight, eEventStateDraggingBBoxBtmRight},
        {eHoverStateBboxMidTop, eEventStateDraggingBBoxMidTop},
        {eHoverStateBboxMidRight, eEventStateDraggingBBoxMidRight},
        {eHoverStateBboxMidBtm, eEventStateDraggingBBoxMidBtm},
        {eHoverStateBboxMidLeft, eEventStateDraggingBBoxMidLeft}};
    // Handles are tried before the inside, so a press near a corner resizes rather than moves. On
    // a small box where handles overlap, the first in the table wins, corners before edge middles.
    for (const auto& handle : handles)
        if (isNearbyBBoxHandle(handle.first, pos, tolerance, pixelScale)) return handle.second;
    // The setting widens the area that moves the points from the central cross hair to the whole
    // interior.
    const bool inside = isBboxClickAnywhereEnabled() ? isWithinSelectedCpsBBox(pos) : isNearbySelectedCpsCrossHair(pos);
    return inside ? eEventStateDraggingSelectedControlPoints : eEventStateNone;
}

// Edges are excluded, so a box with no width or no height, as for points in a straight row,
// contains nothing.
bool RotoPaintInteract::isWithinSelectedCpsBBox(const QPointF& pos) const {
    const RotoSelectionBox& b = _selectedCpsBbox;
    return b.left() < pos.x() && pos.x() < b.right() && b.bottom() < pos.y() && pos.y() < b.top();
}

// The reach is 16 pixels each way from the centre, converted with the current viewport's scale: at
// 0.5 units per pixel that is 8 units.
bool RotoPaintInteract::isNearbySelectedCpsCrossHair(const QPointF& pos) const {
    const std::pair<double, double> s = viewportPixelScale();
    const QPointF c = getSelectedCpsBBOXCenter();
    return std::abs(pos.x() - c.x()) <= 16. * s.first && std::abs(pos.y() - c.y()) <= 16. * s.second;
}

// Tests the outline, not the interior: four bands reaching t to each side and past the corners.
// With x 10 to 50, y 20 to 100 and t = 5, (30, 97) is near the top edge while (30, 60) is not near
// any.
bool RotoPaintInteract::isNearbySelectedCpsBoundingBox(const QPointF& pos, double t) const {
    const RotoSelectionBox& b = _selectedCpsBbox;
    const double L = b.left(), R = b.right(), T = b.top(), B = b.bottom(), x = pos.x(), y = pos.y();
    const bool topEdge = L - t <= x && x <= R + t && T - t <= y && y <= T + t;
    const bool rightEdge = R - t <= x && x <= R + t && B - t <= y && y <= T + t;
    const bool bottomEdge = L - t <= x && x <= R + t && B - t <= y && y <= B + t;
    const bool leftEdge = L - t <= x && x <= L + t && B - t <= y && y <= T + t;
    return topEdge || rightEdge || bottomEdge || leftEdge;
}

// Returns the control point and feather point of the first bar under pos, searching the selected
// items in order, or two nulls. Strokes and open shapes are skipped.
RotoPointPair RotoPaintInteract::isNearbyFeatherBar(double time, const std::pair<double, double>& pixelScale,
                                                    const QPointF& pos) const {
    const double distance = 20. * pixelScale.first;
    const double tol = 10. * pixelScale.second;
    for (const RotoDrawableItemPtr& item : _selectedItems) {
        const BezierPtr shape = std::dynamic_pointer_cast<Bezier>(item);
        if (!shape || shape->isOpenBezier()) continue;
        const BezierCPs cps = shape->getControlPoints();
        const BezierCPs fps = shape->getFeatherPoints();
        // Points are paired by index below, so both lists must have the same length, and a lone
        // point has no distinct neighbours.
        if (cps.size() <= 1 || fps.size() != cps.size()) continue;
        Transform::Matrix3x3 transform;
        shape->getTransformAtTime(time, &transform);
        const bool clockwise = shape->isFeatherPolygonClockwiseOriented(true, time);
        const std::vector<BezierCPPtr> c(cps.begin(), cps.end()), f(fps.begin(), fps.end());
        const std::size_t n = c.size();
        for (std::size_t i = 0; i < n; ++i) {
            // Neighbours wrap around the closed shape. Adding n before subtracting avoids unsigned
            // underflow at i = 0: with n = 4, the neighbours of 0 are 3 and 1.
            const RotoMath::ControlPointValues prev = RotoInteractGeometry::values(*f[(i + n - 1) % n], time);
            const RotoMath::ControlPointValues cur = RotoInteractGeometry::values(*f[i], time);
            const RotoMath::ControlPointValues next = RotoInteractGeometry::values(*f[(i + 1) % n], time);
            const Point p1 = RotoMath::applyTransform(transform, RotoInteractGeometry::values(*c[i], time).position);
            Point p2 = RotoMath::applyTransform(transform, cur.position);
            // p1 and p2 are already transformed, while prev, cur and next are not and go with the
            // matrix. The end returned replaces p2, so the hit test uses a bar laid out for 20
            // pixels and not the raw feather position.
            p2 = RotoMath::expandToFeatherDistance(p1, p2, distance, clockwise, transform, prev, cur, next);
            if (!RotoInteractGeometry::isOnFeatherBar(p1, p2, pos, tol)) continue;
            return {c[i], f[i]};
        }
    }
    return {nullptr, nullptr};
}

}  // namespace Ombrix
