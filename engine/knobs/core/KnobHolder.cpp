// A holder's life and its lists of parameters.

#include "engine/knobs/core/KnobHolder.h"

#include <QCoreApplication>
#include <QScopeGuard>
#include <algorithm>
#include <stdexcept>

#include "engine/animation/Curve.h"
#include "engine/knobs/core/ChangeBatch.h"
#include "engine/knobs/core/DockablePanelI.h"
#include "engine/knobs/types/KnobPage.h"

namespace Ombrix {
namespace {

// Keeps a holder's ordered list of parameters, guarded by _knobListMutex, and ties the holder to
// the main thread. Parameters enter through insertKnob and leave through takeKnob; findKnob takes
// no lock itself, so its callers hold the mutex. Deletion takes the parameter off the list, lets
// it detach itself, then removes its widget and clears its holder. Moves swap entries in place,
// after the parent's own list of children has been reordered.
KnobsVec::iterator findKnob(KnobsVec& knobs, const KnobI* knob) {
    return std::find_if(knobs.begin(), knobs.end(), [knob](const KnobIPtr& entry) { return entry.get() == knob; });
}

bool moveAmongChildren(const KnobIPtr& parent, const KnobI* knob, bool up) {
    const auto container = std::dynamic_pointer_cast<KnobContainer>(parent);
    try {
        // A parent that is null or no container gives false before either move is tried.
        return container && (up ? container->moveOneStepUp(knob) : container->moveOneStepDown(knob));
    } catch (const std::invalid_argument&) {
        return false;  // The parent does not list it.
    }
}

/// Swaps `knob` with the next one in the range that has the same parent and, if it has one, is the user's. A page
/// trades places with a page: a parameter outside any page between them is not where pages show.
template <typename Iterator>
bool swapWithNextSibling(Iterator begin, Iterator end, const KnobI* knob) {
    const auto position = std::find_if(begin, end, [knob](const KnobIPtr& entry) { return entry.get() == knob; });
    if (position == end) return false;
    const KnobIPtr parent = knob->getParentKnob();
    const bool page = dynamic_cast<const KnobPage*>(knob) != nullptr;
    // Entries that do not qualify are stepped over and keep their index. With A and C user
    // parameters of one parent and B under another, moving A down turns A, B, C into C, B, A.
    const auto sibling = std::find_if(std::next(position), end, [&](const KnobIPtr& other) {
        if (other->getParentKnob() != parent) return false;
        return parent ? other->isUserKnob() : !page || dynamic_cast<const KnobPage*>(other.get()) != nullptr;
    });
    if (sibling == end) return false;
    std::iter_swap(position, sibling);
    return true;
}

}  // namespace

KnobHolder::KnobHolder(const AppInstancePtr& app) : _app(app), _changes(std::make_unique<ChangeBatch>(*this)) {
    connectToMainThread();
}

// The parameter list is read under the other holder's lock. The copy gets its own ChangeBatch, so
// its brackets are separate from the original's, and it starts with no viewer parameters, not
// frozen.
KnobHolder::KnobHolder(const KnobHolder& other)
    : QObject(),
      _app(other._app),
      _knobs(other.getKnobs_mt_safe()),
      _panel(other._panel),
      _changes(std::make_unique<ChangeBatch>(*this)),
      _initialized(other._initialized.load()),
      _initializingKnobs(other._initializingKnobs.load()),
      _allKnobsSlaved(other._allKnobsSlaved.load()),
      _hasAnimation(other._hasAnimation.load()) {
    connectToMainThread();
}

KnobHolder::~KnobHolder() {
    for (const KnobIPtr& knob : _knobs) {
        // A copied holder shares parameters that still name the original as their holder, so
        // destroying the copy must not detach them.
        if (knob->getHolder() == this) knob->setHolder(nullptr);
    }
}

void KnobHolder::connectToMainThread() {
    if (const QCoreApplication* application = QCoreApplication::instance()) moveToThread(application->thread());
    // Queued connections run the slots from the event loop of the thread this object lives in,
    // even when the signal is emitted on another thread or in the middle of a change.
    connect(this, &KnobHolder::doEndChangesOnMainThread, this, &KnobHolder::onDoEndChangesOnMainThreadTriggered,
            Qt::QueuedConnection);
    connect(this, &KnobHolder::doEvaluateOnMainThread, this, &KnobHolder::onDoEvaluateOnMainThread,
            Qt::QueuedConnection);
}

void KnobHolder::initializeKnobsPublic() {
    {
        setIsInitializingKnobs(true);
        // The guard lowers the flag even if initializeKnobs throws. In that case _initialized is
        // never set, as the exception skips the line after the block.
        const auto done = qScopeGuard([this] { setIsInitializingKnobs(false); });
        initializeKnobs();
    }
    _initialized = true;
}

void KnobHolder::addKnob(const KnobIPtr& knob) {
    // insertKnob clamps the index to the size of the list, so the largest int appends.
    insertKnob(std::numeric_limits<int>::max(), knob);
}

void KnobHolder::insertKnob(int index, const KnobIPtr& knob) {
    const std::lock_guard lock(_knobListMutex);
    // A negative index has to be refused here, because the conversion to size_t below would turn
    // it into a huge one and append. Null and duplicates are ignored without notice.
    if (!knob || index < 0 || findKnob(_knobs, knob.get()) != _knobs.end()) return;
    _knobs.insert(_knobs.begin() + std::min<std::size_t>(index, _knobs.size()), knob);
    if (knob->readsOtherParameters()) onParameterReadsChanged();
    Curve::onKeyedChanged();
}

KnobIPtr KnobHolder::takeKnob(const KnobI* knob) {
    const std::lock_guard lock(_knobListMutex);
    const auto position = findKnob(_knobs, knob);
    if (position == _knobs.end()) return {};
    // The pointer is moved out before the erase, so the parameter outlives its entry and the
    // caller decides when to let go.
    KnobIPtr taken = std::move(*position);
    _knobs.erase(position);
    Curve::onKeyedChanged();
    return taken;
}

void KnobHolder::removeKnobFromList(const KnobI* knob) {
    // The returned pointer is dropped here, after takeKnob has released the mutex. If it was the
    // last reference, the parameter is destroyed outside the lock. Its holder is not cleared,
    // unlike in deleteKnob.
    takeKnob(knob);
}

void KnobHolder::deleteKnob(KnobI* knob, bool alsoDeleteGui) {
    // It leaves the list first, or the expressions that are rechecked would still find it by name.
    const KnobIPtr deleted = takeKnob(knob);
    if (!deleted) return;
    // The mutex is free again by now, so the parameter's own cleanup can call methods of this
    // holder that lock it.
    deleted->deleteKnob();
    updateHasAnimation();
    if (alsoDeleteGui && _panel) _panel->deleteKnobGui(deleted);
    // Scripts and undo commands may keep it alive for longer than this holder.
    if (deleted->getHolder() == this) deleted->setHolder(nullptr);
}

KnobsVec KnobHolder::getKnobs_mt_safe() const {
    const std::lock_guard lock(_knobListMutex);
    // The copied shared pointers keep the parameters alive while the caller walks them, even if
    // another thread removes one.
    return _knobs;
}

KnobIPtr KnobHolder::getKnobByName(const std::string& name) const {
    return getOtherKnobByName(name, nullptr);
}

KnobIPtr KnobHolder::getOtherKnobByName(const std::string& name, const KnobI* caller) const {
    const std::lock_guard lock(_knobListMutex);
    for (const KnobIPtr& knob : _knobs) {
        // The caller is left out so that a parameter can look for another one of its name. If
        // several match, the first in list order wins.
        if (knob.get() != caller && knob->getName() == name) return knob;
    }
    return {};
}

int KnobHolder::getPageIndex(const KnobPage* page) const {
    int index = 0;
    for (const KnobIPtr& knob : getKnobs_mt_safe()) {
        if (knob.get() == page) return index;
        // Only pages advance the index: in the list page, integer, page, the second page has index
        // 1.
        if (dynamic_cast<const KnobPage*>(knob.get())) ++index;
    }
    return -1;
}

bool KnobHolder::moveKnobOneStepUp(KnobI* knob) {
    return moveKnobOneStep(knob, true);
}

bool KnobHolder::moveKnobOneStepDown(KnobI* knob) {
    return moveKnobOneStep(knob, false);
}

bool KnobHolder::moveKnobOneStep(KnobI* knob, bool up) {
    if (!knob || (!knob->isUserKnob() && !dynamic_cast<const KnobPage*>(knob))) return false;
    const KnobIPtr parent = knob->getParentKnob();
    // The parent's order changes first, before the mutex is taken. If the parent refuses, the
    // holder's list is left untouched and the two orders stay consistent.
    if (parent && !moveAmongChildren(parent, knob, up)) return false;

    const std::lock_guard lock(_knobListMutex);
    // Reverse iterators make the next sibling the previous one, so one search serves both
    // directions.
    const bool swapped = up ? swapWithNextSibling(_knobs.rbegin(), _knobs.rend(), knob)
                            : swapWithNextSibling(_knobs.begin(), _knobs.end(), knob);
    // With a parent, the move among its children has already succeeded, so the answer is true even
    // if nothing was swapped in this list.
    return swapped || parent;
}

void KnobHolder::addKnobToViewerUI(const KnobIPtr& knob) {
    _viewerUIKnobs.push_back(knob);
}

bool KnobHolder::isInViewerUIKnob(const KnobIPtr& knob) const {
    // The stored entries are weak pointers, which cannot be compared directly, so the search runs
    // on the locked copies.
    const KnobsVec knobs = getViewerUIKnobs();
    return std::find(knobs.begin(), knobs.end(), knob) != knobs.end();
}

KnobsVec KnobHolder::getViewerUIKnobs() const {
    KnobsVec knobs;
    for (const KnobIWPtr& entry : _viewerUIKnobs) {
        // Parameters that no longer exist are skipped, but their expired entries stay in
        // _viewerUIKnobs.
        if (KnobIPtr knob = entry.lock()) knobs.push_back(std::move(knob));
    }
    return knobs;
}

void KnobHolder::recreateKnobs(bool keepCurPageIndex) {
    // Without a panel the scripts are not told of new parameters either, as the return comes
    // before declareKnobsToScripts.
    if (!_panel) return;
    _panel->refreshGuiForKnobsChanges(keepCurPageIndex);
    declareKnobsToScripts();
}

void KnobHolder::recreateUserKnobs(bool keepCurPageIndex) {
    if (!_panel) return;
    _panel->recreateUserKnobs(keepCurPageIndex);
    declareKnobsToScripts();
}

}  // namespace Ombrix
