/*
 * Builds the parameters of the tracker node and, when its effect is a node group, the internal
 * chain Source, CornerPin, Transform, Output. The constructor runs its steps in a fixed order,
 * because later ones fetch through the getters what earlier ones stored: nodes, pages, tracking
 * settings, transform generation, copies of the internal nodes' parameters, overlays, export.
 * References are held weakly in one shared structure, so a getter locks its slot and can return
 * null. Once built, the visibility refresh turns Motion Type, Transform Type and the disable box
 * into node states and visible controls.
 */
#include "engine/tracker/params/TrackerParams.h"

#include <QCoreApplication>
#include <stdexcept>

#include "engine/app/AppInstance.h"
#include "engine/app/CreateNodeArgs.h"
#include "engine/app/PluginIds.h"
#include "engine/effect/EffectInstance.h"
#include "engine/group/NodeGroup.h"
#include "engine/knobs/core/KnobFactory.h"
#include "engine/knobs/types/KnobTypes.h"
#include "engine/node/Node.h"
#include "engine/tracker/model/TrackerContext.h"

namespace Ombrix {

namespace {

// The context string is part of the key under which Qt looks up a translation. It must stay as the
// translation files have it, whatever this class is called: when no entry matches, Qt returns the
// source text and the label shows untranslated.
QString trParam(const char* text) { return QCoreApplication::translate("TrackerContextPrivate", text); }

// Gives the caller a share in the object for as long as it holds the result. The result is null
// when the slot was never filled or the object has been destroyed.
template <typename K>
std::shared_ptr<K> locked(const std::weak_ptr<K>& ref) {
    return ref.lock();
}

/// The flags of one parameter, applied after creation and before it joins its page.
enum Flag : unsigned {
    // Powers of two, so that several flags fit in one number: kNoAnim | kNoEval is 5. A new flag
    // has to take the next free bit, 128.
    kNoAnim = 1,
    kAnim = 2,
    kNoEval = 4,
    kSameLine = 8,
    kHidden = 16,
    kHiddenByDefault = 32,
    kGreyed = 64,
};
using Flags = unsigned;

// Touches just what the set bits name; with 0u the parameter stays as the factory made it. For
// example 9, which is kNoAnim | kSameLine, turns animation off and lets the next parameter share
// the line. kNoAnim and kAnim are not meant to be combined: kAnim is applied second and would win.
void applyFlags(KnobI& knob, Flags flags) {
    if (flags & kNoAnim) knob.setAnimationEnabled(false);
    if (flags & kAnim) knob.setAnimationEnabled(true);
    if (flags & kNoEval) knob.setEvaluateOnChange(false);
    if (flags & kSameLine) knob.setAddNewLine(false);
    if (flags & kHidden) knob.setSecret(true);
    if (flags & kHiddenByDefault) knob.setSecretByDefault(true);
    if (flags & kGreyed) knob.setAllDimensionsEnabled(false);
}

/// Creates a parameter on the effect, named and hinted; `name` may be null to keep the label as script name.
template <typename K>
std::shared_ptr<K> make(EffectInstance& effect, const char* name, const char* label, int dimensions, bool declared,
                        const char* hint = nullptr) {
    // The concrete type K is kept in the result, so callers can use the setters of that type, such
    // as setMinimum or populateChoices, before they store the parameter in its weak slot.
    auto knob = KnobFactory::createKnob<K>(&effect, trParam(label), dimensions, declared);
    if (name) knob->setName(name);
    if (hint) knob->setHintToolTip(trParam(hint));
    return knob;
}

// Each row is an id and its help text. The id goes in untranslated, so that it is the same in
// every language, and the help is translated for display. Options keep the order of the rows, and
// that order gives a choice its numeric value.
std::vector<ChoiceOption> translatedOptions(const std::vector<std::pair<const char*, const char*>>& rows) {
    std::vector<ChoiceOption> options;
    for (const auto& [id, help] : rows) options.emplace_back(id, "", trParam(help).toStdString());
    return options;
}

// Makes a node inside `group`. Null comes back when there is no application or the node could not
// be made, and the caller decides whether it can go on without it. An empty name sets no name
// property and leaves the naming to the application.
NodePtr createInternalNode(const AppInstancePtr& app, const std::string& pluginID, const NodeCollectionPtr& group,
                           const std::string& initialName) {
    CreateNodeArgs args(pluginID, group);
    // The constructor makes these nodes for the tracker it is building, so they are marked as
    // outside the project and get no node in the graph's interface.
    args.setProperty<bool>(kCreateNodeArgsPropOutOfProject, true);
    args.setProperty<bool>(kCreateNodeArgsPropNoNodeGUI, true);
    if (!initialName.empty()) args.setProperty<std::string>(kCreateNodeArgsPropNodeInitialName, initialName);
    return app ? app->createNode(args) : nullptr;
}

/// Shows a parameter of an internal node on the tracker, as a copy that the internal parameter follows. A follower
/// node's parameter of the same name follows the copy too.
template <typename K>
std::shared_ptr<K> exposeInternalNodeKnob(const std::string& name, const NodePtr& internal, EffectInstance& tracker,
                                          const KnobPagePtr& page, const KnobGroupPtr& group,
                                          const NodePtr& follower) {
    // A missing node or a parameter the plug-in does not have gives null instead of an error, so
    // callers must be ready for an empty result.
    const KnobIPtr source = internal ? internal->getKnobByName(name) : nullptr;
    if (!source) return nullptr;
    // The copy keeps the script name of its source. exposeInternalKnobs depends on this when it
    // looks the shared copies up again on the tracker by the same names.
    const KnobIPtr copy = source->createDuplicateOnHolder(&tracker, page, group, -1, true, source->getName(),
                                                          source->getLabel(), source->getHintToolTip(), false, false);
    if (!copy) return nullptr;
    // Links dimension i of the follower to dimension i of the copy, so one control on the tracker
    // drives both internal nodes. A follower without a parameter of this name is passed over.
    if (const KnobIPtr followed = follower ? follower->getKnobByName(name) : nullptr) {
        for (int i = 0; i < followed->getDimension(); ++i) followed->slaveTo(i, copy, i, false);
    }
    // When the copy is not a K the result is null, although the copy has already been made on the
    // tracker.
    return std::dynamic_pointer_cast<K>(copy);
}

// The three tables run in step: entry 0 belongs to from1, to1 and enable1. The strings are the
// script names on the CornerPin node, by which the parameters are looked up, so they cannot be
// renamed here alone.
const char* const kFromNames[] = {"from1", "from2", "from3", "from4"};
const char* const kToNames[] = {"to1", "to2", "to3", "to4"};
const char* const kEnableNames[] = {"enable1", "enable2", "enable3", "enable4"};

}  // namespace

// One weak slot per parameter or node, so this structure keeps none of them alive. A slot stays
// empty when the step that fills it did not run: on an effect that is not a group, for example,
// the Transform and CornerPin slots are never set.
struct TrackerParams::Refs {
    NodeWPtr node;
    KnobPageWPtr trackingPage;
    KnobBoolWPtr trackRed, trackGreen, trackBlue;
    KnobDoubleWPtr maxError;
    KnobIntWPtr maxIterations, defaultSearchSize, defaultPatternSize;
    KnobChoiceWPtr defaultMotionModel;
    KnobBoolWPtr bruteForcePreTrack, normalizeIntensities;
    KnobDoubleWPtr preBlurSigma;
    KnobSeparatorWPtr perTrackSeparator;
    KnobBoolWPtr enabled, autoKeyEnabled;
    KnobChoiceWPtr motionModel;
    KnobSeparatorWPtr exportSection;
    KnobBoolWPtr exportLink;
    KnobButtonWPtr exportButton;
    // Filled by makeInternalNodes, both or neither, since it throws when one is lacking. Later
    // steps test these slots to learn whether there is an internal chain at all.
    NodeWPtr transformNode, cornerPinNode;
    KnobPageWPtr transformPage;
    KnobSeparatorWPtr generationSeparator;
    KnobChoiceWPtr transformType, motionType;
    KnobBoolWPtr robustModel;
    KnobDoubleWPtr fittingError, fittingErrorWarnAbove;
    KnobStringWPtr fittingErrorWarning;
    KnobIntWPtr referenceFrame;
    KnobButtonWPtr setReferenceButton;
    KnobIntWPtr jitterPeriod, smooth, smoothCornerPin;
    KnobBoolWPtr autoComputeTransform;
    KnobButtonWPtr computeTransform;
    KnobStringWPtr transformOutOfDate;
    KnobSeparatorWPtr transformControls;
    KnobBoolWPtr disableProcess;
    KnobDoubleWPtr translate, rotate, scale;
    KnobBoolWPtr uniform;
    KnobDoubleWPtr skewX, skewY;
    KnobChoiceWPtr skewOrder;
    KnobDoubleWPtr center;
    KnobBoolWPtr invert;
    KnobChoiceWPtr filter;
    KnobBoolWPtr clamp, blackOutside;
    KnobDoubleWPtr motionBlur, shutter;
    KnobChoiceWPtr shutterOffset;
    KnobDoubleWPtr shutterCustomOffset;
    KnobGroupWPtr fromGroup, toGroup;
    // Indexed 0 to 3 by corner, in step with the name tables above.
    KnobDoubleWPtr from[4], to[4];
    KnobBoolWPtr enable[4];
    KnobButtonWPtr setToInputRod;
    KnobBoolWPtr fromPointsSet;
    KnobDoubleWPtr cornerPinMatrix;
    KnobChoiceWPtr overlayPoints;
};

// Throws std::invalid_argument for a null node or one without an effect, and lets the
// runtime_error of makeInternalNodes through, so a TrackerParams that exists has passed both
// checks.
TrackerParams::TrackerParams(const NodePtr& node) : _refs(std::make_unique<Refs>()) {
    _refs->node = node;
    const EffectInstancePtr effect = node ? node->getEffectInstance() : nullptr;
    if (!effect) throw std::invalid_argument("A tracker needs a node with an effect.");
    // The prefix ties the internal nodes to their tracker: a node with the script name Tracker1
    // gets Tracker1_CornerPin and Tracker1_Transform.
    const std::string prefix = node->getScriptName_mt_safe() + "_";
    // Has to come before exposeInternalKnobs, which copies parameters from these nodes. An effect
    // that is not a group skips this step and then has no placement controls and no overlays,
    // while the tracking, generation and export parameters are still made.
    if (dynamic_cast<NodeGroup*>(effect.get())) makeInternalNodes(node, prefix);

    // Both pages must be stored before the steps that fill them: those steps fetch their page
    // through the getter and use it without testing for null.
    const auto trackingPage = make<KnobPage>(*effect, nullptr, "Tracking", 1, false);
    _refs->trackingPage = trackingPage;
    const auto transformPage = make<KnobPage>(*effect, nullptr, "Transform", 1, false);
    _refs->transformPage = transformPage;

    // The order matters from here on. addOverlays passes on the copies that exposeInternalKnobs
    // made and would hand over null pointers if it ran earlier, and the export section goes last
    // so that it is added to the Transform page after the controls it exports.
    makeTrackingPage(*effect);
    makeTransformGeneration(*effect);
    exposeInternalKnobs(*effect);
    addOverlays(*node);
    makeExportSection(*effect);
}

// Defined here because the destructor of the unique_ptr needs the complete Refs, which the header
// only declares.
TrackerParams::~TrackerParams() = default;

// Builds the chain that moves the image and stores its two working nodes. CornerPin and Transform
// are required, and the method throws without them; Output and Source may be null, in which case
// their links are left out.
void TrackerParams::makeInternalNodes(const NodePtr& node, const std::string& prefix) {
    const AppInstancePtr app = node->getApp();
    // The group effect seen as a collection of nodes, which is what the new nodes are created in.
    // The constructor has already checked that the effect is a NodeGroup.
    const auto group = std::dynamic_pointer_cast<NodeCollection>(node->getEffectInstance());

    // An Output node refuses to be renamed once it exists, so it is named as it is made.
    const NodePtr output = createInternalNode(app, kPluginIdOutput, group, "Output");
    const NodePtr input = createInternalNode(app, kPluginIdInput, group, "Source");

    const NodePtr cornerPin = createInternalNode(app, kPluginIdOfxCornerPin, group, prefix + "CornerPin");
    // Not attempted once the CornerPin has failed, as the tracker cannot be built without both.
    const NodePtr transform = cornerPin ? createInternalNode(app, kPluginIdOfxTransform, group, prefix + "Transform")
                                        : nullptr;
    if (!cornerPin || !transform) {
        // Whatever was made belongs to the tracker's group, which goes with the failed node.
        throw std::runtime_error(
            trParam("The Tracker node requires the Kelvo.ofx.bundle plug-in to be installed").toStdString());
    }
    // Both start disabled, which agrees with the default Motion Type of None.
    // refreshVisibilityFromTransformType later enables one of them at most.
    cornerPin->setNodeDisabled(true);
    transform->setNodeDisabled(true);
    _refs->cornerPinNode = cornerPin;
    _refs->transformNode = transform;

    // connectInput is called on the node that reads, so the chain is wired here from its end to
    // its start. The two working nodes sit in series, and so a change of Transform Type needs no
    // rewiring, just a different node disabled.
    if (output) output->connectInput(transform, 0);
    transform->connectInput(cornerPin, 0);
    if (input) cornerPin->connectInput(input, 0);
}

// Fills the Tracking page with the settings of the tracking run and then the two parameters that
// stand for the selected tracks. Whatever goes through `add` here carries kNoEval, so a change to
// it does not by itself ask for a new evaluation of the node. The sequence of the `add` calls is
// the sequence on the page.
void TrackerParams::makeTrackingPage(EffectInstance& effect) {
    const KnobPagePtr page = trackingPage();
    const auto add = [&page](const KnobIPtr& knob, Flags flags) {
        applyFlags(*knob, flags);
        page->addKnob(knob);
    };

    // Each row names its slot by a pointer to member, so one loop can make the three boxes and
    // store them in different fields. Red and green let the next box share their line, and blue
    // ends it.
    const struct {
        KnobBoolWPtr Refs::*field;
        const char* name;
        const char* label;
        const char* hint;
        bool sameLine;
    } channels[] = {
        {&Refs::trackRed, "trackRed", "Track Red", "Enable tracking on the red channel", true},
        {&Refs::trackGreen, "trackGreen", "Track Green", "Enable tracking on the green channel", true},
        {&Refs::trackBlue, "trackBlue", "Track Blue", "Enable tracking on the blue channel", false},
    };
    for (const auto& row : channels) {
        const auto knob = make<KnobBool>(effect, row.name, row.label, 1, false, row.hint);
        knob->setDefaultValue(true);
        // For red and green the flags come to 1 + 4 + 8 = 13, for blue to 1 + 4 = 5.
        add(knob, kNoAnim | kNoEval | (row.sameLine ? kSameLine : 0u));
        (*_refs).*row.field = knob;
    }

    const auto maxError = make<KnobDouble>(
        effect, "maxError", "Max. Error", 1, false,
        "This is the minimum necessary error between the final tracked position of the patch on the destination "
        "image and the reference patch needed to declare tracking success.The error is 1 minus the normalized "
        "cross-correlation score.");
    // By the formula in the hint, the default of 0.25 stands for a correlation score of 0.75. The
    // limits 0 and 1 stand for the scores 1 and 0, so a lower value is the stricter one.
    maxError->setDefaultValue(0.25);
    maxError->setMinimum(0.);
    maxError->setMaximum(1.);
    add(maxError, kNoAnim | kNoEval);
    _refs->maxError = maxError;

    const auto maxIterations = make<KnobInt>(
        effect, "maxIterations", "Maximum Iterations", 1, false,
        "Maximum number of iterations the algorithm will run for the inner minimization before it gives up.");
    maxIterations->setDefaultValue(50);
    maxIterations->setMinimum(0);
    maxIterations->setMaximum(150);
    add(maxIterations, kNoAnim | kNoEval);
    _refs->maxIterations = maxIterations;

    // The misspelt script name is the key under which files and scripts know it.
    const auto bruteForce = make<KnobBool>(effect, "bruteForcePretTrack", "Use Brute-Force Pre-track", 1, false,
                                           "Use a brute-force translation-only pre-track before refinement");
    bruteForce->setDefaultValue(true);
    add(bruteForce, kNoAnim | kNoEval | kSameLine);
    _refs->bruteForcePreTrack = bruteForce;

    const auto normalize = make<KnobBool>(effect, "normalizeIntensities", "Normalize Intensities", 1, false,
                                          "Normalize the image patches by their mean before doing the sum of squared "
                                          "error calculation. Slower.");
    normalize->setDefaultValue(false);
    add(normalize, kNoAnim | kNoEval);
    _refs->normalizeIntensities = normalize;

    const auto blur = make<KnobDouble>(
        effect, "preBlurSigma", "Pre-blur Sigma", 1, false,
        "The size in pixels of the blur kernel used to both smooth the image and take the image derivative.");
    blur->setDefaultValue(0.9);
    blur->setMinimum(0.);
    blur->setMaximum(10.);
    add(blur, kNoAnim | kNoEval);
    _refs->preBlurSigma = blur;

    // Sizes given to newly created markers. They are hidden on the page by default and carry a
    // label and an icon for the viewer. With the defaults a centred pattern of 21 pixels leaves
    // (71 - 21) / 2 = 25 pixels of search area on each side.
    const struct {
        KnobIntWPtr Refs::*field;
        const char* name;
        const char* label;
        const char* hint;
        int value;
        const char* icon;
        bool sameLine;
    } sizes[] = {
        {&Refs::defaultPatternSize, "defPatternWinSize", "Default Pattern Size",
         "The size in pixels of the pattern that created markers will have by default", 21,
         ":/Resources/Images/patternSize.png", true},
        {&Refs::defaultSearchSize, "defSearchWinSize", "Default Search Area Size",
         "The size in pixels of the search window that created markers will have by default", 71,
         ":/Resources/Images/searchSize.png", false},
    };
    for (const auto& row : sizes) {
        const auto knob = make<KnobInt>(effect, row.name, row.label, 1, false, row.hint);
        knob->setInViewerContextLabel(trParam(row.label));
        knob->setIconLabel(row.icon);
        knob->setDefaultValue(row.value);
        // A window has to be at least one pixel wide. No maximum is set, so the slider, which
        // would need a range, is turned off.
        knob->setMinimum(1);
        knob->disableSlider();
        add(knob, kNoAnim | kNoEval | (row.sameLine ? kSameLine : 0u) | kHiddenByDefault);
        (*_refs).*row.field = knob;
    }

    // The same list fills the default model here and the per-track model further down, so an index
    // means the same motion model in both.
    std::vector<ChoiceOption> models;
    TrackerContext::getMotionModelsAndHelps(false, &models);
    const auto defaultModel = make<KnobChoice>(effect, "defMotionModel", "Default Motion Model", 1, false);
    defaultModel->populateChoices(models);
    defaultModel->setDefaultValue(0);
    add(defaultModel, kNoAnim | kNoEval | kHiddenByDefault);
    _refs->defaultMotionModel = defaultModel;

    // Divides the settings of the node as a whole from those that follow the selection of tracks.
    const auto perTrack = make<KnobSeparator>(effect, "perTrackParams", "Per-track Parameters", 3, true);
    page->addKnob(perTrack);
    _refs->perTrackSeparator = perTrack;

    const auto enabled = make<KnobBool>(
        effect, "enabled", "Enabled", 1, false,
        "When checked, this track data will be used to generate the resulting Transform/CornerPin out of the "
        "tracker. You can animate this parameter to control the lifetime of the track.");
    enabled->setDefaultValue(true);
    // The one parameter on this page with animation switched on: its keys say at which frames the
    // track counts. It starts greyed, as does the motion model below, since nothing is selected
    // yet.
    add(enabled, kAnim | kNoEval | kSameLine | kGreyed);
    _refs->enabled = enabled;

    const auto autoKey = make<KnobBool>(
        effect, "autoKeyEnabled", "Animate Enabled", 1, false,
        "When checked, the \"Enabled\" parameter will be keyframed automatically when a track fails. This is useful "
        "for example if you have a scene with a moving camera that you want to stabilize: You place track markers, "
        "and when the tracker looses them, they get disabled automatically and you can place new ones. A disabled "
        "marker will not be taken into account when computing the resulting Transform to stabilize/match-move.");
    // Stands below the separator but is handled unlike its two neighbours: it is not greyed, it
    // stays persistent, and perTrackKnobs does not list it.
    autoKey->setDefaultValue(false);
    add(autoKey, kNoAnim | kNoEval);
    _refs->autoKeyEnabled = autoKey;

    const auto model =
        make<KnobChoice>(effect, "motionModel", "Motion model", 1, false, "The motion model to use for tracking.");
    model->populateChoices(models);
    model->setDefaultValue(0);
    add(model, kNoAnim | kNoEval | kGreyed);
    _refs->motionModel = model;

    // These two show the selected tracks' own parameters, which the tracks save; what they show, and whether they
    // are greyed, follow a selection that the project does not keep.
    for (const KnobIPtr& perTrack : std::initializer_list<KnobIPtr>{enabled, model}) perTrack->setIsPersistent(false);
}

// Fills the upper part of the Transform page with what the solver reads, such as the motion type,
// reference frame and smoothing, and with what it reports, such as the fitting error and the
// warnings. Motion Type and Transform Type go without kNoEval, because they decide which internal
// node is active and so what the image looks like.
void TrackerParams::makeTransformGeneration(EffectInstance& effect) {
    const KnobPagePtr page = transformPage();
    const auto add = [&page](const KnobIPtr& knob, Flags flags) {
        applyFlags(*knob, flags);
        page->addKnob(knob);
    };

    const auto generation = make<KnobSeparator>(effect, nullptr, "Transform Generation", 3, true);
    page->addKnob(generation);
    _refs->generationSeparator = generation;

    const auto motionType =
        make<KnobChoice>(effect, "motionType", "Motion Type", 1, true, "The type of motion in output of this node.");
    // The rows must stay in the order of the motion type enum, because
    // refreshVisibilityFromTransformType compares the index of the chosen row with
    // eTrackerMotionTypeNone. A new type belongs at the same place in both.
    motionType->populateChoices(translatedOptions({
        {"None",
         "No transformation applied in output to the image: this node is a pass-through. Set it to this mode when "
         "tracking to correclty see the input image on the viewer"},
        {"Stabilize", "Transforms the image so that the tracked points do not move"},
        {"Match-Move", "Transforms a different image so that it moves to match the tracked points"},
        {"Remove Jitter",
         "Transforms the image so that the tracked points move smoothly with high frequencies removed"},
        {"Add Jitter",
         "Transforms the image by the high frequencies of the animation of the tracks to increase the shake or apply "
         "it on another image"},
    }));
    // With None as the default, a new tracker passes its input through, so the user sees the plain
    // image while tracking.
    motionType->setDefaultValue(eTrackerMotionTypeNone);
    add(motionType, kSameLine);
    _refs->motionType = motionType;

    const auto transformType = make<KnobChoice>(effect, "transformType", "Transform Type", 1, true,
                                                "The type of transform used to produce the results.");
    // The index of the chosen row is cast to TrackerTransformNodeEnum, so swapping the two rows
    // would enable the wrong internal node.
    transformType->populateChoices(translatedOptions({
        {"Transform",
         "The tracks motion will be used to compute the translation, scale and rotation parameter of a Transform "
         "node. At least 1 track is required to compute the translation and 2 for scale and rotation. The more "
         "tracks you use, the more stable and precise the resulting transform will be."},
        {"CornerPin",
         "The tracks motion will be used to compute a CornerPin. A CornerPin is useful if you are tracking an image "
         "portion that has a perspective distortion. At least 1 track is required to compute the homography "
         "transforming the \"From\" points to the \"To\" points, and 4 required to track a perspective "
         "transformation.The more points you add, the more stable and precise the resulting CornerPin will be."},
    }));
    // The same type that refreshVisibilityFromTransformType falls back on when this parameter is
    // not there.
    transformType->setDefaultValue(eTrackerTransformNodeCornerPin);
    add(transformType, 0u);
    _refs->transformType = transformType;

    const auto reference = make<KnobInt>(
        effect, "referenceFrame", "Reference Frame", 1, true,
        "When exporting tracks to a CornerPin or Transform, this will be the frame number at which the transform "
        "will be an identity.");
    reference->setDefaultValue(1);
    // One frame holds for the whole solve, hence no animation. It shares its line with the button
    // that fills it in from the timeline; knobChanged does that work when the button is pressed.
    add(reference, kNoAnim | kNoEval | kSameLine);
    _refs->referenceFrame = reference;

    const auto setReference = make<KnobButton>(effect, "setReferenceButton", "Set to Current Frame", 1, true,
                                               "Set the reference frame to the timeline's current frame");
    add(setReference, 0u);
    _refs->setReferenceButton = setReference;

    const auto jitter = make<KnobInt>(
        effect, "jitterPeriod", "Jitter Period", 1, true,
        "Number of frames to average together to remove high frequencies for the add/remove jitter transform type");
    jitter->setDefaultValue(10);
    jitter->setMinimum(0);
    add(jitter, kNoAnim | kNoEval);
    _refs->jitterPeriod = jitter;

    const auto smooth = make<KnobInt>(effect, "smooth", "Smooth", 3, true,
                                      "Smooth the translation/rotation/scale by averaging this number of frames "
                                      "together");
    // Dimension 0 counts frames for the translation, 1 for the rotation and 2 for the scale. The
    // three are set apart so that, say, rotation can be smoothed over 5 frames while the position
    // keeps 0.
    const char* const smoothNames[] = {"t", "r", "s"};
    for (int i = 0; i < 3; ++i) {
        smooth->setDimensionName(i, smoothNames[i]);
        smooth->setDefaultValue(0, i);
        smooth->setMinimum(0, i);
    }
    smooth->disableSlider();
    add(smooth, kNoAnim | kNoEval);
    _refs->smooth = smooth;

    // Counterpart of `smooth` for the CornerPin, with a single count because there is no
    // translation, rotation or scale to treat apart. The two carry the same label, and the
    // visibility refresh shows one of them at most, so the user meets a single Smooth setting.
    const auto smoothCornerPin = make<KnobInt>(effect, "smoothCornerPin", "Smooth", 1, true,
                                               "Smooth the CornerPin by averaging this number of frames together");
    smoothCornerPin->setDefaultValue(0);
    smoothCornerPin->setMinimum(0);
    smoothCornerPin->disableSlider();
    add(smoothCornerPin, kNoAnim | kNoEval | kHidden);
    _refs->smoothCornerPin = smoothCornerPin;

    // The misspelt script name is the key under which files and scripts know it.
    const auto autoCompute = make<KnobBool>(
        effect, "autoComputeransform", "Compute Transform Automatically", 1, true,
        "When checked, whenever changing a parameter controlling the Transform Generation (such as Motion Type, "
        "Transform Type, Reference Frame, etc...) or changing the Enabled parameter of a track, the transform "
        "parameters will be re-computed automatically. When unchecked, you must press the Compute button to compute "
        "it.");
    // Read through isTransformAutoGenerationEnabled. It is on at first, so that a change to the
    // generation settings is taken up without a press of Compute.
    autoCompute->setDefaultValue(true);
    add(autoCompute, kNoAnim | kNoEval | kSameLine);
    _refs->autoComputeTransform = autoCompute;

    const auto compute = make<KnobButton>(
        effect, "computeTransform", "Compute", 1, true,
        "Click to compute the parameters of the Transform Controls or CornerPin Controls (depending on the Transform "
        "Type) from the data acquired on the tracks during the tracking. This should be done after the tracking is "
        "finished and when you feel the results are satisfying. For each frame, the resulting parameter is computed "
        "from the tracks that are enabled at this frame and that have a keyframe on the center point (e.g: are "
        "valid).");
    // The button has no value that affects the image, so pressing it asks for no evaluation;
    // knobChanged answers the press by running the solver.
    add(compute, kNoEval);
    _refs->computeTransform = compute;

    const auto robust = make<KnobBool>(
        effect, "robustModel", "Robust Model", 1, true,
        "When checked, the solver will assume that the model generated (i.e: the Transform or the CornerPin) is "
        "possible given the motion of the video and will eliminate points that do not match the model to compute "
        "the resulting parameters. When unchecked, the solver assumes that all points that are enabled and have a "
        "keyframe are valid and fit the model: this may in some situations work better if you are trying to find a "
        "model that is just not correct for the given motion of the video.");
    robust->setDefaultValue(true);
    add(robust, kNoAnim | kNoEval | kSameLine);
    _refs->robustModel = robust;

    const auto warning = make<KnobString>(
        effect, "fittingErrorWarning", "Incorrect model", 1, true,
        "This warning indicates that the calculated model is probably poorly suited for the stabilization/match-move "
        "you want to achieve and you should either refine your tracking data or pick another model");
    // A text parameter dressed up as a label: its default value is the message the user reads and
    // the icon marks it as a warning. It is hidden by default, so it takes up no room until it is
    // shown.
    warning->setIconLabel("dialog-warning");
    warning->setDefaultValue(trParam("Incorrect model").toStdString());
    warning->setAsLabel();
    add(warning, kNoAnim | kNoEval | kHiddenByDefault);
    _refs->fittingErrorWarning = warning;

    const auto fittingError = make<KnobDouble>(
        effect, "fittingError", "Fitting Error (px)", 1, true,
        "This parameter indicates the error for each frame of the fitting of the model (i.e: Transform / CornerPin) "
        "to the tracks data. This value is in pixels and represents the rooted weighted sum of squared errors for "
        "each track. The error is essentially the difference between the point position computed from the original "
        "point onto which is applied the fitted model and the original tracked point. ");
    // A result, not a setting, and so greyed against typing. Animation is not turned off, because
    // the fit has a separate error at each frame.
    add(fittingError, kNoEval | kSameLine | kGreyed);
    _refs->fittingError = fittingError;

    const auto warnAbove = make<KnobDouble>(
        effect, "fittingErrorWarnAbove", "Warn If Error Is Above", 1, true,
        "A warning will appear if the model fitting error reaches this value (or higher). The warning indicates that "
        "the calculated model is probably poorly suited for the stabilization/match-move you want to achieve and you "
        "should either refine your tracking data or pick another model");
    // Compared with the fitting error and so in pixels too. As the hint has it, the limit itself
    // counts: with 1, an error of 1.0 brings the warning and 0.9 does not.
    warnAbove->setDefaultValue(1.);
    add(warnAbove, kNoAnim | kNoEval);
    _refs->fittingErrorWarnAbove = warnAbove;

    const auto outOfDate = make<KnobString>(
        effect, "transformOutOfDate", "", 1, true,
        "The Transform parameters are out of date because parameters that control their generation have been "
        "changed, please click the Compute button to refresh them");
    // Has neither label nor default text, so the icon and its hint carry the whole message.
    // setTransformOutOfDate shows and hides it.
    outOfDate->setIconLabel("dialog-warning");
    outOfDate->setAsLabel();
    add(outOfDate, kNoEval | kHidden);
    _refs->transformOutOfDate = outOfDate;

    const auto controls = make<KnobSeparator>(effect, nullptr, "Transform Controls", 3, true);
    page->addKnob(controls);
    // Hidden at first because the default Motion Type is None. The refresh reveals it and changes
    // its text to suit the Transform Type.
    controls->setSecret(true);
    _refs->transformControls = controls;

    const auto disable = make<KnobBool>(
        effect, "disableProcess", "Disable Transform", 1, true,
        "When checked, the CornerPin/Transform applied by the parameters is disabled temporarily. This is useful if "
        "you are using a CornerPin and you need to edit the From or To points. For example, in match-move mode to "
        "replace a portion of the image by another one. To achieve such effect, you would need to place the From "
        "points of the CornerPin controls to the desired 4 corners in the image. Similarly, you may want to "
        "stabilize the image onto a moving vehicule, in which case you would want to set the CornerPin points to "
        "enclose the vehicule.");
    // The box acts through the internal nodes: knobChanged calls the visibility refresh, which
    // disables them. The parameter therefore needs no evaluation of its own.
    add(disable, kNoEval | kHidden);
    _refs->disableProcess = disable;
}

// Puts copies of the internal nodes' parameters on the Transform page: first those of the
// Transform alone, then the CornerPin's in two tabs, then those that both nodes share. Without
// internal nodes it adds nothing. Copies placed directly on the page start hidden one by one,
// while the corner points are hidden through their tab.
void TrackerParams::exposeInternalKnobs(EffectInstance& effect) {
    const KnobPagePtr page = transformPage();
    const NodePtr transform = transformNode();
    const NodePtr cornerPin = cornerPinNode();
    // Accepts null, since exposing a parameter that the plug-in lacks gives an empty result. The
    // calls below can then go through the list without a test each.
    const auto hide = [](const KnobIPtr& knob, bool sameLine) {
        if (!knob) return;
        knob->setSecret(true);
        if (sameLine) knob->setAddNewLine(false);
    };

    if (transform) {
        // No group and no follower: these parameters exist for the Transform alone, so the
        // CornerPin has nothing to keep in step.
        const auto exposeDouble = [&](const char* name) {
            return exposeInternalNodeKnob<KnobDouble>(name, transform, effect, page, nullptr, nullptr);
        };
        _refs->translate = exposeDouble("translate");
        hide(translate(), false);
        _refs->rotate = exposeDouble("rotate");
        hide(rotate(), false);
        _refs->scale = exposeDouble("scale");
        // Keeps the line open so that the `uniform` box, which is added next, stands beside the
        // scale it governs.
        hide(scale(), true);
        _refs->uniform = exposeInternalNodeKnob<KnobBool>("uniform", transform, effect, page, nullptr, nullptr);
        hide(uniform(), false);
        _refs->skewX = exposeDouble("skewX");
        hide(skewX(), false);
        _refs->skewY = exposeDouble("skewY");
        hide(skewY(), false);
        _refs->skewOrder = exposeInternalNodeKnob<KnobChoice>("skewOrder", transform, effect, page, nullptr, nullptr);
        hide(skewOrder(), false);
        _refs->center = exposeDouble("center");
        hide(center(), false);
    }

    // Holds exactly when the test on `transform` does, as makeInternalNodes stores both nodes or
    // throws.
    if (cornerPin) {
        // The To tab is made first and so is added to the page ahead of the From tab.
        const struct {
            KnobGroupWPtr Refs::*field;
            const char* name;
        } tabs[] = {{&Refs::toGroup, "to"}, {&Refs::fromGroup, "from"}};
        for (const auto& tab : tabs) {
            // "from" is a keyword of the scripts, so its script name becomes "pFrom".
            const auto group = make<KnobGroup>(effect, tab.name, tab.name, 1, true);
            group->setAsTab();
            // Hiding the tab is enough to hide the points in it, so the points need no state of
            // their own.
            group->setSecret(true);
            page->addKnob(group);
            (*_refs).*tab.field = group;
        }
        // The loop and the button below add to these groups, so they are locked once here and held
        // until the block ends.
        const KnobGroupPtr from = fromGroup();
        const KnobGroupPtr to = toGroup();
        for (int i = 0; i < 4; ++i) {
            // The page argument is null here because the group decides where the point goes.
            _refs->from[i] = exposeInternalNodeKnob<KnobDouble>(kFromNames[i], cornerPin, effect, nullptr, from, nullptr);
            _refs->to[i] = exposeInternalNodeKnob<KnobDouble>(kToNames[i], cornerPin, effect, nullptr, to, nullptr);
            // The box that enables the corner is added to the group next, and this keeps it on the
            // same line as its To point.
            if (const KnobDoublePtr point = toPoint(i)) point->setAddNewLine(false);
            _refs->enable[i] = exposeInternalNodeKnob<KnobBool>(kEnableNames[i], cornerPin, effect, nullptr, to, nullptr);
        }

        const auto setToRod = make<KnobButton>(effect, "setToInputRod", "Set to Input Rod", 1, true,
                                               "Set the 4 from points to the image rectangle in input of the tracker "
                                               "node");
        // Placed in the From tab because those are the points it sets. knobChanged handles the
        // press.
        from->addKnob(setToRod);
        _refs->setToInputRod = setToRod;
        // Gets no script name of its own and so goes by its label, which is already written like
        // one.
        const auto pointsSet = make<KnobBool>(effect, nullptr, "fromPointsSet", 1, true);
        pointsSet->setSecretByDefault(true);
        from->addKnob(pointsSet);
        _refs->fromPointsSet = pointsSet;

        _refs->overlayPoints =
            exposeInternalNodeKnob<KnobChoice>("overlayPoints", cornerPin, effect, page, nullptr, nullptr);
        hide(overlayPoints(), false);
        // On the CornerPin node the matrix goes by the script name `transform`. It is stored here
        // as cornerPinMatrix so that it is not mistaken for the Transform node or its page.
        _refs->cornerPinMatrix =
            exposeInternalNodeKnob<KnobDouble>("transform", cornerPin, effect, page, nullptr, nullptr);
        hide(cornerPinMatrix(), false);
    }

    if (transform) {
        // Parameters that the CornerPin is expected to have under the same names. The copy is
        // taken from the Transform and the CornerPin is passed as the follower, so one control
        // serves whichever node is active, and switching the Transform Type keeps these values.
        const struct {
            const char* name;
            bool sameLine;
        } shared[] = {{"invert", false},    {"filter", true},  {"clamp", true},         {"black_outside", false},
                      {"motionBlur", false}, {"shutter", false}, {"shutterOffset", false}, {"shutterCustomOffset", false}};
        for (const auto& row : shared) {
            // The rows differ in type, so the loop works with the base class KnobI, for which the
            // cast inside cannot fail.
            const KnobIPtr copy =
                exposeInternalNodeKnob<KnobI>(row.name, transform, effect, page, nullptr, cornerPin);
            hide(copy, row.sameLine);
        }
        // Looks the copies up again on the tracker to store them with their own types, which is
        // why it must follow the loop. A name that is missing or has another type leaves its slot
        // empty. A parameter added to the table needs a line here too if a getter is to return it.
        _refs->invert = std::dynamic_pointer_cast<KnobBool>(effect.getKnobByName("invert"));
        _refs->filter = std::dynamic_pointer_cast<KnobChoice>(effect.getKnobByName("filter"));
        _refs->clamp = std::dynamic_pointer_cast<KnobBool>(effect.getKnobByName("clamp"));
        _refs->blackOutside = std::dynamic_pointer_cast<KnobBool>(effect.getKnobByName("black_outside"));
        _refs->motionBlur = std::dynamic_pointer_cast<KnobDouble>(effect.getKnobByName("motionBlur"));
        _refs->shutter = std::dynamic_pointer_cast<KnobDouble>(effect.getKnobByName("shutter"));
        _refs->shutterOffset = std::dynamic_pointer_cast<KnobChoice>(effect.getKnobByName("shutterOffset"));
        _refs->shutterCustomOffset =
            std::dynamic_pointer_cast<KnobDouble>(effect.getKnobByName("shutterCustomOffset"));
    }
}

// Registers the handles drawn in the viewer for the two kinds of transform. They are given the
// tracker's own copies, not the internal parameters; dragging a handle edits a copy, and the
// internal node follows.
void TrackerParams::addOverlays(Node& node) {
    // The Transform stands for both nodes here, since neither is stored without the other.
    if (!transformNode()) return;
    node.addTransformInteract(translate(), scale(), uniform(), rotate(), skewX(), skewY(), skewOrder(), center(),
                              invert(), nullptr);
    // Corners are passed in index order, From, To and enable alike, so that the handles of one
    // corner belong together. `invert` is handed to both overlays because both nodes share it.
    node.addCornerPinInteract(fromPoint(0), fromPoint(1), fromPoint(2), fromPoint(3), toPoint(0), toPoint(1),
                              toPoint(2), toPoint(3), enablePoint(0), enablePoint(1), enablePoint(2), enablePoint(3),
                              overlayPoints(), invert(), nullptr);
}

// Adds the export controls below the copies. It does not depend on the internal nodes, so every
// tracker gets this section.
void TrackerParams::makeExportSection(EffectInstance& effect) {
    const KnobPagePtr page = transformPage();
    const auto section = make<KnobSeparator>(effect, "exportDataSection", "Export", 1, false);
    page->addKnob(section);
    _refs->exportSection = section;

    const auto link = make<KnobBool>(
        effect, "exportLink", "Link", 1, false,
        "When checked, the node created will be linked to the parameters from this tab. When unchecked, the node "
        "created will copy the animation of all the parameters in this tab but will not be updated if any "
        "modification is made to this tab's parameters.");
    link->setDefaultValue(true);
    // The box shares its line with the Export button, which it qualifies: it says whether the
    // exported node stays linked or gets its own copy of the animation.
    applyFlags(*link, kNoAnim | kSameLine);
    page->addKnob(link);
    _refs->exportLink = link;

    const auto button = make<KnobButton>(
        effect, "export", "Export", 1, true,
        "Creates a node referencing the tracked data. The node type depends on the node selected by the Transform "
        "Type parameter. The type of transformation applied by the created node depends on the Motion Type "
        "parameter. To activate this button you must select set the Motion Type to something other than None");
    // Greyed at first because Motion Type starts at None, which leaves nothing to export. The
    // visibility refresh enables it once another type is chosen.
    applyFlags(*button, kGreyed);
    page->addKnob(button);
    _refs->exportButton = button;
}

// Getters

KnobPagePtr TrackerParams::trackingPage() const { return locked(_refs->trackingPage); }
// This getter and those below lock their slot anew at each call, so a caller that uses the result
// more than once should keep it in a local variable, and should test it where the parameter may be
// missing.
KnobBoolPtr TrackerParams::trackRed() const { return locked(_refs->trackRed); }
KnobBoolPtr TrackerParams::trackGreen() const { return locked(_refs->trackGreen); }
KnobBoolPtr TrackerParams::trackBlue() const { return locked(_refs->trackBlue); }
KnobDoublePtr TrackerParams::maxError() const { return locked(_refs->maxError); }
KnobIntPtr TrackerParams::maxIterations() const { return locked(_refs->maxIterations); }
KnobBoolPtr TrackerParams::bruteForcePreTrack() const { return locked(_refs->bruteForcePreTrack); }
KnobBoolPtr TrackerParams::normalizeIntensities() const { return locked(_refs->normalizeIntensities); }
KnobDoublePtr TrackerParams::preBlurSigma() const { return locked(_refs->preBlurSigma); }
KnobIntPtr TrackerParams::defaultPatternSize() const { return locked(_refs->defaultPatternSize); }
KnobIntPtr TrackerParams::defaultSearchSize() const { return locked(_refs->defaultSearchSize); }
KnobChoicePtr TrackerParams::defaultMotionModel() const { return locked(_refs->defaultMotionModel); }
KnobBoolPtr TrackerParams::perTrackEnabled() const { return locked(_refs->enabled); }
KnobBoolPtr TrackerParams::autoKeyEnabled() const { return locked(_refs->autoKeyEnabled); }
KnobChoicePtr TrackerParams::perTrackMotionModel() const { return locked(_refs->motionModel); }
// Gives Enabled first and the motion model second. The list has two entries even when a parameter
// is gone, so an entry can be null.
std::vector<KnobIPtr> TrackerParams::perTrackKnobs() const { return {perTrackEnabled(), perTrackMotionModel()}; }
KnobBoolPtr TrackerParams::exportLink() const { return locked(_refs->exportLink); }
KnobButtonPtr TrackerParams::exportButton() const { return locked(_refs->exportButton); }
KnobPagePtr TrackerParams::transformPage() const { return locked(_refs->transformPage); }
KnobChoicePtr TrackerParams::transformType() const { return locked(_refs->transformType); }
KnobChoicePtr TrackerParams::motionType() const { return locked(_refs->motionType); }
KnobBoolPtr TrackerParams::robustModel() const { return locked(_refs->robustModel); }
KnobDoublePtr TrackerParams::fittingError() const { return locked(_refs->fittingError); }
KnobDoublePtr TrackerParams::fittingErrorWarnAbove() const { return locked(_refs->fittingErrorWarnAbove); }
KnobStringPtr TrackerParams::fittingErrorWarning() const { return locked(_refs->fittingErrorWarning); }
KnobIntPtr TrackerParams::referenceFrame() const { return locked(_refs->referenceFrame); }
KnobButtonPtr TrackerParams::setReferenceButton() const { return locked(_refs->setReferenceButton); }
KnobIntPtr TrackerParams::jitterPeriod() const { return locked(_refs->jitterPeriod); }
KnobIntPtr TrackerParams::smooth() const { return locked(_refs->smooth); }
KnobIntPtr TrackerParams::smoothCornerPin() const { return locked(_refs->smoothCornerPin); }
KnobBoolPtr TrackerParams::autoComputeTransform() const { return locked(_refs->autoComputeTransform); }
KnobButtonPtr TrackerParams::computeTransform() const { return locked(_refs->computeTransform); }
KnobStringPtr TrackerParams::transformOutOfDate() const { return locked(_refs->transformOutOfDate); }
KnobSeparatorPtr TrackerParams::transformControlsSeparator() const { return locked(_refs->transformControls); }
KnobBoolPtr TrackerParams::disableProcess() const { return locked(_refs->disableProcess); }
// Null when the effect is not a group. The class uses this as its sign that there is no internal
// chain.
NodePtr TrackerParams::transformNode() const { return locked(_refs->transformNode); }
NodePtr TrackerParams::cornerPinNode() const { return locked(_refs->cornerPinNode); }
// This and the other getters for exposed parameters return the copy on the tracker, which the
// internal node follows, and not the node's own parameter.
KnobDoublePtr TrackerParams::translate() const { return locked(_refs->translate); }
KnobDoublePtr TrackerParams::rotate() const { return locked(_refs->rotate); }
KnobDoublePtr TrackerParams::scale() const { return locked(_refs->scale); }
KnobBoolPtr TrackerParams::uniform() const { return locked(_refs->uniform); }
KnobDoublePtr TrackerParams::skewX() const { return locked(_refs->skewX); }
KnobDoublePtr TrackerParams::skewY() const { return locked(_refs->skewY); }
KnobChoicePtr TrackerParams::skewOrder() const { return locked(_refs->skewOrder); }
KnobDoublePtr TrackerParams::center() const { return locked(_refs->center); }
KnobBoolPtr TrackerParams::invert() const { return locked(_refs->invert); }
KnobChoicePtr TrackerParams::filter() const { return locked(_refs->filter); }
KnobBoolPtr TrackerParams::clamp() const { return locked(_refs->clamp); }
KnobBoolPtr TrackerParams::blackOutside() const { return locked(_refs->blackOutside); }
KnobDoublePtr TrackerParams::motionBlur() const { return locked(_refs->motionBlur); }
KnobDoublePtr TrackerParams::shutter() const { return locked(_refs->shutter); }
KnobChoicePtr TrackerParams::shutterOffset() const { return locked(_refs->shutterOffset); }
KnobDoublePtr TrackerParams::shutterCustomOffset() const { return locked(_refs->shutterCustomOffset); }
KnobGroupPtr TrackerParams::fromGroup() const { return locked(_refs->fromGroup); }
KnobGroupPtr TrackerParams::toGroup() const { return locked(_refs->toGroup); }
// Corners count from 0 here but from 1 in the script names: fromPoint(0) is from1 and fromPoint(3)
// is from4. An index outside 0 to 3, such as -1 or 4, gives null instead of reading past the
// array.
KnobDoublePtr TrackerParams::fromPoint(int index) const {
    return index >= 0 && index < 4 ? locked(_refs->from[index]) : nullptr;
}
KnobDoublePtr TrackerParams::toPoint(int index) const {
    return index >= 0 && index < 4 ? locked(_refs->to[index]) : nullptr;
}
// The box for corner `index`, which says whether that pair of points takes part in the CornerPin;
// same range rule as for the points.
KnobBoolPtr TrackerParams::enablePoint(int index) const {
    return index >= 0 && index < 4 ? locked(_refs->enable[index]) : nullptr;
}
KnobButtonPtr TrackerParams::setToInputRod() const { return locked(_refs->setToInputRod); }
KnobBoolPtr TrackerParams::fromPointsSet() const { return locked(_refs->fromPointsSet); }
KnobDoublePtr TrackerParams::cornerPinMatrix() const { return locked(_refs->cornerPinMatrix); }
KnobChoicePtr TrackerParams::overlayPoints() const { return locked(_refs->overlayPoints); }

// Shared rules

bool TrackerParams::isTransformAutoGenerationEnabled() const {
    // A missing parameter counts as off, so without it nothing is computed unasked.
    const KnobBoolPtr knob = autoComputeTransform();
    return knob && knob->getValue();
}

void TrackerParams::setTransformOutOfDate(bool outOfDate) {
    // Visibility is the reverse of secrecy: true from the caller takes the warning out of hiding,
    // false puts it back. The call starts no solve.
    if (const KnobStringPtr knob = transformOutOfDate()) knob->setSecret(!outOfDate);
}

// Greys or ungreys the solver's inputs together, so that they cannot be edited one by one while
// they should hold still. The previous state is not remembered: passing true enables all eight,
// whatever they were before.
void TrackerParams::setSolverParamsEnabled(bool enabled) {
    const KnobIPtr knobs[] = {motionType(), setReferenceButton(), robustModel(), referenceFrame(),
                              transformType(), jitterPeriod(),       smooth(),      smoothCornerPin()};
    for (const KnobIPtr& knob : knobs) {
        // The null test lets the call work on a tracker where some of these are gone.
        if (knob) knob->setAllDimensionsEnabled(enabled);
    }
}

// Reads the type from the parameter and hands it to the other overload. CornerPin, the default of
// that parameter, is assumed when it cannot be read.
void TrackerParams::refreshVisibilityFromTransformType() {
    const KnobChoicePtr type = transformType();
    refreshVisibilityFromTransformType(type ? static_cast<TrackerTransformNodeEnum>(type->getValue())
                                            : eTrackerTransformNodeCornerPin);
}

// Works out node states, labels and visibility afresh from the type passed in, the Motion Type and
// the disable box. Nothing depends on the previous state, so it can be called repeatedly and after
// any change. The type is an argument, so a caller can apply one without going through the
// parameter.
void TrackerParams::refreshVisibilityFromTransformType(TrackerTransformNodeEnum type) {
    const NodePtr transform = transformNode();
    const KnobChoicePtr motion = motionType();
    // Without an internal chain there is nothing to switch, and the page is left as it is, the
    // export controls included.
    if (!transform || !motion) return;
    const bool none = motion->getValue() == eTrackerMotionTypeNone;
    const KnobBoolPtr disable = disableProcess();
    // Stays false when the box does not exist, so its absence does not stop the transform.
    const bool disabled = disable && disable->getValue();
    const bool isCornerPin = type == eTrackerTransformNodeCornerPin;

    // The two conditions differ in the type alone, so both nodes can be off but never both on.
    // With CornerPin and Stabilize, the CornerPin runs and the Transform is off; with None, or
    // with the disable box ticked, neither runs.
    transform->setNodeDisabled(isCornerPin || disabled || none);
    if (const NodePtr cornerPin = cornerPinNode()) cornerPin->setNodeDisabled(!isCornerPin || disabled || none);

    const KnobSeparatorPtr controls = transformControlsSeparator();
    if (controls) {
        // None hides the controls but the disable box does not, because the user may tick it
        // precisely to edit the From and To points with the transform off.
        controls->setSecret(none);
        controls->setLabel(isCornerPin ? trParam("CornerPin Controls") : trParam("Transform Controls"));
    }
    if (disable) {
        // Must stay visible while it is ticked, or the user could not switch the transform on
        // again.
        disable->setSecret(none);
        disable->setLabel(isCornerPin ? trParam("Disable CornerPin") : trParam("Disable Transform"));
    }

    // With None both are true and both sets disappear. Otherwise exactly one is true: for
    // CornerPin, hideTransform is true and hideCornerPin false.
    const bool hideTransform = none || isCornerPin;
    const bool hideCornerPin = none || !isCornerPin;
    const auto setHidden = [](const KnobIPtr& knob, bool hidden) {
        if (knob) knob->setSecret(hidden);
    };
    // Exchanges the two Smooth settings, so the one on show is the one that fits the chosen type.
    setHidden(smooth(), hideTransform);
    setHidden(smoothCornerPin(), hideCornerPin);
    // Hiding the two tabs takes the corner points, their boxes and the button to the input
    // rectangle with them, so these are not listed.
    for (const KnobIPtr& knob : std::initializer_list<KnobIPtr>{toGroup(), fromGroup(), overlayPoints(),
                                                                cornerPinMatrix()}) {
        setHidden(knob, hideCornerPin);
    }
    // A null entry, left by a parameter that was never exposed, is skipped inside setHidden.
    for (const KnobIPtr& knob : std::initializer_list<KnobIPtr>{translate(), scale(), uniform(), rotate(), center(),
                                                                skewX(), skewY(), skewOrder(), filter(), clamp(),
                                                                blackOutside()}) {
        setHidden(knob, hideTransform);
    }
    // These serve both types, so changing from Transform to CornerPin leaves them in view and None
    // alone hides them.
    for (const KnobIPtr& knob : std::initializer_list<KnobIPtr>{invert(), motionBlur(), shutter(), shutterOffset(),
                                                                shutterCustomOffset()}) {
        setHidden(knob, none);
    }
    // Greyed, not hidden, so that the user still sees that an export exists and can read in the
    // button's hint what it needs.
    for (const KnobIPtr& knob : std::initializer_list<KnobIPtr>{exportLink(), exportButton()}) {
        if (knob) knob->setAllDimensionsEnabled(!none);
    }
}

}  // namespace Ombrix
