/*
 * Gives each thread a record of its render and current action, and keeps that record in step with
 * the thread set of the render's AbortableRenderInfo. current finds or makes the record;
 * setAbortInfo and clearAbortInfo both go through replaceRender, which leaves the old render
 * before a new one is joined. _stateMutex guards the render and the action, but not the name.
 */
#include "engine/base/threading/AbortableThread.h"

#include <QThread>
#include <sstream>
#include <utility>

#include "engine/base/threading/AbortableRenderInfo.h"
#include "engine/base/threading/MainThread.h"

namespace Ombrix {
namespace {

/// The record of a thread that does not bring its own.
class ImplicitRecord final : public AbortableThread {
public:
    // Qt's pool threads can only be told by the name that it gives them.
    explicit ImplicitRecord(QThread* thread)
        : AbortableThread(thread), _isPooled(thread->objectName() == QLatin1String("Thread (pooled)")) {
        // Qt's name has been read in the initializer by now; this call overwrites it.
        setThreadName(_isPooled ? "Global Thread (Pooled)" : isMainThread() ? "Main Thread" : "Thread");
    }

    bool isPooledThread() const override { return _isPooled; }

private:
    const bool _isPooled;
};

AbortableThread& findOrMakeRecord() {
    QThread* thread = QThread::currentThread();
    if (auto* own = dynamic_cast<AbortableThread*>(thread)) return *own;
    // Lives until the thread ends; its destructor then unregisters it, so the render keeps no
    // pointer to a dead record.
    thread_local ImplicitRecord record(thread);
    return record;
}

}  // namespace

AbortableThread& AbortableThread::current() {
    thread_local AbortableThread& record = findOrMakeRecord();
    return record;
}

AbortableThread::AbortableThread(QThread* thread) : _thread(thread) {}

AbortableThread::~AbortableThread() {
    clearAbortInfo();
}

void AbortableThread::setThreadName(const std::string& name) {
    std::ostringstream composed;
    composed << name << " (" << this << ')';
    _threadName = composed.str();
    _thread->setObjectName(QString::fromStdString(_threadName));
}

void AbortableThread::setCurrentActionInfos(const std::string& actionName, const std::shared_ptr<Node>& node) {
    const std::lock_guard lock(_stateMutex);
    _currentActionName = actionName;
    _currentActionNode = node;
}

void AbortableThread::getCurrentActionInfos(std::string* actionName, std::shared_ptr<Node>* node) const {
    const std::lock_guard lock(_stateMutex);
    *actionName = _currentActionName;
    *node = _currentActionNode.lock();
}

void AbortableThread::setAbortInfo(bool renderForUserInteraction, const std::shared_ptr<AbortableRenderInfo>& abortInfo,
                                   const std::shared_ptr<EffectInstance>& treeRoot) {
    replaceRender({true, renderForUserInteraction, abortInfo, treeRoot});
    // Registering comes last: if the same render is set again, replaceRender has just removed this
    // thread from it.
    if (abortInfo) abortInfo->registerThreadForRender(this);
}

void AbortableThread::clearAbortInfo() {
    replaceRender({});
}

void AbortableThread::replaceRender(const Render& render) {
    std::unique_lock lock(_stateMutex);
    const auto previous = std::exchange(_render, render).abortInfo.lock();
    // Unlocked before the render's own mutex is taken. forEachThread holds that mutex during a
    // visit, and a visitor that reads this record takes _stateMutex, so nesting the two here in
    // the other order could deadlock.
    lock.unlock();
    if (previous) previous->unregisterThreadForRender(this);
}

bool AbortableThread::getAbortInfo(bool* renderForUserInteraction, std::shared_ptr<AbortableRenderInfo>* abortInfo,
                                   std::shared_ptr<EffectInstance>* treeRoot) const {
    const std::lock_guard lock(_stateMutex);
    if (!_render.isSet) return false;
    if (renderForUserInteraction) *renderForUserInteraction = _render.forUserInteraction;
    if (abortInfo) *abortInfo = _render.abortInfo.lock();
    if (treeRoot) *treeRoot = _render.treeRoot.lock();
    return true;
}

void AbortableThread::killThread() {
    _thread->terminate();
}

}  // namespace Ombrix
