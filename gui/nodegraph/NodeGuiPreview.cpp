// The preview in a node's box: shown or hidden with the room it takes, and its picture asked of the preview thread
// one request at a time and received from it.

#include <QImage>
#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

#include "engine/app/AppInstance.h"
#include "engine/node/Node.h"
#include "engine/project/Project.h"
#include "gui/dialogs/PreviewThread.h"
#include "gui/nodegraph/NodeGui.h"
#include "gui/nodegraph/NodeGuiPrivate.h"
#include "gui/widgets/GuiScale.h"

namespace Ombrix {

namespace {

bool isFileDialogPreviewNode(const Node& node) {
    const std::string& name = node.getScriptName();
    return name.find("Ombrix_File_Dialog_Preview_Provider_Reader") != std::string::npos ||
           name.find("Ombrix_File_Dialog_Preview_Provider_Viewer") != std::string::npos;
}

}  // namespace

void NodeGui::togglePreview() {
    const NodePtr node = getNode();
    if (!node) return;
    node->togglePreview();
    refreshSizeForPreview();
    if (node->isPreviewEnabled()) forceComputePreview(timelineFrameOf(*node));
    update();
}

bool NodeGui::previewShown() const {
    const NodePtr node = getNode();
    return supportsPreview() && node && node->isPreviewEnabled() && !isFileDialogPreviewNode(*node);
}

void NodeGui::refreshSizeForPreview() {
    if (!isSizeAdjustable() || !supportsPreview()) return;
    int w = 0, h = 0;
    getInitialSize(&w, &h);
    if (previewShown()) {
        w = int(scaledX(kPreviewWidth) + w + scaledX(80) * -0.5);
        h = h + scaledY(kPreviewHeight) + 10;
        // A box that the user made larger keeps its size; without the preview it goes back to the initial size.
        const QSize current = getSize();
        if (current.width() >= w && current.height() >= h) return;
    }
    resize(w, h);
}

void NodeGui::updatePreviewImage(double time) {
    const NodePtr node = getNode();
    if (!node || !isVisible() || !previewShown() || !node->isActivated()) return;
    const AppInstancePtr app = node->getApp();
    const ProjectPtr project = app ? app->getProject() : nullptr;
    if (!project || !project->isAutoPreviewEnabled()) return;
    requestPreview(time);
}

void NodeGui::forceComputePreview(double time) {
    const NodePtr node = getNode();
    if (!node || !node->isActivated() || !isVisible() || !previewShown()) return;
    const AppInstancePtr app = node->getApp();
    const ProjectPtr project = app ? app->getProject() : nullptr;
    if (project && project->isLoadingProject()) return;
    requestPreview(time);
}

void NodeGui::requestPreview(double time) {
    // A request made while one is drawn is kept, the latest replacing the others, and drawn after it.
    if (_previewRunning) {
        _previewRequested = true;
        _pendingPreviewTime = time;
        return;
    }
    _previewRunning = true;
    appendPreviewRequest(shared_from_this(), time);
}

void NodeGui::onPreviewRequestDone() {
    onPreviewImageComputed();
}

void NodeGui::copyPreviewImageBuffer(const std::vector<unsigned int>& data, int w, int h) {
    // The size that the node reports is trusted only within the preview's own size and the buffer.
    w = std::clamp(w, 0, kPreviewWidth);
    h = std::clamp(h, 0, kPreviewHeight);
    if (w * h > int(data.size()) || w == 0 || h == 0) return;
    QImage image(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y) std::copy_n(data.data() + y * w, w, reinterpret_cast<unsigned int*>(image.scanLine(y)));
    {
        const std::lock_guard lock(_previewMutex);
        _preview = image;
    }
    Q_EMIT previewImageComputed();
}

void NodeGui::onPreviewImageComputed() {
    _previewRunning = false;
    update();
    if (std::exchange(_previewRequested, false)) requestPreview(_pendingPreviewTime);
}

QImage NodeGui::getPreviewImage() const {
    const std::lock_guard lock(_previewMutex);
    return _preview;
}

}  // namespace Ombrix
