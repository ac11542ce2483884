/*
 * Supplies the tracker tests with tracker nodes, footage, a recorder of signals and a common
 * fixture. The two tracker effects create the context for their own node and pass knob changes to
 * it. FootageEffect renders Features whose true position is known at every time, so a test can
 * compare a tracked path with the real one. ContextLog turns a context's signals into lines of
 * text that can be compared in order.
 */
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "engine/group/NodeGroup.h"
#include "engine/knobs/types/KnobTypes.h"
#include "engine/node/Node.h"
#include "engine/node/NodeMetadata.h"
#include "engine/tracker/model/TrackMarker.h"
#include "engine/tracker/model/TrackerContext.h"
#include "engine/tracker/params/TrackerParams.h"
#include "tests/support/EngineTest.h"
#include "tests/support/TestEffects.h"

namespace Ombrix::Test {

/// A tracker without internal nodes: one input, passed through.
class FlatTrackerEffect : public GainEffect {
public:
    explicit FlatTrackerEffect(const NodePtr& node) : GainEffect(node, "FlatTracker", 1) {}
    bool isBuiltinTrackerNode() const override { return true; }
    std::shared_ptr<TrackerContextI> createTrackerContext() override { return TrackerContext::create(getNode()); }

    /// What the tracker node does with the changes of the parameters that it declares.
    bool knobChanged(KnobI* knob, ValueChangedReasonEnum reason, ViewSpec view, double time,
                     bool fromMainThread) override {
        // Without a node or a context the change counts as not handled.
        const TrackerContextPtr context = getNode() ? getNode()->getTrackerContext() : nullptr;
        return context && context->knobChanged(knob, reason, view, time, fromMainThread);
    }
};

/// A tracker that is a group, and so gets the internal Transform and CornerPin nodes.
class GroupTrackerEffect : public NodeGroup {
public:
    explicit GroupTrackerEffect(const NodePtr& node) : NodeGroup(node) {}
    std::string getPluginID() const override { return "test.GroupTracker"; }
    // Tests rely on this label: the first node of the kind is found as GroupTracker1, and its
    // internal nodes as GroupTracker1_Transform and GroupTracker1_CornerPin.
    std::string getPluginLabel() const override { return "GroupTracker"; }
    bool isBuiltinTrackerNode() const override { return true; }
    std::shared_ptr<TrackerContextI> createTrackerContext() override { return TrackerContext::create(getNode()); }

    bool knobChanged(KnobI* knob, ValueChangedReasonEnum reason, ViewSpec view, double time,
                     bool fromMainThread) override {
        const TrackerContextPtr context = getNode() ? getNode()->getTrackerContext() : nullptr;
        // The context is asked first, and the group sees only what the context did not handle.
        if (context && context->knobChanged(knob, reason, view, time, fromMainThread)) return true;
        return NodeGroup::knobChanged(knob, reason, view, time, fromMainThread);
    }
};

/// A source whose region is a 1920 x 1080 frame.
class FrameSourceEffect : public RampEffect {
public:
    explicit FrameSourceEffect(const NodePtr& node) : RampEffect(node, "FrameSource") {}
    StatusEnum getRegionOfDefinition(std::uint64_t, double, const RenderScale&, ViewIdx, RectD* rod) override {
        *rod = RectD(0, 0, 1920, 1080);
        return eStatusOK;
    }
};

/// A feature of a few Gaussian spots, which moves along a straight line at a constant speed.
struct Feature {
    double x0, y0;  ///< The centre at frame 0, in pixels.
    double vx, vy;  ///< Pixels per frame.
    int lastFrame = INT_MAX;  ///< After this frame the feature is gone.

