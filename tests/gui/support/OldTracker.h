#pragma once

// A point tracker as old projects have it, for the window tests of the multi-instance panel: a multi-instance node
// whose instances are the tracks, each with its own centre; a shared size, and the four track buttons.

#include <memory>

#include "engine/app/AppManager.h"
#include "engine/app/PluginIds.h"
#include "engine/app/plugins/Plugin.h"
#include "engine/knobs/core/KnobFactory.h"
#include "engine/knobs/types/KnobTypes.h"
#include "engine/nodes/utility/NoOpBase.h"

namespace Ombrix::Test {

class OldTracker : public NoOpBase {
public:
    explicit OldTracker(const NodePtr& node) : NoOpBase(node, {kPluginIdOfxPointTracker, "OldTracker", ""}) {}
    static EffectInstancePtr build(const NodePtr& node) { return std::make_shared<OldTracker>(node); }

    bool isTrackerNodePlugin() const override { return true; }
    void initializeKnobs() override {
        const KnobPagePtr page = createPageKnob("controls", "Controls", false);
        const auto center = KnobFactory::createKnob<KnobDouble>(this, "Center", 2, true);
        center->setName("center");
        center->setAsInstanceSpecific();
        page->addKnob(center);
        const auto size = KnobFactory::createKnob<KnobDouble>(this, "Size", 1, true);
        size->setName("size");
        page->addKnob(size);
        for (const char* name : {"trackPrevious", "trackNext", "trackBackward", "trackForward"}) {
            const auto button = KnobFactory::createKnob<KnobButton>(this, name, 1, true);
            button->setName(name);
            page->addKnob(button);
        }
    }
};

/// Makes the point tracker's ID build an OldTracker, listed in the group "Tests" under `label`.
inline void registerOldTracker(const QString& label) {
    PluginDescription description;
    description.id = kPluginIdOfxPointTracker;
    description.label = label;
    description.grouping = QStringList{"Tests"};
    description.buildEffect = &OldTracker::build;
    appPTR->registerPlugin(description);
}

}  // namespace Ombrix::Test
