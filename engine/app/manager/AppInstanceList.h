#pragma once

#include <mutex>
#include <vector>

#include "engine/EngineFwd.h"

namespace Ombrix {

/// The open application instances, and which of them is the top-level one. Any thread.
class AppInstanceList {
public:
    /// Never the same twice, so that a closed instance's Python variable cannot come to mean another.
    int takeNextID();
    void add(const AppInstancePtr& app);
    /// The oldest instance takes over from a top-level one.
    void remove(const AppInstancePtr& app);

    std::vector<AppInstancePtr> all() const;
    AppInstancePtr find(int appID) const;
    AppInstancePtr topLevel() const;
    /// False when it is the top-level one already.
    bool setTopLevel(int appID);

private:
    mutable std::mutex _mutex;
    std::vector<AppInstancePtr> _instances;
    int _nextID = 0;
    int _topLevelID = 0;
};

}  // namespace Ombrix
