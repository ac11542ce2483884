/*
 * Drives a tracker node's reactions to changed parameters, time and input, and checks what it asks
 * of its viewer interaction and what it does to its context. The fixture creates a real node and
 * hands it a fake interaction that writes down each request, so button handling can be followed
 * without a viewer. Most tests call the node's handlers directly, then compare the recorded
 * strings, the handler's return value or the state of the tracks. The frame arithmetic of the
 * range dialog is a static function and is tested on its own, without the fixture.
 */
#include <climits>

#include "engine/app/PluginIds.h"
#include "engine/tracker/node/TrackerNode.h"
#include "tests/engine/tracker/model/TrackerTest.h"

namespace Ombrix::Test {
namespace {

/// Records what the node asks of its viewer interaction.
class FakeInteract : public TrackerNodeInteractI {
public:
    // One string per request, in order of arrival, with the arguments after the name, as in "nudge
    // 0 1". The fake never empties it, so a test clears it before the step whose requests it
    // compares.
    std::vector<std::string> calls;
    // The answer of nudgeSelectedTracks. Set to false, it lets a test see that the node passes the
    // refusal on as its own result.
    bool nudgeMoves = true;
    bool magWindowVisible = true;

    bool nudgeSelectedTracks(int x, int y) override {
        calls.push_back("nudge " + std::to_string(x) + " " + std::to_string(y));
        return nudgeMoves;
    }
    void onStopButtonClicked() override { calls.push_back("stop"); }
    void onTrackBwClicked() override { calls.push_back("trackBw"); }
    void onTrackPrevClicked() override { calls.push_back("trackPrev"); }
    void onTrackFwClicked() override { calls.push_back("trackFw"); }
    void onTrackNextClicked() override { calls.push_back("trackNext"); }
    void onTrackRangeClicked() override { calls.push_back("trackRange"); }
    void onTrackAllKeyframesClicked() override { calls.push_back("trackAllKeys"); }
    void onTrackCurrentKeyframeClicked() override { calls.push_back("trackCurrentKey"); }
    void onClearAllAnimationClicked() override { calls.push_back("clearAll"); }
    void onClearBwAnimationClicked() override { calls.push_back("clearBw"); }
    void onClearFwAnimationClicked() override { calls.push_back("clearFw"); }
    // std::to_string turns the bool into a number, so true is recorded as "update 1".
    void onUpdateViewerClicked(bool update) override { calls.push_back("update " + std::to_string(update)); }
    void onCenterViewerButtonClicked(bool center) override { calls.push_back("center " + std::to_string(center)); }
    void onSetKeyframeButtonClicked() override { calls.push_back("setKey"); }
    void onRemoveKeyframeButtonClicked() override { calls.push_back("removeKey"); }
    void onResetOffsetButtonClicked() override { calls.push_back("resetOffset"); }
    void onResetTrackButtonClicked() override { calls.push_back("resetTrack"); }
    void onAddTrackClicked(bool adding) override { calls.push_back("addTrack " + std::to_string(adding)); }
    void refreshSelectedMarkerTexture() override { calls.push_back("texture"); }
    // A question, not a request: it leaves no entry, so exact comparisons of the record do not
    // depend on how often the node asks.
    bool isMagWindowVisible() const override { return magWindowVisible; }
};

class TrackerNodeChangesTest : public TrackerTest {
protected:
    void SetUp() override {
        // Has to come before the base set-up. The variable is removed straight afterwards, so code
        // that runs later in the process does not inherit it.
        qputenv("OFX_PLUGIN_PATH", OMBRIX_BUNDLES);
        TrackerTest::SetUp();
        qunsetenv("OFX_PLUGIN_PATH");
        node = createNode(kPluginIdTracker);
        // The cast to a reference throws when the effect is no TrackerNode, so a wrong node ends
        // the set-up here instead of leaving a null pointer for the tests. The pointer owns
        // nothing and relies on the node member.
        tracker = &dynamic_cast<TrackerNode&>(*node->getEffectInstance());
        interact = std::make_shared<FakeInteract>();
        tracker->setInteract(interact);
        context = contextOf(node);
    }

    // Hands the change to the node without touching the parameter's value first, so a handler that
    // reads the value finds whatever it held before. The result is the node's own answer to
    // whether it handled the change.
    bool change(const std::string& name, ValueChangedReasonEnum reason = eValueChangedReasonUserEdited) {
        return tracker->knobChanged(node->getKnobByName(name).get(), reason, ViewSpec::current(), 0., true);
    }
    template <typename K>
    std::shared_ptr<K> knob(const std::string& name) const {
        // Null when the name is unknown or the parameter is of another type than K.
        return std::dynamic_pointer_cast<K>(node->getKnobByName(name));
    }

