/*
 * Builds the parameters that the host adds to an effect and keeps a reference to each in the
 * node's HostParams, through which other code reads them and recognises their changes. Two tables
 * describe the switches and the Python callbacks, and small builders create the rest.
 * initializeDefaultKnobs drives it all: it creates the "Node" page first, completes the plug-in's
 * main page, and only then fills the "Node" page. Parameters that do not suit a node are not
 * created, so their references stay empty and readers must cope with that. The last functions find
 * the main page, save and restore the order of pages, and recognise callback parameters by name.
 */
#include "engine/node/params/NodePage.h"

#include <algorithm>

#include "engine/app/plugins/Plugin.h"
#include "engine/knobs/types/KnobTypes.h"
#include "engine/node/NodeImplementation.h"
#include "engine/node/params/ChannelSelectors.h"
#include "engine/node/params/FormatParams.h"
#include "engine/node/params/HostParamBuilder.h"
#include "engine/node/params/InfoPage.h"

namespace Ombrix {

namespace {

// One checkbox of the "Node" page. The pointer to member says which HostParams field receives the
// parameter, so a single loop can create and store them all.
struct SwitchRow {
    KnobBoolWPtr HostParams::*member;
    const char* name;
    const char* label;
    int flags;
    const char* hint;
};

// At most two switches share a row, and the lifetime's switch has a row of its own: the page then fits a panel as
// narrow as the properties bin of the window as it opens.
const SwitchRow kSwitches[] = {
    {&HostParams::hideInputs, "hideInputs", "Hide inputs", eHostParamSameRow | eHostParamNoRender,
     "When checked, the input arrows of the node in the nodegraph will be hidden"},
    {&HostParams::forceCaching, "forceCaching", "Force caching", eHostParamNoRender,
     "When checked, the output of this node will always be kept in the RAM cache for fast access of already computed "
     "images."},
    {&HostParams::preview, "enablePreview", "Preview", eHostParamSameRow | eHostParamNoRender | eHostParamNotSaved,
     "Whether to show a preview on the node box in the node-graph."},
    {&HostParams::disable, "disableNode", "Disable", eHostParamChangesMetadata,
     "When disabled, this node acts as a pass through."},
    {&HostParams::highDefUpstream, "highDefUpstream", "Render high def. upstream", 0,
     "This node does not support rendering images at a scale lower than 1, it can only render high definition images. "
     "When checked this parameter controls whether the rest of the graph upstream should be rendered with a high "
     "quality too or at the most optimal resolution for the current viewer's viewport. Typically checking this means "
     "that an image will be slow to be rendered, but once rendered it will stick in the cache whichever zoom level you "
     "are using on the Viewer, whereas when unchecked it will be much faster to render but will have to be recomputed "
     "when zooming in/out in the Viewer."},
};

// Which nodes get a callback parameter: any node past the backdrop check, effect groups alone, or
// writers whose renders the user starts.
enum class Audience { Any, Group, Writer };

// One callback parameter. Unlike a switch it has no flags column, so each is created with the
// default flags.
struct CallbackRow {
    KnobStringWPtr HostParams::*member;
    Audience audience;
    const char* name;
    const char* label;
    const char* hint;
};

// isNodeCallbackParam searches this table too, so a row added here is both created on the page and
// recognised as holding Python. Row order is the order of creation on the page.
const CallbackRow kCallbacks[] = {
    {&HostParams::paramChangedCallback, Audience::Any, "onParamChanged", "After param changed callback",
     "Set here the name of a function defined in Python which will be called for each  parameter change. Either define "
     "this function in the Script Editor or in the init.py script or even in the script of a Python group plug-in.\n"
     "The signature of the callback is: callback(thisParam, thisNode, thisGroup, app, userEdited) where:\n"
     "- thisParam: The parameter which just had its value changed\n"
     "- userEdited: A boolean informing whether the change was due to user interaction or because something internally "
     "triggered the change.\n"
     "- thisNode: The node holding the parameter\n"
     "- app: points to the current application instance\n"
     "- thisGroup: The group holding thisNode (only if thisNode belongs to a group)"},
    {&HostParams::inputChangedCallback, Audience::Any, "onInputChanged", "After input changed callback",
     "Set here the name of a function defined in Python which will be called after each connection is changed for the "
     "inputs of the node. Either define this function in the Script Editor or in the init.py script or even in the "
     "script of a Python group plug-in.\n"
     "The signature of the callback is: callback(inputIndex, thisNode, thisGroup, app):\n"
     "- inputIndex: the index of the input which changed, you can query the node connected to the input by calling the "
     "getInput(...) function.\n"
     "- thisNode: The node holding the parameter\n"
     "- app: points to the current application instance\n"
     "- thisGroup: The group holding thisNode (only if thisNode belongs to a group)"},
    {&HostParams::nodeCreatedCallback, Audience::Group, "afterNodeCreated", "After Node Created",
     "Add here the name of a Python-defined function that will be called each time a node is created in the group. "
     "This will be called in addition to the After Node Created  callback of the project for the group node and all "
     "nodes within it (not recursively).\n"
     "The boolean variable userEdited will be set to True if the node was created by the user or False otherwise (such "
     "as when loading a project, or pasting a node).\n"
     "The signature of the callback is: callback(thisNode, app, userEdited) where:\n"
     "- thisNode: the node which has just been created\n"
     "- userEdited: a boolean indicating whether the node was created by user interaction or from a script/project "
     "load/copy-paste\n"
     "- app: points to the current application instance."},
    {&HostParams::nodeRemovalCallback, Audience::Group, "beforeNodeRemoval", "Before Node Removal",
     "Add here the name of a Python-defined function that will be called each time a node is about to be deleted. This "
     "will be called in addition to the Before Node Removal  callback of the project for the group node and all nodes "
     "within it (not recursively).\n"
     "This function will not be called when the project is closing.\n"
     "The signature of the callback is: callback(thisNode, app) where:\n"
     "- thisNode: the node about to be deleted\n"
     "- app: points to the current application instance."},
    {&HostParams::beforeFrameRenderCallback, Audience::Writer, "beforeFrameRender", "Before frame render",
     "Add here the name of a Python defined function that will be called before rendering any frame.\n"
     " The signature of the callback is: callback(frame, thisNode, app) where:\n"
     "- frame: the frame to be rendered\n"
     "- thisNode: points to the writer node\n"
     "- app: points to the current application instance"},
    {&HostParams::beforeRenderCallback, Audience::Writer, "beforeRender", "Before render",
     "Add here the name of a Python defined function that will be called once when starting rendering.\n"
     " The signature of the callback is: callback(thisNode, app) where:\n"
     "- thisNode: points to the writer node\n"
     "- app: points to the current application instance"},
    {&HostParams::afterFrameRenderCallback, Audience::Writer, "afterFrameRender", "After frame render",
     "Add here the name of a Python defined function that will be called after rendering any frame.\n"
     " The signature of the callback is: callback(frame, thisNode, app) where:\n"
     "- frame: the frame that has been rendered\n"
     "- thisNode: points to the writer node\n"
     "- app: points to the current application instance"},
    {&HostParams::afterRenderCallback, Audience::Writer, "afterRender", "After render",
     "Add here the name of a Python defined function that will be called once when the rendering is finished.\n"
     " The signature of the callback is: callback(aborted, thisNode, app) where:\n"
     "- aborted: True if the render ended because it was aborted, False upon completion\n"
     "- thisNode: points to the writer node\n"
     "- app: points to the current application instance"},
};

/// Whether the user starts this node's renders: a writer, unless a Write node does that for it.
bool isUserFacingWriter(const Node& node, const EffectInstance& effect) {
    return effect.isWriter() && !node.getIOContainer();
}

// This is the one host parameter that a backdrop gets as well, which is why it is built apart from
// the rest of the page.
void createLabelKnob(Node& node, EffectInstance& effect, KnobPage& page) {
    const KnobStringPtr label = createHostParam<KnobString>(
        effect, &page,
        {"userTextArea", nodeText(node.isBackdropNode() ? "Name label" : "Label"),
         nodeText("This label gets appended to the node name on the node graph."), eHostParamNoRender});
    label->setAsMultiLine();
    label->setUsesRichText(true);
    // Changes of the label are recognised by comparing against this reference, not by the
    // parameter's name.
    stateOf(node).params.label = label;
}

void createSwitches(Node& node, EffectInstance& effect, KnobPage& page) {
    HostParams& params = stateOf(node).params;
    // Table order matters: a row flagged eHostParamSameRow shares its line with a neighbour, so
    // moving a row changes the layout as well as the order.
    for (const SwitchRow& row : kSwitches) {
        params.*row.member =
            createHostParam<KnobBool>(effect, &page, {row.name, nodeText(row.label), nodeText(row.hint), row.flags});
    }
    // Both steps below need the loop to have run. The preview's default depends on the effect, so
    // it cannot stand in the table.
    params.preview.lock()->setDefaultValue(node.makePreviewByDefault());
    // Hides the "Render high def. upstream" switch when the effect does support render scale. The
    // call does nothing while that parameter does not exist, so made any earlier it would leave
    // the switch visible.
    if (node.isRenderScaleSupportEnabledForPlugin())
        node.onSetSupportRenderScaleMaybeSet(effect.supportsRenderScaleMaybe());
}

void createLifetime(HostParams& params, EffectInstance& effect, KnobPage& page) {
    // Two dimensions, the first and the last active frame, both inclusive. With 10 and 20 and the
    // switch below checked, the node works at frames 10 and 20 and is disabled at 9 and 21. The
    // range has no effect while the switch is off.
    params.lifetimeRange = createHostParam<KnobInt>(
        effect, &page,
        {"nodeLifeTime", nodeText("Lifetime Range"),
         nodeText("This is the frame range during which the node will be active if Enable Lifetime is checked"),
         eHostParamChangesMetadata, 2});
    params.enableLifetime = createHostParam<KnobBool>(
        effect, &page,
        {"enableNodeLifeTime", nodeText("Enable Lifetime"),
         nodeText("When checked, the node is only active during the specified frame range by the Lifetime Range "
                  "parameter. Outside of this frame range, it behaves as if the Disable parameter is checked"),
         eHostParamChangesMetadata});
}

void createGpuChoice(HostParams& params, EffectInstance& effect, KnobPage& page) {
    const KnobChoicePtr choice =
        createHostParam<KnobChoice>(effect, &page,
                                    {"enableGPURendering", nodeText("GPU Rendering"),
                                     nodeText("Select when to activate GPU rendering for this node. Note that if the "
                                              "GPU Rendering parameter in the Project settings is set to disabled then "
                                              "GPU rendering will not be activated regardless of that value.")});
    // The second argument, left empty, is the option's label; the id is the text given in English
    // here and is not passed through nodeText, while the hint is.
    const auto option = [](const char* id, const char* hint) {
        return ChoiceOption(id, {}, nodeText(hint).toStdString());
    };
    choice->populateChoices({
        option("Enabled", "If a plug-in support GPU rendering, prefer rendering using the GPU if possible."),
        option("Disabled", "Disable GPU rendering for all plug-ins."),
        option("Disabled if background",
               "Disable GPU rendering when rendering with OmbrixRenderer but not in GUI mode."),
    });
    params.gpuRendering = choice;
}

// Parameters appear in the order they are created: switches, lifetime, GPU choice, then callbacks.
void createNodePage(Node& node, EffectInstance& effect, KnobPage& page) {
    HostParams& params = stateOf(node).params;
    createSwitches(node, effect, page);
    createLifetime(params, effect, page);
    const Plugin* plugin = node.getPlugin();
    // Without a plug-in, or with one that has OpenGL turned off or no support for it, there is no
    // GPU choice and params.gpuRendering stays empty.
    if (plugin && plugin->isOpenGLEnabled() &&
        plugin->getPluginOpenGLRenderSupport() != ePluginOpenGLRenderSupportNone) {
        createGpuChoice(params, effect, page);
    }
    for (const CallbackRow& row : kCallbacks) {
        // A skipped row leaves its HostParams field empty. A plain filter gets the two Any
        // callbacks, a group four, and a writer that is not a group and has no container six.
        if (row.audience == Audience::Group && !node.isEffectGroup()) continue;
        if (row.audience == Audience::Writer && !isUserFacingWriter(node, effect)) continue;
        params.*row.member =
            createHostParam<KnobString>(effect, &page, {row.name, nodeText(row.label), nodeText(row.hint)});
    }
}

// Created only when the effect asks the host to do the mixing. The default of 1 gives the full
// effect, the same value that Node::getHostMixingValue returns when this parameter does not exist.
void createHostMixKnob(HostParams& params, EffectInstance& effect, KnobPage& page) {
    const KnobDoublePtr mix = createHostParam<KnobDouble>(
        effect, &page,
        {"hostMix", nodeText("Mix"), nodeText("Mix between the source image at 0 and the full effect at 1."),
         eHostParamAnimated});
    mix->setMinimum(0.);
    mix->setMaximum(1.);
    mix->setDefaultValue(1.);
    params.mix = mix;
}

// A press arrives as a change of this parameter, and onHostParamChanged starts the render on
// finding it equal to the reference stored here.
void createRenderButton(HostParams& params, EffectInstance& effect, KnobPage& page) {
    const KnobButtonPtr button =
        createHostParam<KnobButton>(effect, &page,
                                    {"startRender", nodeText("Render"),
                                     nodeText("Starts rendering the specified frame range."), eHostParamNoRender});
    button->setAsRenderButton();
    params.renderButton = button;
}

/// Sets the host's selectors apart from the visible parameters above them.
void insertSeparatorBefore(const KnobIPtr& firstAdvanced, EffectInstance& effect, KnobPage& page) {
    const KnobsVec children = page.getChildren();
    // A null parameter, or one that sits on another page, is not found here, and the page is left
    // as it is.
    const auto position = std::find(children.begin(), children.end(), firstAdvanced);
    if (position == children.end()) return;
    // The reversed iterator starts at the child just before the position and walks up past secret
    // ones. For a visible A, a secret B and then the first selector at index 2, it stops at A, and
    // the separator goes in at index 2, below B.
    const auto above = std::find_if(std::make_reverse_iterator(position), children.rend(),
                                    [](const KnobIPtr& knob) { return !knob->getIsSecret(); });
    // With nothing visible above there is nothing to set apart, and a separator already there does
    // the job.
    if (above == children.rend() || dynamic_cast<KnobSeparator*>(above->get())) return;
    // The null page leaves the placing to insertKnob, as the separator belongs in the middle of
    // the page and not at its end.
    page.insertKnob(static_cast<int>(position - children.begin()),
                    createHostParam<KnobSeparator>(effect, nullptr, {"advancedSep", {}}));
}

// Adds the selectors and the mix below the plug-in's own parameters, then moves the plug-in's mask
// inversion and mix below those. A page with size, mix and maskInvert ends as size, separator,
// layer selectors, mask selectors, maskInvert, mix.
void completeMainPage(Node& node, EffectInstance& effect, KnobPage& page) {
    // Looked up before any selector is created, so that what is found is the plug-in's own. Either
    // may be null.
    const KnobIPtr maskInvert = effect.getKnobByName("maskInvert");
    const KnobIPtr pluginMix = effect.getKnobByName("mix");

    const KnobIPtr firstLayerChoice =
        effect.getCreateChannelSelectorKnob() ? createChannelSelectors(node, page) : nullptr;
    findOrCreateChannelEnabled(node, page);
    // The last argument is true when the plug-in brings no mask inversion of its own.
    const KnobIPtr firstMaskSwitch = createMaskSelectors(node, page, !maskInvert);
    if (effect.isHostMixingEnabled()) createHostMixKnob(stateOf(node).params, effect, page);

    // Taking a parameter off the page and adding it again puts it last. One that the plug-in
    // placed inside a group or on another page stays where it is. The shared pointers held here
    // keep it alive in between.
    for (const KnobIPtr& knob : {maskInvert, pluginMix}) {
        if (!knob || knob->getParentKnob().get() != &page) continue;
        page.removeKnob(knob.get());
        page.addKnob(knob);
    }
    // This comes after the moves: a mix that was the only visible parameter above the selectors is
    // now below them, and a separator would then head the page. Without layer selectors, the first
    // mask switch marks the place.
    insertSeparatorBefore(firstLayerChoice ? firstLayerChoice : firstMaskSwitch, effect, page);
}

}  // namespace

// The node must already have its effect, which is used here without a test for null. The order of
// the steps below matters, as later ones look at the pages and parameters that earlier ones made.
void initializeDefaultKnobs(Node& node, bool loadingSerialization) {
    const EffectInstancePtr effect = node.getEffectInstance();
    HostParams& params = stateOf(node).params;
    const KnobPagePtr nodePage = KnobFactory::createKnob<KnobPage>(effect.get(), nodeText("Node"), 1, false);
    // Stored before the main page is looked for, since getOrCreateMainPage skips the "Node" page
    // by this reference.
    params.nodePage = nodePage;
    createLabelKnob(node, *effect, *nodePage);
    // A backdrop ends here with its label alone: no main page, switches, callbacks or info page.
    if (node.isBackdropNode()) return;

    findPluginFormatKnobs(node, loadingSerialization);
    findRightClickMenuKnob(node);
    const KnobPagePtr mainPage = node.getOrCreateMainPage();
    completeMainPage(node, *effect, *mainPage);
    createNodePage(node, *effect, *nodePage);

    // The same test decides on the render callbacks in createNodePage, so the button and those
    // callbacks come together.
    const bool startsRenders = isUserFacingWriter(node, *effect);
    if (startsRenders) createRenderButton(params, *effect, *mainPage);
    // A group that is no such writer goes without the info page. An embedded writer that is not a
    // group still gets it, though it has no "Render" button.
    if (startsRenders || !node.isEffectGroup()) createInfoPage(node);
}

// Returns the first page, in parameter order, that is not one of the host's, or creates "Settings"
// when there is none. The references identify the host's pages whatever their labels read; the
// label test also passes over other pages called "Info" or "Node".
KnobPagePtr Node::getOrCreateMainPage() {
    for (const KnobIPtr& knob : getKnobs()) {
        const auto page = std::dynamic_pointer_cast<KnobPage>(knob);
        if (!page || isParam(_imp->params.nodePage, page.get()) || isParam(_imp->params.infoPage, page.get())) continue;
        if (page->getLabel() != "Info" && page->getLabel() != "Node") return page;
    }
    return KnobFactory::createKnob<KnobPage>(getEffectInstance().get(), nodeText("Settings"), 1, true);
}

// Lists the names of the pages, not their labels, as setPagesOrder looks pages up by name. Without
// an effect the list is empty.
std::list<std::string> Node::getPagesOrder() const {
    std::list<std::string> names;
    const EffectInstancePtr effect = getEffectInstance();
    for (const KnobIPtr& knob : effect ? effect->getKnobs_mt_safe() : KnobsVec()) {
        if (dynamic_cast<KnobPage*>(knob.get())) names.push_back(knob->getName());
    }
    return names;
}

// Brings the named pages to the front in the given order; pages not named keep their relative
// order behind them. With Node, Controls and Info present, asking for Controls, Gone, Node gives
// Controls, Node, Info.
void Node::setPagesOrder(const std::list<std::string>& pages) {
    const EffectInstancePtr effect = getEffectInstance();
    KnobsVec moved;
    for (const std::string& name : pages) {
        const KnobIPtr page = getKnobByName(name);
        // A saved order may name a page that the node does not have; it is skipped and takes up no
        // position.
        if (!page) continue;
        effect->removeKnobFromList(page.get());
        moved.push_back(page);
    }
    // Inserting starts once all the named pages are out of the list, so that index i counts only
    // pages already placed. The vector keeps the removed pages alive until then.
    for (std::size_t i = 0; i < moved.size(); ++i) effect->insertKnob(static_cast<int>(i), moved[i]);
}

// Goes by the exact name alone and does not look at a node: "beforeRender" gives true even where
// the node at hand is no writer. It reads nothing but the constant table, so it needs no lock.
bool isNodeCallbackParam(const std::string& name) {
    return std::any_of(std::begin(kCallbacks), std::end(kCallbacks),
                       [&](const CallbackRow& row) { return name == row.name; });
}

}  // namespace Ombrix
