/*
 * Keeps the open instances in the order they were added behind one mutex, which each method holds
 * while it touches the list or the IDs. The top-level instance is stored as an ID, not a pointer,
 * so topLevel() has to look it up through find() and yields null when no listed instance has that
 * ID.
 */
#include "engine/app/manager/AppInstanceList.h"

#include <algorithm>
#include <utility>

#include "engine/app/AppInstance.h"

namespace Ombrix {

int AppInstanceList::takeNextID() {
    const std::lock_guard lock(_mutex);
    return _nextID++;
}

void AppInstanceList::add(const AppInstancePtr& app) {
    const std::lock_guard lock(_mutex);
    _instances.push_back(app);
}

void AppInstanceList::remove(const AppInstancePtr& app) {
    const std::lock_guard lock(_mutex);
    _instances.erase(std::remove(_instances.begin(), _instances.end(), app), _instances.end());
    if (app->getAppID() == _topLevelID && !_instances.empty()) _topLevelID = _instances.front()->getAppID();
}

std::vector<AppInstancePtr> AppInstanceList::all() const {
    const std::lock_guard lock(_mutex);
    return _instances;
}

AppInstancePtr AppInstanceList::find(int appID) const {
    const std::lock_guard lock(_mutex);
    const auto found = std::find_if(_instances.begin(), _instances.end(),
                                    [appID](const AppInstancePtr& app) { return app->getAppID() == appID; });
    return found == _instances.end() ? nullptr : *found;
}

AppInstancePtr AppInstanceList::topLevel() const {
    std::unique_lock lock(_mutex);
    const int appID = _topLevelID;
    // The mutex is not recursive, so it is released before find() locks it again.
    lock.unlock();
    return find(appID);
}

bool AppInstanceList::setTopLevel(int appID) {
    const std::lock_guard lock(_mutex);
    return std::exchange(_topLevelID, appID) != appID;
}

}  // namespace Ombrix
