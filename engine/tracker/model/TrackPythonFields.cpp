// The script attributes of a tracker's tracks: app.Tracker1.tracker.track1 and app.Tracker1.tracker.track1.centerPoint.
// They are bound through the interpreter's variables, so a track's name is never read as source.

#include "engine/app/AppInstance.h"
#include "engine/app/AppManager.h"
#include "engine/knobs/core/KnobI.h"
#include "engine/node/Node.h"
#include "engine/node/state/ScriptReach.h"
#include "engine/python/Variables.h"
#include "engine/tracker/model/TrackMarker.h"
#include "engine/tracker/model/TrackList.h"
#include "engine/tracker/model/TrackerContext.h"

namespace Ombrix {

namespace {

/// The variable of the node's `tracker` attribute, with the application; empty without one. A node deleted (and kept
/// for undo), or in a deleted group, has none: its name may be another node's by now, and it declares its tracks again
/// when it comes back.
std::string trackerVariable(const NodePtr& node, AppInstancePtr* app) {
    *app = node ? node->getApp() : nullptr;
    if (!*app || !node->isActivated() || isInDeletedGroup(*node)) return {};
    return (*app)->getAppIDString() + '.' + node->getFullyQualifiedName() + ".tracker";
}

}  // namespace

void TrackerContext::declareItemAsPythonField(const TrackMarkerPtr& track) {
    AppInstancePtr app;
    const std::string tracker = trackerVariable(getNode(), &app);
    const std::string name = track ? track->getScriptName_mt_safe() : std::string();
    // Before the node declares its own attribute there is nothing to hang the track on; it declares them all then.
    if (tracker.empty() || name.empty() || !Python::isVariableDefined(tracker)) return;

    const std::string path = tracker + '.' + name;
    std::string statements = path + " = " + tracker + ".getTrackByName(\"" + name + "\")\n";
    for (const KnobIPtr& knob : track->getKnobs_mt_safe()) {
        statements += path + '.' + knob->getName() + " = " + path + ".getParam(\"" + knob->getName() + "\")\n";
    }
    if (!appPTR->isBackground()) app->printAutoDeclaredVariable(statements);

    // A track named after one of the tracker's own attributes, such as getTrackByName, would hide it from every
    // script and from the declarations of the other tracks.
    const bool hidesTrackerAttribute = Python::isVariableDefined(path) && _pythonTrackNames.count(name) == 0;
    bool ok = !hidesTrackerAttribute && Python::declareVariable(path, tracker + ".getTrackByName", {name});
    if (ok) {
        _pythonTrackNames.insert(name);
        for (const KnobIPtr& knob : track->getKnobs_mt_safe()) {
            ok = Python::declareVariable(path + '.' + knob->getName(), path + ".getParam", {knob->getName()}) && ok;
        }
    }
    if (!ok) app->appendToScriptEditor("Could not make the track " + name + " an attribute of " + tracker);
}

void TrackerContext::removeItemAsPythonField(const TrackMarkerPtr& track) {
    AppInstancePtr app;
    const std::string tracker = trackerVariable(getNode(), &app);
    const std::string name = track ? track->getScriptName_mt_safe() : std::string();
    if (name.empty() || _pythonTrackNames.erase(name) == 0 || tracker.empty()) return;
    const std::string path = tracker + '.' + name;
    if (!appPTR->isBackground()) app->printAutoDeclaredVariable("del " + path + '\n');
    if (!Python::deleteVariable(path)) app->appendToScriptEditor("Could not delete the attribute " + path);
}

void TrackerContext::declarePythonFields() {
    for (const TrackMarkerPtr& track : _tracks->copy()) declareItemAsPythonField(track);
}

}  // namespace Ombrix