    NodePtr node;
    TrackerNode* tracker = nullptr;
    std::shared_ptr<FakeInteract> interact;
    TrackerContextPtr context;
};

// The end is exclusive and lies one step beyond the last frame tracked. Frames 10 to 20 give 10
// and 21 with step 1, and 20 and 9 with step -1. A negative step accepts the two frames in either
// order, a positive one only in rising order. INT_MIN marks a field that was not filled in, and
// the end stays at INT_MAX where one more would not fit an int.
TEST(TrackerRangeDialog, GivesTheFramesBetweenFirstAndLastInTheStepsDirection) {
    const struct {
        const char* what;
        std::int64_t first, last, step;
        bool tracks;
        int start, end;
    } cases[] = {
        {"forward", 10, 20, 1, true, 10, 21},
        {"backward", 10, 20, -1, true, 20, 9},
        {"backward, given the other way", 20, 10, -1, true, 20, 9},
        {"forward, reversed", 20, 10, 1, false, 0, 0},
        {"one frame forward", 10, 10, 1, true, 10, 11},
        {"one frame backward", 10, 10, -1, true, 10, 9},
        {"step 0", 10, 20, 0, false, 0, 0},
        {"unset first", INT_MIN, 20, 1, false, 0, 0},
        {"unset last", 10, INT_MIN, -1, false, 0, 0},
        {"unset step", 10, 20, INT_MIN, false, 0, 0},
        {"last frame at the int limit", INT_MAX - 1, INT_MAX, 1, true, INT_MAX - 1, INT_MAX},
        {"first frame at the int limit", INT_MIN + 1, INT_MIN + 2, -1, true, INT_MIN + 2, INT_MIN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int start = 0;
        int end = 0;
        EXPECT_EQ(TrackerNode::trackRangeFromDialog(c.first, c.last, c.step, &start, &end), c.tracks);
        // Without a range the outputs are not looked at, so the zeros in those rows are never
        // compared.
        if (!c.tracks) continue;
        EXPECT_EQ(start, c.start);
        EXPECT_EQ(end, c.end);
    }
}

TEST_F(TrackerNodeChangesTest, TheDialogClosesOnlyWhenTrackingStarts) {
    const KnobGroupPtr dialog = knob<KnobGroup>("trackRangeDialog");
    const auto open = [&] { dialog->setValue(true); };
    const auto setRange = [&](int first, int last, int step) {
        knob<KnobInt>("firstFrame")->setValue(first);
        knob<KnobInt>("lastFrame")->setValue(last);
        knob<KnobInt>("frameStep")->setValue(step);
    };

    open();
    setRange(10, 20, 0);
    // Step 0 gives no range, so the press is refused and the dialog stays open with its values.
    EXPECT_FALSE(change("okButton"));
    EXPECT_TRUE(dialog->getValue());
    setRange(20, 10, 1);
    EXPECT_FALSE(change("okButton"));
    EXPECT_TRUE(dialog->getValue());
    // The same two frames as before; only the sign of the step turns them into a valid range, from
    // 20 down to 10.
    setRange(20, 10, -1);
    EXPECT_TRUE(change("okButton"));
    EXPECT_FALSE(dialog->getValue());

    open();
    // Cancelling works for a change that the user did not make, too.
    EXPECT_TRUE(change("cancelButton", eValueChangedReasonPluginEdited));
    EXPECT_FALSE(dialog->getValue());
}

TEST_F(TrackerNodeChangesTest, ButtonsActOnUserPressesAndOtherChangesGoToTheContext) {
    // Each button with the one request it must cause. As the values are not changed by the press,
    // the two toggles report their defaults: "update 1" for refreshViewer, "center 0" for
    // centerViewer. Upward nudges are positive in y.
    const struct {
        const char* knob;
        const char* call;
    } presses[] = {
        {"stopTracking", "stop"},         {"trackBW", "trackBw"},          {"trackPrevious", "trackPrev"},
        {"trackFW", "trackFw"},           {"trackNext", "trackNext"},      {"trackRange", "trackRange"},
        {"trackAllKeys", "trackAllKeys"}, {"trackCurrentKey", "trackCurrentKey"},
        {"clearAnimation", "clearAll"},   {"clearAnimationBw", "clearBw"}, {"clearAnimationFw", "clearFw"},
        {"refreshViewer", "update 1"},    {"centerViewer", "center 0"},    {"setPatternKey", "setKey"},
        {"removePatternKey", "removeKey"}, {"resetTrackOffset", "resetOffset"}, {"resetTrack", "resetTrack"},
        {"nudgeTopAction", "nudge 0 1"},  {"nudgeRightAction", "nudge 1 0"}, {"nudgeLeftAction", "nudge -1 0"},
        {"nudgeBottomAction", "nudge 0 -1"},
    };
    for (const auto& p : presses) {
        SCOPED_TRACE(p.knob);
        interact->calls.clear();
        EXPECT_TRUE(change(p.knob));
        // Compares the whole record, so a second, unwanted request fails as well.
        EXPECT_EQ(interact->calls, std::vector<std::string>{p.call});
        interact->calls.clear();
        // The same change from a plugin must not reach the interaction. Its return value is left
        // open.
        change(p.knob, eValueChangedReasonPluginEdited);
        EXPECT_TRUE(interact->calls.empty());
    }

    interact->nudgeMoves = false;
    EXPECT_FALSE(change("nudgeLeftAction"));

    // Adding tracks follows the button whoever sets it.
    interact->calls.clear();
    knob<KnobButton>("addTrack")->setValue(true);
    // Setting the value may already have notified the node, so the record is cleared again and
    // only the direct call below counts.
    interact->calls.clear();
    EXPECT_TRUE(change("addTrack", eValueChangedReasonPluginEdited));
    EXPECT_EQ(interact->calls, std::vector<std::string>{"addTrack 1"});
}

TEST_F(TrackerNodeChangesTest, SelectsAllAndRemovesTheSelectedTracks) {
    const TrackMarkerPtr a = context->createMarker();
    const TrackMarkerPtr b = context->createMarker();
    const TrackMarkerPtr c = context->createMarker();
    EXPECT_TRUE(change("removeTracks"));  // nothing selected: nothing removed
    EXPECT_EQ(names(*context).size(), 3u);

    EXPECT_TRUE(change("selectAllMenuAction", eValueChangedReasonPluginEdited));
    std::list<TrackMarkerPtr> selected;
    context->getSelectedMarkers(&selected);
    EXPECT_EQ(selected.size(), 3u);

    // Selecting all left three tracks selected. The selection is emptied first so that the removal
    // takes track2 alone.
    context->clearSelection(TrackerContext::eTrackSelectionReasonInternal);
    context->addTrackToSelection(b, TrackerContext::eTrackSelectionReasonInternal);
    EXPECT_TRUE(change("removeTracks"));
    EXPECT_EQ(names(*context), (std::vector<std::string>{"track1", "track3"}));
    // After the removal the selection moves on to the track that followed the removed one, not to
    // the one before it.
    EXPECT_TRUE(context->isMarkerSelected(c));
    EXPECT_FALSE(context->isMarkerSelected(a));
}

TEST_F(TrackerNodeChangesTest, TheMagnifiedPatternFollowsTimeAndInputButNotPlayback) {
    tracker->refreshExtraStateAfterTimeChanged(false, 3.);
    EXPECT_EQ(interact->calls, std::vector<std::string>{"texture"});
    interact->calls.clear();
    // Two quiet cases share the check below: playback with the window visible, then a time change
    // outside playback with the window hidden.
    tracker->refreshExtraStateAfterTimeChanged(true, 4.);
    interact->magWindowVisible = false;
    tracker->refreshExtraStateAfterTimeChanged(false, 5.);
    EXPECT_TRUE(interact->calls.empty());

    // The input's change may itself re-evaluate the node: at least one new picture.
    tracker->onInputChanged(0);
    // The window is still reported hidden here, so the requests after a new input and after an
    // evaluation do not depend on its visibility.
    EXPECT_FALSE(interact->calls.empty());
    interact->calls.clear();
    tracker->evaluate(true, false);
    EXPECT_EQ(interact->calls, std::vector<std::string>{"texture"});
}

// A track's parameter whose expression reads the tracker's input follows a new input: the track's parameters count
// in none of the node's animation.
TEST_F(TrackerNodeChangesTest, ATracksExpressionThatReadsTheInputFollowsANewInput) {
    // The two inputs differ only in this value, 2 or 3, so the number read through the expression
    // tells which of them it came from.
    const NodePtr two = createNode(kPluginIdRoto), three = createNode(kPluginIdRoto);
    std::dynamic_pointer_cast<KnobDouble>(two->getKnobByName("featherFallOff"))->setValue(2.);
    std::dynamic_pointer_cast<KnobDouble>(three->getKnobByName("featherFallOff"))->setValue(3.);
    ASSERT_TRUE(node->connectInput(two, 0));
    const KnobDoublePtr center = context->createMarker()->getCenterKnob();
    // The expression reaches the input by its index on the tracker and names neither Roto node, so
    // replacing input 0 has to change its result.
    center->setExpression(0, "app1." + node->getScriptName_mt_safe() + ".getInput(0).getParam('featherFallOff').get()",
                          false, /*failIfInvalid=*/true);
    ASSERT_FALSE(tracker->getHasAnimation());
    // Read once before the replacement, so that a result kept from the old input would show up as
    // 2 in the second read.
    EXPECT_EQ(center->getValueAtTime(1., 0), 2.);
    ASSERT_TRUE(node->replaceInput(three, 0));
    EXPECT_EQ(center->getValueAtTime(1., 0), 3.);
}

TEST_F(TrackerNodeChangesTest, LoadedTogglesReachTheContext) {
    // Both values are the opposite of the defaults, so a context that was never told about them
    // fails the test.
    knob<KnobButton>("refreshViewer")->setValue(false);
    knob<KnobButton>("centerViewer")->setValue(true);
    tracker->onKnobsLoaded();
    EXPECT_FALSE(context->isUpdateViewerWhileTracking());
    EXPECT_TRUE(context->isCenterViewerOnTrack());
}

}  // namespace
}  // namespace Ombrix::Test
