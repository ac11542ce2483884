/*
 * Passes the keyframe signals of a master on to the parameters linked to it. Once follow has
 * connected the two handlers, each onMaster slot first copies the master's data into the linked
 * dimensions and then emits the same signal for those. Receivers thus find the new keys in place,
 * and since the repeated signal is itself mirrored by handlers that follow this one, a change
 * travels down a whole chain of links.
 */
#include "engine/knobs/core/KnobSignalSlotHandler.h"

#include <QCoreApplication>

#include "engine/knobs/core/KnobI.h"
#include "engine/knobs/core/ListenerRefresh.h"

namespace Ombrix {
namespace {

using Handler = KnobSignalSlotHandler;

/// Calls `visit` with each signal of a master and the slot that mirrors it.
template <typename Visit>
void forEachMirroredSignal(Visit visit) {
    // follow and stopFollowing share this list, so what one connects the other disconnects. The
    // visitor has to be generic because the signatures differ.
    visit(&Handler::keyFrameSet, &Handler::onMasterKeyFrameSet);
    visit(&Handler::keyFrameRemoved, &Handler::onMasterKeyFrameRemoved);
    visit(&Handler::keyFrameMoved, &Handler::onMasterKeyFrameMoved);
    visit(&Handler::animationRemoved, &Handler::onMasterAnimationRemoved);
}

}  // namespace

KnobSignalSlotHandler::KnobSignalSlotHandler(const KnobIPtr& knob) : _knob(knob) {
    // A queued connection can carry only registered argument types. The static makes this happen
    // once.
    [[maybe_unused]] static const int timesMetaType = qRegisterMetaType<std::list<double>>("std::list<double>");
    // A parameter may be created on another thread; after the move, automatic connections run this
    // object's slots on the application's thread. Without an application the object stays where it
    // was made.
    if (const QCoreApplication* application = QCoreApplication::instance()) moveToThread(application->thread());
}

void KnobSignalSlotHandler::follow(const KnobSignalSlotHandler& master) {
    // slaveToInternal gets here once for each linked dimension. Without UniqueConnection, two
    // dimensions on one master would have every signal handled twice.
    forEachMirroredSignal([&](auto signal, auto slot) { connect(&master, signal, this, slot, Qt::UniqueConnection); });
}

void KnobSignalSlotHandler::stopFollowing(const KnobSignalSlotHandler& master) {
    forEachMirroredSignal([&](auto signal, auto slot) { disconnect(&master, signal, this, slot); });
}

void KnobSignalSlotHandler::onAnimationRemoved(ViewSpec view, int dimension) {
    if (const KnobIPtr knob = getKnob()) knob->onAnimationRemoved(view, dimension);
}

std::vector<int> KnobSignalSlotHandler::copyFromSender(int masterDimension) {
    // sender() is known only while a signal is being delivered. A slot called directly finds no
    // master, copies nothing and emits nothing.
    const auto* masterHandler = qobject_cast<const KnobSignalSlotHandler*>(sender());
    const KnobIPtr master = masterHandler ? masterHandler->getKnob() : nullptr;
    const KnobIPtr knob = getKnob();
    std::vector<int> dimensions;
    if (!master || !knob) return dimensions;
    for (int i = 0; i < knob->getDimension(); ++i) {
        // The connection covers the whole master, so the links pick the dimensions, as they stand
        // now and not when the signal was sent. If 1 and 2 follow the master's 0 and 0 follows its
        // 2, a change of its 0 answers {1, 2}.
        if (knob->getMaster(i) != std::pair(masterDimension, master)) continue;
        ListenerRefresh::copyFromMaster(*knob, i, *master, masterDimension);
        dimensions.push_back(i);
    }
    return dimensions;
}

void KnobSignalSlotHandler::onMasterKeyFrameSet(double time, ViewSpec view, int dimension, int reason, bool added) {
    // Only the dimension is translated, to this parameter's own; time, view, reason and `added`
    // pass through unchanged.
    for (const int own : copyFromSender(dimension)) Q_EMIT keyFrameSet(time, view, own, reason, added);
}

void KnobSignalSlotHandler::onMasterKeyFrameRemoved(double time, ViewSpec view, int dimension, int reason) {
    for (const int own : copyFromSender(dimension)) Q_EMIT keyFrameRemoved(time, view, own, reason);
}

void KnobSignalSlotHandler::onMasterKeyFrameMoved(ViewSpec view, int dimension, double oldTime, double newTime) {
    for (const int own : copyFromSender(dimension)) Q_EMIT keyFrameMoved(view, own, oldTime, newTime);
}

void KnobSignalSlotHandler::onMasterAnimationRemoved(ViewSpec view, int dimension) {
    // A signal that arrives after the last link is gone yields an empty list and is not repeated.
    for (const int own : copyFromSender(dimension)) Q_EMIT animationRemoved(view, own);
}

}  // namespace Ombrix
