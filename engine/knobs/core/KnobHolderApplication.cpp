// All that parameters know of the application.

#include <QDateTime>
#include <iostream>

#include "engine/app/AppInstance.h"
#include "engine/app/AppManager.h"
#include "engine/base/time/TimeLine.h"
#include "engine/knobs/core/KnobHolder.h"
#include "engine/project/Project.h"

namespace Ombrix {
namespace {

/// Empty also while the instance is still constructing its project.
ProjectPtr projectOf(const KnobHolder& holder) {
    const AppInstancePtr app = holder.getApp();
    return app ? app->getProject() : nullptr;
}

}  // namespace

// The frame comes back as an int and is widened here, so this time is always a whole number, and
// it is 0 when there is no project to ask.
double KnobHolder::getCurrentTime() const {
    return getTimelineFrame();
}

int KnobHolder::getTimelineFrame() const {
    const ProjectPtr project = projectOf(*this);
    return project ? project->getTimeLine()->currentFrame() : 0;
}

// Without an application or a project the answer is false, so a holder that stands alone counts as
// not loading.
bool KnobHolder::isApplicationLoadingProject() const {
    const ProjectPtr project = projectOf(*this);
    return project && project->isLoadingProject();
}

bool KnobHolder::isApplicationCreatingPythonGroup() const {
    const AppInstancePtr app = getApp();
    return app && app->isCreatingPythonGroup();
}

bool KnobHolder::isApplicationGuiFrozen() const {
    const AppInstancePtr app = getApp();
    return app && app->isGuiFrozen();
}

bool KnobHolder::isApplicationInBackground() const {
    const AppInstancePtr app = getApp();
    return app && app->isBackground();
}

std::vector<std::string> KnobHolder::getApplicationViewNames() const {
    const ProjectPtr project = projectOf(*this);
    return project ? project->getProjectViewNames() : std::vector<std::string>();
}

// Needs both a project and an owner node: a holder without a node gets an empty optional even
// while a project is open, so callers must test the result before using it.
std::optional<QSizeF> KnobHolder::getNormalizationSize() const {
    const ProjectPtr project = projectOf(*this);
    if (!project || !getOwnerNode()) return {};
    Format format;
    project->getProjectDefaultFormat(&format);
    const RectD canonical = format.toCanonicalFormat();
    return QSizeF(canonical.width(), canonical.height());
}

// Adding hands over the shared pointer, while removal only needs the raw one. Without an
// application neither is recorded, so a parameter of a detached holder never enters the list that
// recheckApplicationExpressions goes through.
void KnobHolder::setKnobHasInvalidExpression(const KnobIPtr& knob, bool invalid) {
    const AppInstancePtr app = getApp();
    if (!app) return;
    if (invalid) {
        app->addInvalidExpressionKnob(knob);
    } else {
        app->removeInvalidExpressionKnob(knob.get());
    }
}

void KnobHolder::recheckApplicationExpressions() {
    if (const AppInstancePtr app = getApp()) app->recheckInvalidExpressions();
}

void KnobHolder::removeTimelineKeyframes(const std::list<int>& frames) {
    if (const AppInstancePtr app = getApp()) app->removeMultipleKeyframeIndicator(frames, true);
}

// The log entry carries the parameter's name and the current time; the error stream gets the bare
// message. The stream is written to even when there is no application manager, so the message is
// not lost then.
void KnobHolder::logKnobError(const std::string& knobName, const QString& message) {
    if (appPTR)
        appPTR->writeToErrorLog_mt_safe(QString::fromStdString(knobName), QDateTime::currentDateTime(), message);
    std::cerr << message.toStdString() << '\n';
}

}  // namespace Ombrix