    // The motion is linear, so any time works, fractions and negative ones included. With x0 = 100
    // and vx = 1.25, x(5) is 106.25.
    double x(double t) const { return x0 + vx * t; }
    double y(double t) const { return y0 + vy * t; }
    // Adds up the spots at one point of the image, each falling off with the distance from its own
    // centre, which moves along with the feature. In the middle of the feature the first spot
    // gives 1 and the tails of the others a little more, so values slightly above 1 occur.
    float valueAt(double px, double py, double t) const {
        // The last frame itself still shows the feature: with lastFrame = 20 it is there at 20 and
        // black from 21 on.
        if (t > lastFrame) return 0.f;
        struct Spot {
            double dx, dy, sigma, amplitude;
        };
        // The spots differ in distance, width and strength, which leaves the pattern without a
        // symmetry that would let a turned or shifted copy match equally well.
        static const Spot spots[] = {{0, 0, 3., 1.}, {7, 3, 2., 0.6}, {-5, 6, 2.5, 0.8}, {4, -6, 1.8, 0.7}};
        double sum = 0.;
        for (const Spot& s : spots) {
            const double dx = px - x(t) - s.dx;
            const double dy = py - y(t) - s.dy;
            sum += s.amplitude * std::exp(-(dx * dx + dy * dy) / (2. * s.sigma * s.sigma));
        }
        return static_cast<float>(sum);
    }
};

/// Footage of 320 x 240 pixels with moving features on black.
class FootageEffect : public TestEffect {
public:
    explicit FootageEffect(const NodePtr& node) : TestEffect(node, "Footage", 0) {
        // The pixels depend on the time, and the metadata has to say so: footage taken for
        // constant could be rendered once and reused for other frames.
        preferMetadata = [](NodeMetadata& metadata) { metadata.setIsFrameVarying(true); };
    }

    // Filled by the test once the node exists. The shader reads the list through `this` while
    // rendering, so it must not be changed during a run.
    std::vector<Feature> features;

    bool isGenerator() const override { return true; }
    StatusEnum getRegionOfDefinition(std::uint64_t, double, const RenderScale&, ViewIdx, RectD* rod) override {
        *rod = RectD(0, 0, 320, 240);
        return eStatusOK;
    }

protected:
    Shader makeShader(const RenderActionArgs& args, const ImagePlaneDesc&) override {
        // Takes a copy of the time but only a pointer to the effect, so the shader may not outlive
        // the effect.
        return [this, t = args.time](int x, int y, int channel) {
            // The fourth channel is 1 everywhere, black areas included. The others share one
            // value, so the footage is grey.
            if (channel == 3) return 1.f;
            float value = 0.f;
            // Samples at the pixel's centre: pixel (99, 89) is evaluated at (99.5, 89.5). Where
            // features overlap, their values add up.
            for (const Feature& f : features) value += f.valueAt(x + 0.5, y + 0.5, t);
            return value;
        };
    }
};

/// What a context announces, in order, one line per signal: its name, the track's script name and the arguments.
class ContextLog {
public:
    // _receiver is the context object of every connection, so the connections end with the log. It
    // belongs to the thread that made the log: a signal sent from another thread waits there until
    // that thread serves its events, and is logged only then.
    explicit ContextLog(const TrackerContext& context) {
        const auto name = [](const TrackMarkerPtr& track) { return track ? track->getScriptName_mt_safe() : "-"; };
        const auto* c = &context;
        QObject::connect(c, &TrackerContext::trackInserted, &_receiver,
                         [=](TrackMarkerPtr t, int i) { add("inserted " + name(t) + " " + std::to_string(i)); });
        QObject::connect(c, &TrackerContext::trackRemoved, &_receiver,
                         [=](TrackMarkerPtr t) { add("removed " + name(t)); });
        QObject::connect(c, &TrackerContext::keyframeSetOnTrack, &_receiver,
                         [=](TrackMarkerPtr t, int f) { add("keySet " + name(t) + " " + std::to_string(f)); });
        QObject::connect(c, &TrackerContext::keyframeRemovedOnTrack, &_receiver,
                         [=](TrackMarkerPtr t, int f) { add("keyRemoved " + name(t) + " " + std::to_string(f)); });
        QObject::connect(c, &TrackerContext::allKeyframesRemovedOnTrack, &_receiver,
                         [=](TrackMarkerPtr t) { add("allKeysRemoved " + name(t)); });
        QObject::connect(c, &TrackerContext::keyframeSetOnTrackCenter, &_receiver,
                         [=](TrackMarkerPtr t, int f) { add("centerKey " + name(t) + " " + std::to_string(f)); });
        QObject::connect(c, &TrackerContext::multipleKeyframesSetOnTrackCenter, &_receiver,
                         [=](TrackMarkerPtr t, std::list<double> times) {
                             // A stream prints a whole frame as 12, where std::to_string would
                             // give 12.000000 for a double.
                             std::ostringstream text;
                             text << "centerKeys " << name(t);
                             for (double time : times) text << ' ' << time;
                             add(text.str());
                         });
        QObject::connect(c, &TrackerContext::centerKnobValueChanged, &_receiver,
                         [=](TrackMarkerPtr t, int d, int) { add("center " + name(t) + " " + std::to_string(d)); });
        QObject::connect(c, &TrackerContext::errorKnobValueChanged, &_receiver,
                         [=](TrackMarkerPtr t, int, int) { add("error " + name(t)); });
        QObject::connect(c, &TrackerContext::offsetKnobValueChanged, &_receiver,
                         [=](TrackMarkerPtr t, int, int) { add("offset " + name(t)); });
        QObject::connect(c, &TrackerContext::selectionAboutToChange, &_receiver,
                         [=](int r) { add("aboutToChange " + std::to_string(r)); });
        QObject::connect(c, &TrackerContext::selectionChanged, &_receiver,
                         [=](int r) { add("changed " + std::to_string(r)); });
        QObject::connect(c, &TrackerContext::trackingStarted, &_receiver,
                         [=](int step) { add("started " + std::to_string(step)); });
        QObject::connect(c, &TrackerContext::trackingFinished, &_receiver, [=] { add("finished"); });
    }

