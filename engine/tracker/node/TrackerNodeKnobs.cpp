/*
 * Builds the tracker node's own parameters from tables and hands out weak references to them
 * through TrackerNodeKnobs. Two tables of rows describe the buttons, one helper turns a row into a
 * parameter and stores it in the field that the row points to, and a third table lays the finished
 * buttons out in the viewer. The order inside create matters: the layout and the toggles passed to
 * the context read back the references that the first loop filled. The default key bindings are a
 * separate list at the end, tied to the buttons only by equal script names.
 */
#include "engine/tracker/node/TrackerNodeKnobs.h"

#include <QCoreApplication>
#include <QtCore/qnamespace.h>
#include <climits>

#include "engine/app/plugins/Plugin.h"
#include "engine/effect/EffectInstance.h"
#include "engine/knobs/core/KnobFactory.h"
#include "engine/knobs/types/KnobTypes.h"
#include "engine/tracker/model/TrackerContext.h"
#include "engine/tracker/params/TrackerParams.h"

namespace Ombrix {

namespace {

// Looks the text up in the "TrackerNode" translation context at run time. The tables below
// therefore hold plain literals that get translated when a parameter is made, and a text without a
// translation comes back unchanged.
QString tr(const char* text) { return QCoreApplication::translate("TrackerNode", text); }

// The leading ":/" makes this a path into Qt's compiled-in resources, not a directory on disk.
constexpr const char* kImages = ":/Resources/Images/";

// Gives the full resource path, so "refresh.png" becomes ":/Resources/Images/refresh.png". Null
// gives an empty string instead of being appended, which would be undefined.
std::string image(const char* file) { return file ? std::string(kImages) + file : std::string(); }

/// One button of the tool bar or of the hidden actions.
struct ButtonRow {
    // A pointer to a member, not to an object: the constant tables can name a field before there
    // is any TrackerNodeKnobs, and makeButton applies it to the instance being filled.
    std::weak_ptr<KnobButton> TrackerNodeKnobs::*ref;
    const char* name;
    const char* label;
    const char* hint;  ///< Null for none.
    bool checkable;
    // Read only when `checkable` is set; a plain push button gets no default value.
    bool checkedByDefault;
    bool shortcut;  ///< Whether the viewer may bind a key to it.
    bool overlay;   ///< A change redraws the overlay.
    const char* iconOff;  ///< The icon, or the unchecked one.
    const char* iconOn;   ///< The checked icon, or null.
};

// Makes one parameter from one row, so a new button needs a field in TrackerNodeKnobs and a table
// row but no code here. The row is read during the call and not kept. `page` may be null, in which
// case the button is created on the effect but put on no page.
KnobButtonPtr makeButton(EffectInstance& effect, TrackerNodeKnobs& knobs, const ButtonRow& row,
                         const KnobPagePtr& page) {
    const KnobButtonPtr button = KnobFactory::createKnob<KnobButton>(&effect, tr(row.label), 1);
    button->setName(row.name);
    // The hidden actions have a null hint; their tooltip is left unset.
    if (row.hint) button->setHintToolTip(tr(row.hint));
    // Using a button is an interface action and not a change of the image, so it must not start a
    // render by itself.
    button->setEvaluateOnChange(false);
    button->setSecretByDefault(true);
    button->setInViewerContextCanHaveShortcut(row.shortcut);
    if (row.checkable) {
        button->setCheckable(true);
        button->setDefaultValue(row.checkedByDefault);
    }
    // Their check shows a tracking under way: a press starts one, which no undo takes back, and a redo would track
    // again from wherever the time line then stands, over the keys already tracked.
    if (row.ref == &TrackerNodeKnobs::trackBW || row.ref == &TrackerNodeKnobs::trackFW) button->setCanUndo(false);
    // The flag is the checked state that the icon belongs to. A checkable button with one icon,
    // such as addTrack or centerViewer, gets only the unchecked one.
    if (row.iconOn) button->setIconLabel(image(row.iconOn), true);
    if (row.iconOff) button->setIconLabel(image(row.iconOff), false);
    if (row.overlay) effect.addOverlaySlaveParam(button);
    if (page) page->addKnob(button);
    // Stores a weak reference only. The local pointer ends with this call, so later lock() calls
    // depend on the owner keeping the button alive.
    knobs.*row.ref = button;
    return button;
}

using K = TrackerNodeKnobs;

// The order of the rows is the order on the page; the order in the viewer comes from kToolBar, and
// a row missing there, as stopTracking is, gets no place in the bar. The four flags are
// positional: showError's true, false, true, true reads as checkable, unchecked at first, open to
// a shortcut, redrawing the overlay. addTrack is the one row that takes no shortcut, and
// appendTrackerShortcuts has no entry for it either.
const ButtonRow kToolBarButtons[] = {
    {&K::addTrack, "addTrack", "Add Track",
     "When enabled you can add new tracks by clicking on the Viewer. Holding the Control + Alt keys is the same as "
     "pressing this button.",
     true, false, false, true, "addTrack.png", nullptr},
    {&K::trackBW, "trackBW", "Track Backward", "Track selected tracks backward until left bound of the timeline", true,
     false, true, false, "trackBackwardOff.png", "trackBackwardOn.png"},
    {&K::trackPrevious, "trackPrevious", "Track Previous", "Track selected tracks on the previous frame", false, false,
     true, false, "trackPrev.png", nullptr},
    {&K::stopTracking, "stopTracking", "Stop Tracking", "Stop any ongoing tracking operation", false, false, true,
     false, "pauseDisabled.png", nullptr},
    {&K::trackNext, "trackNext", "Track Next", "Track selected tracks on the next frame", false, false, true, false,
     "trackNext.png", nullptr},
    {&K::trackFW, "trackFW", "Track Forward", "Track selected tracks forward until right bound of the timeline", true,
     false, true, false, "trackForwardOff.png", "trackForwardOn.png"},
    {&K::trackRange, "trackRange", "Track Range",
     "Track selected tracks over the range and with the step input by a dialog", false, false, true, false,
     "trackRange.png", nullptr},
    {&K::trackAllKeys, "trackAllKeys", "Track All Keyframes", "Track selected tracks across all pattern keyframes",
     false, false, true, false, "trackAllKeyframes.png", nullptr},
    {&K::trackCurrentKey, "trackCurrentKey", "Track Current Keyframe",
     "Track selected tracks over only the pattern keyframes related to the current track", false, false, true, false,
     "trackCurrentKeyframe.png", nullptr},
    {&K::setPatternKey, "setPatternKey", "Set Keyframe On Pattern",
     "Set a keyframe for the pattern for the selected tracks", false, false, true, false, "addUserKey.png", nullptr},
    {&K::removePatternKey, "removePatternKey", "Remove Keyframe On Pattern",
     "Remove a keyframe for the pattern for the selected tracks at the current timeline's time, if any", false, false,
     true, false, "removeUserKey.png", nullptr},
    {&K::clearAnimation, "clearAnimation", "Clear Animation", "Reset animation on the selected tracks", false, false,
     true, false, "clearAnimation.png", nullptr},
    {&K::clearAnimationBw, "clearAnimationBw", "Clear Animation Backward",
     "Reset animation on the selected tracks backward from the current frame", false, false, true, false,
     "clearAnimationBw.png", nullptr},
    {&K::clearAnimationFw, "clearAnimationFw", "Clear Animation Forward",
     "Reset animation on the selected tracks forward from the current frame", false, false, true, false,
     "clearAnimationFw.png", nullptr},
    {&K::refreshViewer, "refreshViewer", "Refresh Viewer",
     "Update viewer during tracking for each frame instead of just the tracks", true, true, true, false, "refresh.png",
     "refreshActive.png"},
    {&K::centerViewer, "centerViewer", "Center Viewer", "Center the viewer on selected tracks during tracking", true,
     false, true, false, "centerOnTrack.png", nullptr},
    {&K::createKeyOnMove, "createKeyOnMove", "Create Keyframe On Move",
     "When enabled, adjusting a track on the viewer will create a new keyframe", true, true, true, false,
     "createKeyOnMoveOff.png", "createKeyOnMoveOn.png"},
    {&K::showError, "showError", "Show Error",
     "When enabled, the error of the track for each frame will be displayed on the viewer, with good tracks close to "
     "green and bad tracks close to red",
     true, false, true, true, "hideTrackError.png", "showTrackError.png"},
    {&K::resetTrackOffset, "resetTrackOffset", "Reset Offset", "Resets the offset for the selected tracks", false,
     false, true, true, "resetTrackOffset.png", nullptr},
    {&K::resetTrack, "resetTrack", "Reset Track",
     "Reset pattern, search window and track animation for the selected tracks", false, false, true, true,
     "restoreDefaultEnabled.png", nullptr},
};

// These have neither hint nor icon and are not in kToolBar; they are reached by key or menu. Each
// takes a shortcut and redraws the overlay, since it changes the selection, the list or the
// position of tracks.
const ButtonRow kActionButtons[] = {
    {&K::selectAllMenuAction, "selectAllMenuAction", "Select All", nullptr, false, false, true, true, nullptr, nullptr},
    {&K::removeTracks, "removeTracks", "Remove Track(s)", nullptr, false, false, true, true, nullptr, nullptr},
    {&K::nudgeBottomAction, "nudgeBottomAction", "Nudge Bottom", nullptr, false, false, true, true, nullptr, nullptr},
    {&K::nudgeLeftAction, "nudgeLeftAction", "Nudge Left", nullptr, false, false, true, true, nullptr, nullptr},
    {&K::nudgeRightAction, "nudgeRightAction", "Nudge Right", nullptr, false, false, true, true, nullptr, nullptr},
    {&K::nudgeTopAction, "nudgeTopAction", "Nudge Top", nullptr, false, false, true, true, nullptr, nullptr},
};

/// The tool bar in order, with the space after each item; -1 keeps the default.
const std::pair<std::weak_ptr<KnobButton> TrackerNodeKnobs::*, int> kToolBar[] = {
    {&K::addTrack, 10},        {&K::trackBW, 0},          {&K::trackPrevious, 0},     {&K::trackNext, 0},
    {&K::trackFW, 10},         {&K::trackRange, 10},      {&K::trackAllKeys, 0},      {&K::trackCurrentKey, 10},
    {&K::setPatternKey, 0},    {&K::removePatternKey, 10}, {&K::clearAnimation, 0},   {&K::clearAnimationBw, 0},
    {&K::clearAnimationFw, 10}, {&K::refreshViewer, 0},   {&K::centerViewer, 10},     {&K::createKeyOnMove, -1},
    {&K::showError, 10},       {&K::resetTrackOffset, 0}, {&K::resetTrack, 10},
};

// Makes one number field of the track-range dialog. `dialog` must not be null, unlike the page
// elsewhere, because the field is added to it unconditionally.
KnobIntPtr makeRangeInt(EffectInstance& effect, const char* name, const char* label, const char* hint,
                        const KnobGroupPtr& dialog) {
    const KnobIntPtr knob = KnobFactory::createKnob<KnobInt>(&effect, tr(label), 1);
    knob->setName(name);
    knob->setHintToolTip(tr(hint));
    knob->setSecretByDefault(true);
    knob->setEvaluateOnChange(false);
    // A range bound is one number for a whole run, so it cannot carry keys over time.
    knob->setAnimationEnabled(false);
    knob->setIsPersistent(false);
    // The smallest int stands for a value not given yet.
    knob->setDefaultValue(INT_MIN);
    dialog->addKnob(knob);
    return knob;
}

}  // namespace

// The context must already have its own parameters, because its page and three of its knobs are
// fetched here. Parameters are added in the order of the statements, so moving a block moves its
// items on the page.
void TrackerNodeKnobs::create(EffectInstance& effect, TrackerContext& context) {
    const KnobPagePtr page = context.getTrackingPageKnob();

    for (const ButtonRow& row : kToolBarButtons) makeButton(effect, *this, row, page);

    const KnobIntPtr magSize = KnobFactory::createKnob<KnobInt>(&effect, tr("Mag. Window Size"), 1);
    magSize->setName("magWindowSize");
    magSize->setHintToolTip(tr("The size of the selected track magnification winow in pixels"));
    magSize->setInViewerContextLabel(tr("Mag. Window Size"));
    magSize->setEvaluateOnChange(false);
    magSize->setDefaultValue(200);
    magSize->setMinimum(10);
    magSize->setMaximum(10000);
    magSize->disableSlider();
    // The size affects what is drawn over the viewer, so a change has to redraw the overlay
    // although it does not evaluate the node.
    effect.addOverlaySlaveParam(magSize);
    if (page) page->addKnob(magSize);
    magWindowSize = magSize;

    // The order of these calls is the order in the viewer. Each lock() succeeds only because the
    // loop over kToolBarButtons has already filled the field; an entry here without a row there
    // would pass a null button on.
    for (const auto& [ref, spacing] : kToolBar) {
        const KnobButtonPtr button = (this->*ref).lock();
        effect.addKnobToViewerUI(button);
        if (spacing >= 0) button->setInViewerContextItemSpacing(spacing);
    }
    // These belong to the context and are only shown here, after the node's own buttons. Any of
    // them may be null and is then skipped.
    const KnobIPtr contextItems[] = {context.getDefaultMarkerPatternWinSizeKnob(),
                                     context.getDefaultMarkerSearchWinSizeKnob(), context.getDefaultMotionModelKnob()};
    for (const KnobIPtr& knob : contextItems) {
        if (knob) effect.addKnobToViewerUI(knob);
    }

    // Reading the buttons, rather than repeating the table's defaults, makes the context start in
    // agreement with the tool bar: with the present rows, updating the viewer is on and centring
    // is off. This is a single copy, so later clicks have to be passed to the context separately.
    context.setUpdateViewer(refreshViewer.lock()->getValue());
    context.setCenterOnTrack(centerViewer.lock()->getValue());

    // The choice is known by its script name, which is also its label.
    const KnobChoicePtr menu = KnobFactory::createKnob<KnobChoice>(&effect, kTrackerRightClickMenuName, 1);
    menu->setSecretByDefault(true);
    menu->setEvaluateOnChange(false);
    if (page) page->addKnob(menu);
    rightClickMenu = menu;

    // Goes through the same helper as the tool bar, but after the tool bar was laid out, so these
    // buttons stay out of it.
    for (const ButtonRow& row : kActionButtons) makeButton(effect, *this, row, page);

    // A group shown as a dialog, holding the three numbers and the two buttons below in the order
    // they are added. It starts as false and is not persistent, so a dialog left open does not
    // come back with a saved project.
    const KnobGroupPtr dialog = KnobFactory::createKnob<KnobGroup>(&effect, tr("Track Range"), 1);
    dialog->setName("trackRangeDialog");
    dialog->setSecretByDefault(true);
    dialog->setEvaluateOnChange(false);
    dialog->setDefaultValue(false);
    dialog->setIsPersistent(false);
    dialog->setAsDialog(true);
    if (page) page->addKnob(dialog);
    trackRangeDialog = dialog;

    firstFrame = makeRangeInt(effect, "firstFrame", "First Frame", "The starting frame from which to track", dialog);
    lastFrame = makeRangeInt(effect, "lastFrame", "Last Frame", "The last frame to track", dialog);
    frameStep = makeRangeInt(effect, "frameStep", "Step",
                             "The number of frames to increment on the timeline after each successful tracks. If "
                             "Last Frame is lesser than First Frame, you may specify a negative frame step.",
                             dialog);

    const KnobButtonPtr ok = KnobFactory::createKnob<KnobButton>(&effect, tr("Ok"), 1);
    ok->setName("okButton");
    ok->setHintToolTip(tr("Start Tracking"));
    ok->setSecretByDefault(true);
    // Keeps Cancel, the next parameter, on the same row as Ok.
    ok->setAddNewLine(false);
    ok->setEvaluateOnChange(false);
    ok->setSpacingBetweenItems(3);
    ok->setIsPersistent(false);
    dialog->addKnob(ok);
    okButton = ok;

    const KnobButtonPtr cancel = KnobFactory::createKnob<KnobButton>(&effect, tr("Cancel"), 1);
    cancel->setName("cancelButton");
    cancel->setHintToolTip(tr("Close this window and do not start tracking"));
    cancel->setSecretByDefault(true);
    cancel->setEvaluateOnChange(false);
    dialog->addKnob(cancel);
    cancelButton = cancel;
}

// Adds to whatever the list already holds, without looking for duplicates; `shortcuts` must not be
// null. It needs no node or parameters, only the fixed table.
void appendTrackerShortcuts(std::list<PluginActionShortcut>* shortcuts) {
    struct Row {
        const char* id;
        const char* label;
        int key;
        int modifiers;
    };
    // Each id repeats the script name of a button above, so a rename has to be made in both
    // places. Rows may share a key if their modifiers differ: trackFW and trackAllKeys both use
    // 0x56, the second with Control, and trackNext and trackCurrentKey share 0x43 in the same way.
    static const Row rows[] = {
        {"trackBW", "Track Backward", 0x5a, 0},
        {"trackPrevious", "Track Previous", 0x58, 0},
        {"trackNext", "Track Next", 0x43, 0},
        {"stopTracking", "Stop Tracking", 0xff1b, 0},
        {"trackFW", "Track Forward", 0x56, 0},
        {"trackRange", "Track Range", 0, 0},
        {"trackAllKeys", "Track All Keyframes", 0x56, Qt::ControlModifier},
        {"trackCurrentKey", "Track Current Keyframe", 0x43, Qt::ControlModifier},
        {"clearAnimation", "Clear Animation", 0, 0},
        {"clearAnimationBw", "Clear Animation Backward", 0, 0},
        {"clearAnimationFw", "Clear Animation Forward", 0, 0},
        {"refreshViewer", "Refresh Viewer", 0, 0},
        {"centerViewer", "Center Viewer", 0, 0},
        {"createKeyOnMove", "Create Keyframe On Move", 0, 0},
        {"showError", "Show Error", 0, 0},
        {"setPatternKey", "Set Keyframe On Pattern", 0, 0},
        {"removePatternKey", "Remove Keyframe On Pattern", 0, 0},
        {"resetTrackOffset", "Reset Offset", 0, 0},
        {"resetTrack", "Reset Track", 0, 0},
        {"selectAllMenuAction", "Select All", 0x41, Qt::ControlModifier},
        {"removeTracks", "Remove Track(s)", 0xff08, 0},
        {"nudgeBottomAction", "Nudge Bottom", 0xff54, 0},
        {"nudgeTopAction", "Nudge Top", 0xff52, 0},
        {"nudgeRightAction", "Nudge Right", 0xff53, 0},
        {"nudgeLeftAction", "Nudge Left", 0xff51, 0},
    };
    // Rows whose key and modifiers are both 0 are appended too, so those actions are listed along
    // with the others.
    for (const Row& row : rows) shortcuts->push_back({row.id, row.label, row.key, row.modifiers});
}

}  // namespace Ombrix
