// What render threads tell a node, and ask of it, while they work on it.

#include "engine/app/AppInstance.h"
#include "engine/effect/EffectInstance.h"
#include "engine/image/Image.h"
#include "engine/node/NodeImplementation.h"

namespace Ombrix {

namespace {

/// The one channel of the notices about the node itself.
constexpr int kWholeNode = 0;

// Without an app, or while its GUI is frozen, no notice is opened.
bool wantsNotices(const Node& node) {
    const AppInstancePtr app = node.getApp();
    return app && !app->isGuiFrozen();
}

}  // namespace

bool Node::aborted() const {
    const EffectInstancePtr effect = getEffectInstance();
    return effect && effect->aborted();
}

void Node::lock(const ImagePtr& image) {
    _imp->imageLocks.lock(image);
}

bool Node::tryLock(const ImagePtr& image) {
    return _imp->imageLocks.tryLock(image);
}

void Node::unlock(const ImagePtr& image) {
    _imp->imageLocks.unlock(image);
}

// An image counts as being rendered while it is among the locked images. The time must match
// exactly, with no tolerance, and null means that no locked image fits.
ImagePtr Node::getImageBeingRendered(double time, unsigned int mipMapLevel, ViewIdx view) const {
    for (const ImagePtr& image : _imp->imageLocks.lockedImages()) {
        const ImageKey& key = image->getKey();
        if (key.getTime() == time && key.getView() == view && image->getMipMapLevel() == mipMapLevel) return image;
    }
    return nullptr;
}

std::recursive_mutex& Node::getRenderInstancesSharedMutex() const {
    return _imp->renderInstancesSharedMutex;
}

// True means that a notice was opened and that the caller owes a call to notifyRenderingEnded().
// The frozen GUI is tested before begin(), so a refusal for that reason leaves nothing open.
bool Node::notifyRenderingStarted() {
    if (!wantsNotices(*this) || !_imp->renderNotices.begin(kWholeNode)) return false;
    Q_EMIT renderingStarted();
    return true;
}

// Does not ask wantsNotices() again, so a notice opened before the GUI froze is still closed.
void Node::notifyRenderingEnded() {
    _imp->renderNotices.end(kWholeNode);
    Q_EMIT renderingEnded();
}

// begin() comes last because it opens the notice: an unknown input or a frozen GUI must be ruled
// out by then.
bool Node::notifyInputNIsRendering(int inputNb) {
    if (!_imp->connections.hasInput(inputNb) || !wantsNotices(*this) || !_imp->inputNotices.begin(inputNb))
        return false;
    Q_EMIT inputNIsRendering(inputNb);
    return true;
}

void Node::notifyInputNIsFinishedRendering(int inputNb) {
    _imp->inputNotices.end(inputNb);
    Q_EMIT inputNIsFinishedRendering(inputNb);
}

int Node::getIsNodeRenderingCounter() const {
    return _imp->renderNotices.openCount(kWholeNode);
}

int Node::getIsInputNRenderingCounter(int inputNb) const {
    return _imp->inputNotices.openCount(inputNb);
}

void Node::registerPluginMemory(std::size_t nBytes) {
    Q_EMIT pluginMemoryUsageChanged(static_cast<qint64>(nBytes));
}

// The signal carries a signed change, negative here. The cast precedes the minus because negating
// an unsigned size wraps round: with a 32-bit size_t, 4096 would become 4294963200.
void Node::unregisterPluginMemory(std::size_t nBytes) {
    Q_EMIT pluginMemoryUsageChanged(-static_cast<qint64>(nBytes));
}

}  // namespace Ombrix
