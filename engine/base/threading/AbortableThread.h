#pragma once

#include <memory>
#include <mutex>
#include <string>

class QThread;

namespace Ombrix {

class AbortableRenderInfo;
class EffectInstance;
class Node;

/// A thread's record of the render it works for and of what it is doing. It keeps no render, effect or node alive.
/// Every thread has one; a `QThread` subclass that also inherits this class is its own. Any thread may call it.
class AbortableThread {
public:
    /// The calling thread's record.
    static AbortableThread& current();

    explicit AbortableThread(QThread* thread);
    virtual ~AbortableThread();
    AbortableThread(const AbortableThread&) = delete;
    AbortableThread& operator=(const AbortableThread&) = delete;

    QThread* getThread() const { return _thread; }
    virtual bool isPooledThread() const { return false; }

    /// Names the record and the `QThread` "name (address)". Call it before the thread works for a render.
    void setThreadName(const std::string& name);
    const std::string& getThreadName() const { return _threadName; }

    /// What the user is told if the thread stalls.
    void setCurrentActionInfos(const std::string& actionName, const std::shared_ptr<Node>& node);
    void getCurrentActionInfos(std::string* actionName, std::shared_ptr<Node>* node) const;

    /// Registers the thread with `abortInfo`, which may be null, in place of its previous render.
    void setAbortInfo(bool renderForUserInteraction, const std::shared_ptr<AbortableRenderInfo>& abortInfo,
                      const std::shared_ptr<EffectInstance>& treeRoot);
    void clearAbortInfo();

    /// False, with the outputs untouched, when nothing is set. An output that is not wanted may be null.
    /// Objects that are gone read as null.
    bool getAbortInfo(bool* renderForUserInteraction, std::shared_ptr<AbortableRenderInfo>* abortInfo,
                      std::shared_ptr<EffectInstance>* treeRoot) const;

    /// Cancels the thread, with no promise about its locks or data. Only ever on the user's word.
    void killThread();

private:
    struct Render {
        bool isSet = false;
        bool forUserInteraction = false;
        std::weak_ptr<AbortableRenderInfo> abortInfo;
        std::weak_ptr<EffectInstance> treeRoot;
    };

    void replaceRender(const Render& render);

    QThread* const _thread;
    std::string _threadName;

    mutable std::mutex _stateMutex;
    Render _render;
    std::string _currentActionName;
    std::weak_ptr<Node> _currentActionNode;
};

}  // namespace Ombrix