    // Returns a copy made under the lock, so the caller can walk through it while further lines
    // come in.
    std::vector<std::string> lines() const {
        const std::lock_guard lock(_mutex);
        return _lines;
    }
    /// The lines that start with `prefix`.
    std::vector<std::string> linesOf(const std::string& prefix) const {
        std::vector<std::string> result;
        for (const std::string& line : lines()) {
            // Searching backwards from position 0 can match only at the very start. The prefix is
            // plain text, so "center" also finds the "centerKey" and "centerKeys" lines, and an
            // empty prefix finds them all.
            if (line.rfind(prefix, 0) == 0) result.push_back(line);
        }
        return result;
    }
    void clear() {
        const std::lock_guard lock(_mutex);
        _lines.clear();
    }

private:
    void add(const std::string& line) {
        const std::lock_guard lock(_mutex);
        _lines.push_back(line);
    }

    QObject _receiver;
    mutable std::mutex _mutex;
    std::vector<std::string> _lines;
};

class TrackerTest : public EngineTest {
protected:
    // Without an input the tracker stays unconnected, which the tests also use for a run that has
    // nothing to read.
    NodePtr makeTracker(const NodePtr& input = nullptr) {
        const NodePtr node = createNode<FlatTrackerEffect>();
        if (input) node->connectInput(input, 0);
        return node;
    }
    // The result shares ownership: a test that wants the context gone has to drop its own pointer
    // as well as the node.
    static TrackerContextPtr contextOf(const NodePtr& node) { return node->getTrackerContext(); }

    // Keeps the order in which the context lists its tracks.
    static std::vector<std::string> names(const TrackerContext& context) {
        std::vector<TrackMarkerPtr> tracks;
        context.getAllMarkers(&tracks);
        std::vector<std::string> result;
        for (const TrackMarkerPtr& track : tracks) result.push_back(track->getScriptName_mt_safe());
        return result;
    }
};

}  // namespace Ombrix::Test
