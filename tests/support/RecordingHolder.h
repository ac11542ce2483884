/*
 * Lets knobs be tested without a node: the overrides answer from public fields that a test sets,
 * and the handlers log what comes back. A test sets the state, adds knobs, calls forgetReports to
 * drop what the setup caused, then acts and reads reasons and evaluations.
 */
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "engine/knobs/core/KnobFactory.h"
#include "engine/knobs/core/KnobHolder.h"

namespace Ombrix::Test {

/// A holder that stands in for a node and its application, and records what it is told.
class RecordingHolder : public NamedKnobHolder {
public:
    // The body runs while the object is still a plain RecordingHolder, so virtual calls made from
    // it do not reach a derived class's overrides.
    explicit RecordingHolder(std::string name = "Node1") : NamedKnobHolder(nullptr), name(std::move(name)) {
        initializeKnobsPublic();
    }

    template <typename K>
    std::shared_ptr<K> add(const std::string& knobName, int dimension = 1) {
        return KnobFactory::createKnob<K>(this, knobName, dimension);
    }

    // Resets the two logs alone; frame, the flags and the knobs stay as they are.
    void forgetReports() {
        reasons.clear();
        evaluations = 0;
    }

    std::string getScriptName_mt_safe() const override { return name; }
    bool hasApplication() const override { return true; }
    // Shares its field with getTimelineFrame, so the two agree: frame = 12 gives 12.0 and 12.
    double getCurrentTime() const override { return frame; }
    int getTimelineFrame() const override { return frame; }
    bool canSetValue() const override { return !rendering; }
    bool isDoingInteractAction() const override { return interacting; }
    bool isApplicationLoadingProject() const override { return loading; }
    bool isApplicationInBackground() const override { return false; }
    std::vector<std::string> getApplicationViewNames() const override { return viewNames; }
    std::optional<QSizeF> getNormalizationSize() const override { return formatSize; }

    std::string name;
    int frame = 0;
    bool rendering = false;
    bool interacting = false;
    bool loading = false;
    std::vector<std::string> viewNames;
    std::optional<QSizeF> formatSize;

    std::vector<ValueChangedReasonEnum> reasons;  ///< One for each call of the change handler.
    int evaluations = 0;

protected:
    void initializeKnobs() override {}
    bool onKnobValueChanged(KnobI*, ValueChangedReasonEnum reason, double, ViewSpec, bool) override {
        reasons.push_back(reason);
        return true;
    }
    void evaluate(bool, bool) override { ++evaluations; }
};

}  // namespace Ombrix::Test
