/*
 * Lets a script drive the pane that shows a viewer node by passing calls on to that pane. A call
 * first checks for the main thread, then asks livePane() for the pane; without one, setters return
 * quietly and getters give a fixed default. Setters for the frame range, compositing operator,
 * inputs, channels and proxy run through editSavedSetting, which flags the project when the
 * setting reads differently afterwards. Seeking, playback and view changes go straight to the
 * pane. The only state held is a weak reference to the node, so a handle does not keep its node
 * alive.
 */
#include "gui/python/PyViewer.h"

#include <utility>

#include "engine/app/AppInstance.h"
#include "engine/base/time/TimeLine.h"
#include "engine/node/Node.h"
#include "engine/project/Project.h"
#include "engine/viewer/ViewerInstance.h"
#include "gui/python/MainThreadOnly.h"
#include "gui/viewer/ViewerGL.h"
#include "gui/viewer/ViewerTab.h"
#include "gui/viewer/ViewerTabPrivate.h"

using namespace Ombrix;

namespace Scripting {

namespace {

/// Entries of the proxy box: scale-down factors 2 to 32.
constexpr int kProxyEntries = 5;

/// Runs `edit` on a setting that the project keeps; when `read` then answers otherwise, the project has changes to
/// save, as it has after the same edit in the pane.
template <typename Read, typename Edit>
void editSavedSetting(ViewerTab* pane, Read read, Edit edit) {
    // Read before the edit, since the comparison is with what the pane really took, not with what
    // was asked. Setting input A to 2 when it is already 2 leaves the project unflagged, and so
    // does a value the pane refuses.
    const auto before = read();
    edit();
    if (read() != before) pane->priv().noteSavedSettingEdited();
}

/// The proxy button and level, both kept by the project.
std::pair<bool, int> proxyOf(ViewerTab* pane) {
    // Both values are compared together, so a change in either one counts, whichever of the two
    // setters was called.
    return {pane->getRenderScaleActivated(), pane->getMipMapLevel()};
}

}  // namespace

PyViewer::PyViewer(const NodePtr& viewerNode) : _node(viewerNode) {}

PyViewer::~PyViewer() = default;

ViewerTab* PyViewer::livePane() const {
    // The pane goes with its node and comes back anew with an undo, so it is looked up at every call.
    const NodePtr node = _node.lock();
    // An expired reference locks to null. A deleted node that undo can still bring back does lock,
    // so its activation is tested as well.
    if (!node || !node->isActivated()) return nullptr;
    ViewerInstance* viewer = node->isEffectViewer();
    // The cast gives null both for a viewer without a UI context and for a context that is not a
    // ViewerGL, so either case ends as "no pane".
    auto* widget = viewer ? dynamic_cast<ViewerGL*>(viewer->getUiContext()) : nullptr;
    return widget ? widget->getViewerTab() : nullptr;
}

void PyViewer::seek(int frame) {
    requireMainThread("PyViewer", "seek");
    if (ViewerTab* pane = livePane()) pane->seek(frame);
}

int PyViewer::getCurrentFrame() {
    requireMainThread("PyViewer", "getCurrentFrame");
    // The frame comes from the application's timeline, not from the pane. This test keeps the
    // handle of a deleted viewer answering 0 even though the timeline still has a current frame.
    if (!livePane()) return 0;
    const NodePtr node = _node.lock();
    const AppInstancePtr app = node ? node->getApp() : AppInstancePtr();
    return app && app->getTimeLine() ? app->getTimeLine()->currentFrame() : 0;
}

void PyViewer::startForward() {
    requireMainThread("PyViewer", "startForward");
    if (ViewerTab* pane = livePane()) pane->startPause(true);
}

void PyViewer::startBackward() {
    requireMainThread("PyViewer", "startBackward");
    if (ViewerTab* pane = livePane()) pane->startBackward(true);
}

void PyViewer::pause() {
    requireMainThread("PyViewer", "pause");
    if (ViewerTab* pane = livePane()) pane->abortRendering();
}

void PyViewer::redraw() {
    requireMainThread("PyViewer", "redraw");
    if (ViewerTab* pane = livePane()) pane->redrawGLWidgets();
}

void PyViewer::renderCurrentFrame(bool useCache) {
    requireMainThread("PyViewer", "renderCurrentFrame");
    ViewerTab* pane = livePane();
    if (!pane) return;
    if (!useCache) {
        // A script asks for a plain fresh render: the keys held while it runs choose nothing.
        pane->refresh(false);
        return;
    }
    // Reached only with `useCache`; the fresh render above goes through the pane instead of its
    // node.
    if (ViewerInstance* viewer = pane->getInternalNode()) viewer->renderCurrentFrame(false);
}

void PyViewer::setFrameRange(int firstFrame, int lastFrame) {
    requireMainThread("PyViewer", "setFrameRange");
    ViewerTab* pane = livePane();
    if (!pane) return;
    const auto bounds = [pane] {
        // The zeros give both readings a defined value to compare.
        std::pair<int, int> range{0, 0};
        pane->getTimelineBounds(&range.first, &range.second);
        return range;
    };
    // Capturing by reference is fine here because editSavedSetting runs the edit before it
    // returns.
    editSavedSetting(pane, bounds, [&] { pane->setFrameRange(firstFrame, lastFrame); });
}

void PyViewer::getFrameRange(int* firstFrame, int* lastFrame) {
    requireMainThread("PyViewer", "getFrameRange");
    if (ViewerTab* pane = livePane()) pane->getTimelineBounds(firstFrame, lastFrame);
}

void PyViewer::setPlaybackMode(PlaybackModeEnum mode) {
    requireMainThread("PyViewer", "setPlaybackMode");
    if (ViewerTab* pane = livePane()) pane->setPlaybackMode(mode);
}

PlaybackModeEnum PyViewer::getPlaybackMode() {
    requireMainThread("PyViewer", "getPlaybackMode");
    ViewerTab* pane = livePane();
    return pane ? pane->getPlaybackMode() : ePlaybackModeLoop;
}

void PyViewer::setCompositingOperator(ViewerCompositingOperatorEnum op) {
    requireMainThread("PyViewer", "setCompositingOperator");
    if (ViewerTab* pane = livePane()) {
        editSavedSetting(pane, [pane] { return pane->getCompositingOperator(); },
                         [&] { pane->setCompositingOperator(op); });
    }
}

ViewerCompositingOperatorEnum PyViewer::getCompositingOperator() {
    requireMainThread("PyViewer", "getCompositingOperator");
    ViewerTab* pane = livePane();
    return pane ? pane->getCompositingOperator() : eViewerCompositingOperatorNone;
}

namespace {

/// The viewer node of a live pane that has an input at `index`, or null.
ViewerInstance* viewerWithInput(ViewerTab* pane, int index) {
    // Accepts a null pane, so callers can hand over the result of livePane() untested. A non-null
    // answer therefore also proves that the pane exists.
    ViewerInstance* viewer = pane ? pane->getInternalNode() : nullptr;
    return viewer && viewer->getInput(index) ? viewer : nullptr;
}

/// The pane's A input (or B), -1 without a pane.
int activeInput(ViewerTab* pane, bool b) {
    ViewerInstance* viewer = pane ? pane->getInternalNode() : nullptr;
    if (!viewer) return -1;
    // Both start at -1, the value that stands for no input. The viewer reports A and B in one
    // call, and `b` picks which of them is returned.
    int a = -1;
    int bIndex = -1;
    viewer->getActiveInputs(a, bIndex);
    return b ? bIndex : a;
}

}  // namespace

void PyViewer::setAInput(int index) {
    requireMainThread("PyViewer", "setAInput");
    ViewerTab* pane = livePane();
    // This test covers the pane too: the lambdas below use it without a check of their own.
    if (viewerWithInput(pane, index)) {
        editSavedSetting(pane, [pane] { return activeInput(pane, false); }, [&] { pane->setInputA(index); });
    }
}

int PyViewer::getAInput() {
    requireMainThread("PyViewer", "getAInput");
    return activeInput(livePane(), false);
}

void PyViewer::setBInput(int index) {
    requireMainThread("PyViewer", "setBInput");
    ViewerTab* pane = livePane();
    if (viewerWithInput(pane, index)) {
        editSavedSetting(pane, [pane] { return activeInput(pane, true); }, [&] { pane->setInputB(index); });
    }
}

int PyViewer::getBInput() {
    requireMainThread("PyViewer", "getBInput");
    return activeInput(livePane(), true);
}

void PyViewer::setChannels(DisplayChannelsEnum channels) {
    requireMainThread("PyViewer", "setChannels");
    ViewerTab* pane = livePane();
    // The pane reads an empty label as Matte, which scripts cannot choose.
    const std::string label = ViewerTab::getChannelsString(channels);
    // The label is the only way to pass the choice to the pane, so a value without a label stops
    // here.
    if (pane && !label.empty()) {
        editSavedSetting(pane, [pane] { return pane->getChannels(); }, [&] { pane->setChannels(label); });
    }
}

DisplayChannelsEnum PyViewer::getChannels() {
    requireMainThread("PyViewer", "getChannels");
    ViewerTab* pane = livePane();
    return pane ? pane->getChannels() : eDisplayChannelsRGB;
}

void PyViewer::setProxyModeEnabled(bool enabled) {
    requireMainThread("PyViewer", "setProxyModeEnabled");
    if (ViewerTab* pane = livePane()) {
        editSavedSetting(pane, [pane] { return proxyOf(pane); }, [&] { pane->setRenderScaleActivated(enabled); });
    }
}

bool PyViewer::isProxyModeEnabled() {
    requireMainThread("PyViewer", "isProxyModeEnabled");
    ViewerTab* pane = livePane();
    return pane && pane->getRenderScaleActivated();
}

void PyViewer::setProxyIndex(int index) {
    requireMainThread("PyViewer", "setProxyIndex");
    ViewerTab* pane = livePane();
    // The pane's level is one above the box entry, because level 0 is full size. Index -1 gives
    // level 0, index 0 gives level 1 (half size) and index 4 gives level 5 (a factor of 32); index
    // 5 is refused.
    if (pane && index >= -1 && index < kProxyEntries) {
        editSavedSetting(pane, [pane] { return proxyOf(pane); }, [&] { pane->setMipMapLevel(index + 1); });
    }
}

int PyViewer::getProxyIndex() {
    requireMainThread("PyViewer", "getProxyIndex");
    ViewerTab* pane = livePane();
    // Undoes the shift of setProxyIndex: level 0 reads as -1 and level 3 as 2. The level is
    // answered whether or not proxy mode is on.
    return pane ? pane->getMipMapLevel() - 1 : 0;
}

void PyViewer::setCurrentView(int index) {
    requireMainThread("PyViewer", "setCurrentView");
    if (index < 0) return;
    ViewerTab* pane = livePane();
    if (!pane) return;
    const NodePtr node = _node.lock();
    const AppInstancePtr app = node ? node->getApp() : AppInstancePtr();
    // Valid views run from 0 to the count less one: with two views, index 2 is refused. Without an
    // application or a project there is no count to compare with, and the index goes to the pane
    // as it is.
    if (app && app->getProject() && index >= app->getProject()->getProjectViewsCount()) return;
    pane->setCurrentView(ViewIdx(index));
}

int PyViewer::getCurrentView() {
    requireMainThread("PyViewer", "getCurrentView");
    ViewerTab* pane = livePane();
    return pane ? int(pane->getCurrentView()) : 0;
}

}  // namespace Scripting
