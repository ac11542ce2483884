// The parameters of the roto and roto-paint nodes: the output switches, the settings of the viewer interaction and
// of the next brush stroke, the right-click menu and the action buttons.
#include <QCoreApplication>

#include "engine/knobs/core/KnobFactory.h"
#include "engine/knobs/types/KnobBool.h"
#include "engine/knobs/types/KnobButton.h"
#include "engine/knobs/types/KnobChoice.h"
#include "engine/knobs/types/KnobColor.h"
#include "engine/knobs/types/KnobDouble.h"
#include "engine/knobs/types/KnobInt.h"
#include "engine/knobs/types/KnobPage.h"
#include "engine/knobs/types/KnobSeparator.h"
#include "engine/roto/interact/RotoPaintInteract.h"
#include "engine/roto/model/RotoContext.h"
#include "engine/roto/node/RotoPaintPrivate.h"
#include "engine/roto/render/MergeOperators.h"

namespace Ombrix {
namespace {

// Looks the text up in the "RotoPaint" translation context. Qt hands back the source text when no
// translation is loaded, so labels and hints fall back to the English literals. Knob names never
// go through here: they are compared as plain strings elsewhere and must not vary with the
// language.
std::string translated(const char* text) { return QCoreApplication::translate("RotoPaint", text).toStdString(); }

/// What sets a tool-bar or action parameter apart.
enum Trait : unsigned {
    // The traits are single bits, joined with | in the tables and tested one by one with & in
    // createToolbarButton, so a new trait needs the next free bit, 1 << 4.
    kToggle = 1 << 0,
    kShortcut = 1 << 1,
    kOverlay = 1 << 2,
    kViewerNewLine = 1 << 3,
};

struct ToolbarRow {
    const char* name;
    const char* label;
    unsigned traits;
    // Read only when kToggle is set, so the -1 of a push button is never applied as a default.
    int defaultValue;  ///< for toggles; -1 for a push button
    // Either icon may be null, in which case it is not set. The two keyframe push buttons have no
    // checked state and so carry just the unchecked icon.
    const char* checkedIcon;
    const char* uncheckedIcon;
    const char* hint;
};

// The order of the rows is the order of the buttons in the viewer, since initializeKnobs appends
// them to its list one after the other. RotoPaint::knobChanged recognises several of these buttons
// by name, for instance "rippleEditButton" and "addKeyframeButton". A name changed here alone
// would fall through to the roto context's own handler instead of reaching its branch.
const ToolbarRow kInteractionRows[] = {
    {"autoKeyingEnabledButton", "Enable Auto-Keying", kToggle | kShortcut, 1, "autoKeyingEnabled.png",
     "autoKeyingDisabled.png",
     "When activated any change made to a control point will set a keyframe at the current time"},
    {"featherLinkEnabledButton", "Enable Feather-Link", kToggle | kShortcut, 1, "featherLinkEnabled.png",
     "featherLinkDisabled.png",
     "Feather-link: When activated the feather points will follow the same movement as their counter-part does"},
    {"displayFeatherButton", "Display Feather", kToggle | kShortcut | kOverlay, 1, "featherEnabled.png",
     "featherDisabled.png", "When checked, the feather curve applied to the shape(s) will be visible and editable"},
    {"stickySelectionEnabledButton", "Enable Sticky Selection", kToggle | kShortcut, 0,
     "stickySelectionEnabled.png", "stickySelectionDisabled.png",
     "Sticky-selection: When activated,  clicking outside of any shape will not clear the current selection"},
    {"stickyBboxButton", "Enable Sticky Bounding Box", kToggle | kShortcut, 0, "viewer_roiEnabled.png",
     "viewer_roiDisabled.png",
     "Easy bounding box manipulation: When activated,  clicking inside of the bounding box of selected points will "
     "move the points.When deactivated, only clicking on the cross will move the points"},
    {"rippleEditButton", "Enable Ripple Edit", kToggle | kShortcut, 0, "rippleEditEnabled.png",
     "rippleEditDisabled.png",
     "Ripple-edit: When activated, moving a control point will move it by the same amount for all the keyframes it "
     "has"},
    {"addKeyframeButton", "Add Keyframe", kShortcut, -1, nullptr, "addKF.png",
     "Set a keyframe at the current time for the selected shape(s), if any"},
    {"removeKeyframeButton", "Remove Keyframe", kShortcut, -1, nullptr, "removeKF.png",
     "Remove a keyframe at the current time for the selected shape(s), if any"},
    {"showTransformButton", "Show Transform Handle", kToggle | kShortcut | kOverlay | kViewerNewLine, 1,
     "rotoShowTransformOverlay.png", "rotoHideTransformOverlay.png",
     "When unchecked, even if the Transform tab is visible in the settings panel, the transform handle will be "
     "hidden"},
};

struct ActionRow {
    const char* name;
    const char* label;
    bool overlay;
};

// Each name has its own branch in RotoPaint::knobChanged, and the comparison is case-sensitive:
// the capital S of "SmoothItemsAction" has to stay the same in both places. The flag is false for
// "selectAllAction" alone, which is therefore not registered as an overlay slave.
const ActionRow kActionRows[] = {
    {"removeItemsAction", "Remove Selected Item(s)", true},
    {"cuspItemsAction", "Cusp Selected Item(s)", true},
    {"SmoothItemsAction", "Smooth Selected Item(s)", true},
    {"removeItemsFeatherAction", "Remove Selected item(s) Feather", true},
    {"nudgeBottomAction", "Nudge Bottom", true},
    {"nudgeLeftAction", "Nudge Left", true},
    {"nudgeTopAction", "Nudge Top", true},
    {"nudgeRightAction", "Nudge Right", true},
    {"selectAllAction", "Select All", false},
    {"openCloseAction", "Open/Close Shape", true},
    {"lockShapesAction", "Lock Shape(s)", true},
};

// Builds a path into the Qt resources compiled into the program, marked by the leading ":/":
// "addKF.png" becomes ":/Resources/Images/addKF.png".
std::string icon(const char* file) { return std::string(":/Resources/Images/") + file; }

/// Hidden in the panel, asking for no render, declared by the node.
template <typename K>
std::shared_ptr<K> createHidden(EffectInstance& holder, KnobPage& page, const char* name, const char* label,
                                const char* hint, int dimension = 1) {
    // The last argument is true here and false for the output parameters that initializeKnobs
    // creates directly; it marks the knob as declared by the node. The dimension stays 1 except
    // for the stroke color, which asks for 3.
    auto knob = KnobFactory::createKnob<K>(&holder, translated(label), dimension, true);
    knob->setName(name, false);
    // The action buttons pass a null hint and get no tooltip.
    if (hint) knob->setHintToolTip(translated(hint));
    // These parameters steer the interaction or the next stroke, so a change to one must not start
    // a render by itself. A handler whose work alters the image has to ask for one, as the
    // keyframe branch of knobChanged does with evaluateChange().
    knob->setEvaluateOnChange(false);
    knob->setSecretByDefault(true);
    page.addKnob(knob);
    return knob;
}

// Turns a table row into a hidden button and applies its traits on top. The row is only read
// during the call, so callers may pass a temporary or a local one, as the build-up button and
// createPressureToggle do.
KnobButtonPtr createToolbarButton(EffectInstance& holder, KnobPage& page, const ToolbarRow& row) {
    auto button = createHidden<KnobButton>(holder, page, row.name, row.label, row.hint);
    if (row.traits & kToggle) {
        button->setCheckable(true);
        // Any value other than 0 means checked by default.
        button->setDefaultValue(row.defaultValue != 0);
    }
    if (row.traits & kShortcut) button->setInViewerContextCanHaveShortcut(true);
    if (row.traits & kOverlay) holder.addOverlaySlaveParam(button);
    if (row.traits & kViewerNewLine) button->setInViewerContextNewLineActivated(true);
    // The second argument picks the state the icon belongs to: true for checked, false for
    // unchecked.
    if (row.checkedIcon) button->setIconLabel(icon(row.checkedIcon), true);
    if (row.uncheckedIcon) button->setIconLabel(icon(row.uncheckedIcon), false);
    return button;
}

// Wraps its arguments in a ToolbarRow so that the pressure switches are built exactly like the
// table's toggles, sharing one pair of icons and the shortcut trait.
KnobButtonPtr createPressureToggle(EffectInstance& holder, KnobPage& page, const char* name, const char* label,
                                   bool on, const char* hint) {
    const ToolbarRow row = {name, label, kToggle | kShortcut, on ? 1 : 0, "rotopaint_pressure_on.png",
                            "rotopaint_pressure_off.png", hint};
    return createToolbarButton(holder, page, row);
}

// The default has to lie between min and max: the brush hardness, for example, starts at 0.2 in a
// range of 0 to 1. The slider is turned off, and the label is set a second time as the text shown
// beside the field in the viewer.
KnobDoublePtr createSpinbox(EffectInstance& holder, KnobPage& page, const char* name, const char* label, double def,
                            double min, double max, const char* hint) {
    auto knob = createHidden<KnobDouble>(holder, page, name, label, hint);
    knob->setMinimum(min);
    knob->setMaximum(max);
    knob->setDefaultValue(def);
    knob->disableSlider();
    knob->setInViewerContextLabel(QString::fromStdString(translated(label)));
    return knob;
}

}  // namespace

// Creates the parameters in an order that later steps rely on. The page comes first because
// everything is added to it, the toolbar list is filled before the viewer rows are registered from
// it, and the tools exist before the interaction is created, since that makes one of them current.
void RotoPaint::initializeKnobs() {
    // A page named "General" that already exists is reused. The cast also gives null when the name
    // belongs to a parameter of another type, and then a new page is created just as when nothing
    // is found.
    const auto general = std::dynamic_pointer_cast<KnobPage>(getKnobByName("General"));
    KnobPagePtr page = general;
    if (!page) {
        page = KnobFactory::createKnob<KnobPage>(this, "General", 1, false);
        page->setName("General");
    }
    // The reference stays valid for the whole function because the local shared pointer above
    // holds the page.
    KnobPage& onGeneral = *page;

    // The output.
    auto separator = KnobFactory::createKnob<KnobSeparator>(this, translated("Output"), 1, false);
    onGeneral.addKnob(separator);
    bool defaults[4];
    // Fills the four defaults in the order R, G, B, A, which the loop below and processChannels
    // share. Index 3 is alpha in all of them.
    isHostChannelSelectorSupported(&defaults[0], &defaults[1], &defaults[2], &defaults[3]);
    const char* const channels[] = {"R", "G", "B", "A"};
    for (int i = 0; i < 4; ++i) {
        auto channel = KnobFactory::createKnob<KnobBool>(this, channels[i], 1, false);
        // Gives "OmbrixOfxParamProcessR" to "OmbrixOfxParamProcessA", while the label shown is
        // just the letter.
        channel->setName(std::string("OmbrixOfxParamProcess") + channels[i], false);
        channel->setAnimationEnabled(false);
        // Only the last switch, A, ends the line, which keeps the four side by side in the panel.
        channel->setAddNewLine(i == 3);
        channel->setDefaultValue(defaults[i]);
        channel->setHintToolTip(translated("Enable drawing onto this channel"));
        onGeneral.addKnob(channel);
        // The node's state keeps weak pointers to these switches, so it does not own them. Whoever
        // reads them must lock the pointer and cope with null.
        _imp->processChannels[i] = channel;
    }
    auto premultiply = KnobFactory::createKnob<KnobBool>(this, translated("Premultiply"), 1, false);
    premultiply->setName("premultiply", false);
    premultiply->setHintToolTip(
        translated("When checked, the red, green and blue channels of the output are premultiplied by the alpha channel.\n"
           "This will result in the pixels outside of the shapes and paint strokes being black and transparent.\n"
           "This should only be used if all the inputs are Opaque or UnPremultiplied, and only the Alpha channel is "
           "selected to be drawn by this node."));
    premultiply->setDefaultValue(false);
    premultiply->setAnimationEnabled(false);
    premultiply->setIsMetadataSlave(true);
    onGeneral.addKnob(premultiply);
    _imp->premultiply = premultiply;

    // The signals are connected only if the roto context is already there. With a null context the
    // node still gets its parameters, but these four slots are not connected by this function.
    if (const RotoContextPtr context = rotoContextOf(*this)) {
        // Qt's connect takes plain object pointers and holds no ownership. It drops the connection
        // by itself when the context or the node is destroyed.
        RotoContext* source = context.get();
        connect(source, &RotoContext::refreshViewerOverlays, this, &RotoPaint::onRefreshAsked);
        connect(source, &RotoContext::selectionChanged, this, &RotoPaint::onSelectionChanged);
        connect(source, &RotoContext::itemLockedChanged, this, &RotoPaint::onCurveLockedChanged);
        connect(source, &RotoContext::breakMultiStroke, this, &RotoPaint::onBreakMultiStrokeTriggered);
    }

    // The viewer interaction's switches and buttons.
    std::vector<KnobIPtr> toolbar;
    // From here to addRotoPaintViewerRows, each push_back places a control in the viewer. Moving
    // one moves its control and can also shift where the rows break.
    for (const ToolbarRow& row : kInteractionRows) toolbar.push_back(createToolbarButton(*this, onGeneral, row));
    // A check box rather than a button with icons, so it needs a text label in the viewer and gets
    // none of the button traits.
    auto multiStroke = createHidden<KnobBool>(*this, onGeneral, "multiStrokeEnabledButton", "Multi-Stroke",
                                              "When checked, strokes will be appended to the same item in the "
                                              "hierarchy as long as the same tool is selected.\nSelect another tool "
                                              "to make a new item.");
    multiStroke->setDefaultValue(true);
    multiStroke->setInViewerContextLabel(QString::fromStdString(translated("Multi-Stroke")));
    toolbar.push_back(multiStroke);

    // The settings of the next brush stroke.
    auto color = createHidden<KnobColor>(*this, onGeneral, "strokeColorButton", "Stroke Color",
                                         "The color of the next paint brush stroke to be painted", 3);
    // The defaults are set per dimension; 1 in all three gives white.
    for (int i = 0; i < 3; ++i) color->setDefaultValue(1., i);
    toolbar.push_back(color);
    auto blending = createHidden<KnobChoice>(*this, onGeneral, "blendingModeButton", "Blending Mode",
                                             "The blending mode of the next brush stroke");
    std::vector<ChoiceOption> operators;
    getMergeOperatorChoices(&operators);
    blending->populateChoices(operators);
    // The default is an index into the list just filled, so the entry at position eMergeOver must
    // be the "over" operator. The choices have to keep the order of the enumeration.
    blending->setDefaultValue(eMergeOver);
    toolbar.push_back(blending);
    toolbar.push_back(createSpinbox(*this, onGeneral, "opacitySpinbox", "Opacity", 1., 0., 1.,
                                    "The opacity of the next brush stroke to be painted. Use CTRL + SHIFT + drag "
                                    "with the mouse to change the opacity."));
    // Of the three pressure switches this one alone starts checked; size and hardness ignore the
    // pen until the user turns theirs on.
    toolbar.push_back(createPressureToggle(
        *this, onGeneral, "pressureOpacityButton", "Pressure Affects Opacity", true,
        "If checked, the pressure of the pen will dynamically alter the opacity of the next brush stroke."));
    toolbar.push_back(createSpinbox(*this, onGeneral, "sizeSpinbox", "Brush Size", 25., 0., 1000.,
                                    "The size of the next brush stroke to be painted. Use SHIFT + drag with the mouse "
                                    "to change the size."));
    toolbar.push_back(createPressureToggle(
        *this, onGeneral, "pressureSizeButton", "Pressure Affects Size", false,
        "If checked, the pressure of the pen will dynamically alter the size of the next brush stroke."));
    toolbar.push_back(createSpinbox(*this, onGeneral, "hardnessSpinbox", "Brush Hardness", 0.2, 0., 1.,
                                    "The hardness of the next brush stroke to be painted"));
    toolbar.push_back(createPressureToggle(
        *this, onGeneral, "pressureHardnessButton", "Pressure Affects Hardness", false,
        "If checked, the pressure of the pen will dynamically alter the hardness of the next brush stroke"));
    // Built from a row like the other toggles, but it also gets a text label, which
    // createToolbarButton does not set.
    auto buildUp = createToolbarButton(
        *this, onGeneral,
        {"buildUpButton", "Build-Up", kToggle | kShortcut, 1, "rotopaint_buildup_on.png", "rotopaint_buildup_off.png",
         "When build-up is enabled, the next brush stroke will build up when painted over itself"});
    buildUp->setInViewerContextLabel(QString::fromStdString(translated("Build-Up")));
    toolbar.push_back(buildUp);
    toolbar.push_back(createSpinbox(*this, onGeneral, "effectSpinbox", "Effect Strength", 15., 0., 100.,
                                    "The strength of the next paint brush effect"));
    const char* const timeOffsetHint =
        "When the Clone tool is used, this determines depending on the time offset mode the source frame to clone. "
        "When in absolute mode, this is the frame number of the source, when in relative mode, this is an offset "
        "relative to the current frame";
    // Must be created before the mode below. Both ask for the same name and the second one
    // receives the suffix, so swapping them would swap the names that saved projects and
    // kBrushSettings use. No range is set, so negative offsets can be entered: in relative mode,
    // -5 at frame 20 means source frame 15.
    auto timeOffset = createHidden<KnobInt>(*this, onGeneral, "timeOffsetSpinbox", "Time Offset", timeOffsetHint);
    timeOffset->disableSlider();
    timeOffset->setInViewerContextLabel(QString::fromStdString(translated("Time Offset")));
    toolbar.push_back(timeOffset);
    // Its name repeats the offset's: the holder makes it "timeOffsetSpinbox2", as saved projects know it.
    auto timeOffsetMode =
        createHidden<KnobChoice>(*this, onGeneral, "timeOffsetSpinbox", "Time Offset", timeOffsetHint);
    timeOffsetMode->populateChoices(std::vector<ChoiceOption>{
        {"Relative", "", translated("The time offset is a relative amount of frames relative to the current frame")},
        {"Absolute", "", translated("The time offset is a frame number in the source")}});
    // Index 0 is "Relative", so the order of the two options above matters.
    timeOffsetMode->setDefaultValue(0);
    toolbar.push_back(timeOffsetMode);
    auto sourceType = createHidden<KnobChoice>(
        *this, onGeneral, "sourceTypeChoice", "Source",
        "Source color used for painting the stroke when the Reveal/Clone tools are used:\n- foreground: the painted "
        "result at this point in the hierarchy,\n- background: the original image unpainted connected to bg,\n- "
        "backgroundN: the original image unpainted connected to bgN");
    std::vector<ChoiceOption> sources = {{"foreground", "", ""}, {"background", "", ""}};
    // Adds "background2" to "background10", nine entries that bring the list to eleven.
    // "foreground" is index 0 and "background" index 1, so "backgroundN" sits at index N, for
    // example "background2" at 2.
    for (int n = 2; n <= 10; ++n) sources.push_back({"background" + std::to_string(n), "", ""});
    sourceType->populateChoices(sources);
    // Index 1, "background": by default the unpainted original is the source.
    sourceType->setDefaultValue(1);
    toolbar.push_back(sourceType);
    // A push button with neither icons nor a checked state, hence not made from a ToolbarRow. Its
    // name is listed in kBrushSettings, so pressing it also starts a new item for the next stroke
    // before the offset is reset.
    auto resetCloneOffset = createHidden<KnobButton>(*this, onGeneral, "resetCloneOffsetButton", "Reset Transform",
                                                     "Reset the transform applied before cloning to identity");
    resetCloneOffset->setInViewerContextCanHaveShortcut(true);
    resetCloneOffset->setInViewerContextNewLineActivated(true);
    addOverlaySlaveParam(resetCloneOffset);
    toolbar.push_back(resetCloneOffset);
    // Needs the complete list, so a control pushed after this call would not appear in the viewer.
    addRotoPaintViewerRows(*this, toolbar);
    // Has to run before RotoPaintInteract::create, which can only make a tool current once the
    // tools exist.
    createRotoPaintToolbar(*this, _imp->isPaintByDefault);

    // The right-click menu, filled when the viewer asks for it, and the actions of the shortcuts and the menu.
    auto menu = KnobFactory::createKnob<KnobChoice>(this, "OmbrixOfxParamRightClickMenu", 1, true);
    menu->setSecretByDefault(true);
    menu->setEvaluateOnChange(false);
    onGeneral.addKnob(menu);
    for (const ActionRow& row : kActionRows) {
        // The actions are not added to the toolbar list, so they take no place in the viewer rows.
        // A press arrives in RotoPaint::knobChanged like any other parameter change.
        auto action = createHidden<KnobButton>(*this, onGeneral, row.name, row.label, nullptr);
        action->setInViewerContextCanHaveShortcut(true);
        if (row.overlay) addOverlaySlaveParam(action);
    }
    // The viewer interaction lives as long as the node, with or without a viewer: scripts press the action
    // buttons too. It makes the node's initial tool current.
    RotoPaintInteract::create(this);
}

}  // namespace Ombrix
