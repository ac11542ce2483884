/*
 * Routes views by redirecting requests, without rendering pixels. One node maps each view to an
 * input of its own, the other maps every view to a single chosen view of one input. Both listen
 * for changes to the project's views through their common base and rebuild their inputs or menu
 * while keeping the user's setup. Input labels are guarded by a mutex, as they can be read while
 * the project's views change.
 */
#include "engine/nodes/utility/ViewNodes.h"

#include <algorithm>

#include "engine/app/AppInstance.h"
#include "engine/knobs/types/KnobChoice.h"
#include "engine/knobs/types/PageBuilder.h"
#include "engine/node/Node.h"
#include "engine/project/Project.h"

namespace Ombrix {

ViewRoutingNode::ViewRoutingNode(const NodePtr& node, BuiltinIdentity identity)
    : BuiltinEffect(node, std::move(identity)) {
    if (!node) return;
    // The handler runs the virtual method later, on the signal, because a call made directly in
    // this constructor could not reach the derived override. Passing this as context ends the
    // connection with the object.
    connect(getApp()->getProject().get(), &Project::projectViewsChanged, this, [this] {
        if (getNode()) onProjectViewsChanged();
    });
}

std::vector<std::string> ViewRoutingNode::projectViewNames() const {
    return getApp()->getProject()->getProjectViewNames();
}

JoinViewsNode::JoinViewsNode(const NodePtr& node)
    : ViewRoutingNode(node, {kPluginIdJoinViews, "JoinViews",
                             "Take in input separate views to make a multiple view stream output. The first view from "
                             "each input is copied to one of the view of the output.",
                             kPluginGroupViews}) {}

int JoinViewsNode::getNInputs() const {
    const std::lock_guard lock(_labelsMutex);
    return _inputLabels.size();
}

std::string JoinViewsNode::getInputLabel(int inputNb) const {
    const std::lock_guard lock(_labelsMutex);
    return inputNb >= 0 && inputNb < static_cast<int>(_inputLabels.size()) ? _inputLabels[inputNb] : std::string();
}

void JoinViewsNode::addSupportedBitDepth(std::list<ImageBitDepthEnum>* depths) const {
    depths->insert(depths->end(), {eImageBitDepthFloat, eImageBitDepthShort, eImageBitDepthByte});
}

bool JoinViewsNode::isIdentity(double time, const RenderScale& /*scale*/, const RectI& /*roi*/, ViewIdx view,
                               double* inputTime, ViewIdx* inputView, int* inputNb) {
    *inputTime = time;
    *inputView = view;
    *inputNb = std::max(getNInputs() - 1 - view, -1);
    return true;
}

void JoinViewsNode::onProjectViewsChanged() {
    const NodePtr node = getNode();
    std::vector<NodePtr> suppliers;  // By view index.
    // Must run before the labels are replaced, because getNInputs() counts the labels. Walking the
    // inputs downwards yields the nodes in view order.
    for (int inputNb = getNInputs() - 1; inputNb >= 0; --inputNb) suppliers.push_back(node->getRealGuiInput(inputNb));

    const std::vector<std::string> names = projectViewNames();
    {
        const std::lock_guard lock(_labelsMutex);
        _inputLabels.assign(names.rbegin(), names.rend());
    }
    // Called after the lock is released: the mutex is not recursive, and getNInputs() and
    // getInputLabel() both take it.
    node->initializeInputs();
    // On the first call, from initializeKnobs(), there were no inputs and so nothing to reconnect.
    if (suppliers.empty()) return;

    const int count = names.size();
    // Added views get a null supplier, and those of removed views are dropped.
    suppliers.resize(count);
    node->beginInputEdition();
    for (int view = 0; view < count; ++view) {
        // Input numbers shift with the view count. Going from two views to three, view 0 moves
        // from input 1 to input 2, so each slot is emptied before its new supplier goes in.
        node->disconnectInput(count - 1 - view);
        if (suppliers[view]) node->connectInput(suppliers[view], count - 1 - view);
    }
    node->endInputEdition(true);
}

OneViewNode::OneViewNode(const NodePtr& node)
    : ViewRoutingNode(node, {kPluginIdOneView, "OneView", "Takes one view from the input.", kPluginGroupViews}) {}

void OneViewNode::addAcceptedComponents(int /*inputNb*/, PlaneList* planes) {
    planes->insert(planes->end(), {ImagePlaneDesc::getRGBAComponents(), ImagePlaneDesc::getAlphaComponents(),
                                   ImagePlaneDesc::getRGBComponents()});
}

void OneViewNode::initializeKnobs() {
    PageBuilder page(*this, "controls", tr("Controls"));
    _view = page.add<KnobChoice>("view", tr("View"), tr("View to take from the input"), kKnobAnimated);
    listViews(projectViewNames());
}

bool OneViewNode::isIdentity(double time, const RenderScale& /*scale*/, const RectI& /*roi*/, ViewIdx /*view*/,
                             double* inputTime, ViewIdx* inputView, int* inputNb) {
    *inputTime = time;
    *inputView = chosenView(time);
    *inputNb = 0;
    return true;
}

NeededFramesMap OneViewNode::getFramesNeeded(double time, ViewIdx /*view*/) {
    NeededFramesMap frames;
    // Has to name the same view as isIdentity(), or the frame fetched in advance would not be the
    // one used. The range covers one frame.
    frames[0][chosenView(time)].push_back({time, time});
    return frames;
}

void OneViewNode::onProjectViewsChanged() {
    const std::vector<std::string> names = projectViewNames();
    // The old entry's name is read before listViews() replaces the menu. If "right" was at index 1
    // and the names become left, middle, right, the selection moves to index 2.
    const auto selected = std::find(names.begin(), names.end(), _view->getActiveEntry().id);
    listViews(names);
    _view->setValue(selected == names.end() ? 0 : selected - names.begin(), ViewSpec::all(), 0, true);
}

ViewIdx OneViewNode::chosenView(double time) const {
    const int value = _view->getValueAtTime(time);
    // With two entries, a value of 3 or -1 yields view 0.
    return ViewIdx(value >= 0 && value < _view->getNumEntries() ? value : 0);
}

void OneViewNode::listViews(const std::vector<std::string>& names) {
    _view->populateChoices(std::vector<ChoiceOption>(names.begin(), names.end()));
}

}  // namespace Ombrix
