/*
 * Checks what the host answers when a plug-in reports progress, shows messages or asks about
 * duration, views, scale, planes and the time line. The fixture makes every application instance a
 * window that records the calls it receives. The first test triggers a scripted plug-in and
 * compares the recorded events with the statuses the plug-in got back. The second calls the effect
 * instance directly after changing the project, the node or a connected viewer.
 */
#include <cmath>
#include <mutex>

#include "engine/app/PluginIds.h"
#include "engine/base/time/TimeLine.h"
#include "engine/knobs/types/KnobTypes.h"
#include "engine/ofx/effect/OfxEffectInstance.h"
#include "engine/ofx/effect/OfxImageEffectInstance.h"
#include "engine/project/Project.h"
#include "engine/viewer/ViewerInstance.h"
#include "tests/engine/ofx/OfxFixture.h"

namespace Ombrix::Test {
namespace {

/// An application whose window records what the plug-ins show and how far their work has come.
class OfxServices : public OfxTest {
protected:
    // The answers are fixed, so the statuses that reach the plug-in can be predicted.
    class Window : public AppInstance {
    public:
        Window(int appID, OfxServices& test) : AppInstance(appID), _test(test) {}

        void progressStart(const NodePtr&, const std::string& message, const std::string&, bool) override {
            record("start " + message);
        }
        // Records whole percents, 0.25 as "update 25", and asks the plug-in to stop from one half
        // on.
        bool progressUpdate(const NodePtr&, double fraction) override {
            record("update " + std::to_string(static_cast<int>(fraction * 100)));
            return fraction < 0.5;
        }
        void progressEnd(const NodePtr&) override { record("end"); }
        void warningDialog(const std::string&, const std::string& message, bool) const override {
            record("warning " + message);
        }
        // Answers No, the opposite of what a question gets when no dialogs are shown.
        StandardButtonEnum questionDialog(const std::string&, const std::string& message, bool, StandardButtons,
                                          StandardButtonEnum) const override {
            record("question " + message);
            return eStandardButtonNo;
        }

    private:
        // Callable from the const overrides because the list lives in the fixture. The lock keeps
        // the list intact if several threads report.
        void record(const std::string& event) const {
            const std::lock_guard guard(_test.lock);
            _test.events.push_back(event);
        }
        OfxServices& _test;
    };

    AppInstancePtr makeInstance(int appID) override { return std::make_shared<Window>(appID, *this); }

    std::mutex lock;
    std::vector<std::string> events;
};

TEST_F(OfxServices, PlugInsReportProgressAndAskTheUserThroughTheirNode) {
    std::vector<OfxStatus> answers;
    const ProbeScript script([&](const Probe::Call& call) {
        // Setting up the node with its input already raises this action, so the answers hold a
        // first round before dialogs are switched on.
        if (call.action != kOfxActionInstanceChanged) return kOfxStatReplyDefault;
        const auto& progress = call.suite<OfxProgressSuiteV1>(kOfxProgressSuite);
        const auto& messages = call.suite<OfxMessageSuiteV1>(kOfxMessageSuite);
        progress.progressStart(call.effect, "Analysing");
        answers.push_back(progress.progressUpdate(call.effect, 0.25));
        answers.push_back(progress.progressUpdate(call.effect, 0.75));
        progress.progressEnd(call.effect);
        // The text is a printf-style format: 3 and "left" give "3 frames left".
        answers.push_back(messages.message(call.effect, kOfxMessageWarning, nullptr, "%d frames %s", 3, "left"));
        answers.push_back(messages.message(call.effect, kOfxMessageQuestion, nullptr, "Go on?"));
        return kOfxStatOK;
    });
    auto& ramp = add<RampEffect>();
    const NodePtr node = addOfx(kProbeScriptedId, {&ramp});
    // Without a user the question was answered Yes; now the window answers it.
    EXPECT_EQ(answers.back(), kOfxStatReplyYes);
    showsDialogs = true;
    // Drops the first round, so that the comparisons see the second one alone.
    events.clear();
    answers.clear();
    node->getEffectInstance()->onInputChanged(0);
    EXPECT_EQ(events, (std::vector<std::string>{"start Analysing", "update 25", "update 75", "end",
                                                "warning 3 frames left", "question Go on?"}));
    // In order: go on at 0.25, stop at 0.75 because the window returned false, no particular reply
    // to a warning, and No to the question.
    EXPECT_EQ(answers, (std::vector<OfxStatus>{kOfxStatOK, kOfxStatReplyNo, kOfxStatReplyDefault, kOfxStatReplyNo}));
}

TEST_F(OfxServices, AnswerFromTheProjectTheNodesLifetimeAndItsViewer) {
    auto& ramp = add<RampEffect>();
    const NodePtr node = addOfx(kProbeGainId, {&ramp});
    OfxImageEffectInstance& instance =
        *std::dynamic_pointer_cast<OfxEffectInstance>(node->getEffectInstance())->effectInstance();

    // The node's lifetime, when it has one, else the project's range; never below one frame.
    struct Duration {
        int first, last;
        bool lifetime;
        double frames;
    };
    // Both ends count: 1 to 100 is 100 frames and 10 to 10 is one. The reversed range 20 to 10
    // would give -9 and is raised to 1.
    const Duration durations[] = {{1, 100, false, 100}, {10, 10, true, 1}, {20, 10, true, 1}};
    for (const Duration& d : durations) {
        // Both knobs keep the first frame in dimension 0 and the last in dimension 1, so the same
        // two writes serve either.
        auto& range = *(d.lifetime ? node->getEffectInstance()->getKnobByNameAndType<KnobInt>("nodeLifeTime")
                                   : project()->getKnobByNameAndType<KnobInt>("frameRange"));
        range.setValue(d.first, ViewSpec::all(), 0);
        range.setValue(d.last, ViewSpec::all(), 1);
        node->getEffectInstance()->getKnobByNameAndType<KnobBool>("enableNodeLifeTime")->setValue(d.lifetime);
        EXPECT_EQ(instance.getEffectDuration(), d.frames) << d.first << "-" << d.last;
    }

    // A plug-in may gather the names before it reads them. This one is too long to live inside its string.
    project()->createProjectViews({"right eye of the second camera"});
    const char* second = nullptr;
    const char* name = nullptr;
    // View 1 is fetched first and compared last, so its pointer has to survive the call for view
    // 0.
    EXPECT_EQ(instance.getViewName(1, &second), kOfxStatOK);
    EXPECT_EQ(instance.getViewName(0, &name), kOfxStatOK);
    EXPECT_STREQ(name, "Main");
    // The name comes back with a capital first letter, though the view was created with a small
    // one.
    EXPECT_STREQ(second, "Right eye of the second camera");
    // There are two views, so 2 and -1 are out of range. The failed call sets the name to an empty
    // text instead of leaving "Main" in it.
    for (const int outside : {2, -1}) {
        EXPECT_EQ(instance.getViewName(outside, &name), kOfxStatErrBadIndex) << outside;
        EXPECT_STREQ(name, "") << outside;
    }

    double x = 0, y = 0;
    instance.getRenderScaleRecursive(x, y);
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(1., 1.)) << "no viewer shows the node";
    const NodePtr viewer = createNode(kPluginIdViewer);
    ASSERT_TRUE(viewer->connectInput(node, 0));
    viewer->isEffectViewer()->onMipMapLevelChanged(2);
    instance.getRenderScaleRecursive(x, y);
    // Each mipmap level halves the scale, so level 2 gives 1/4 in both directions.
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(0.25, 0.25));

    // The planes that a plug-in may make, read one name at a time.
    const std::vector<std::string>& planes = instance.getUserCreatedPlanes();
    // It takes two names to notice that reading one spoils another.
    ASSERT_GE(planes.size(), 2u);
    // A copy, since "planes" refers to the instance's own list.
    const std::vector<std::string> expected = planes;
    std::vector<const char*> read;
    // Fetches the list anew for every name and compares after all are gathered. Comparing inside
    // this loop would miss a pointer that a later call invalidates.
    for (std::size_t i = 0; i < expected.size(); ++i) read.push_back(instance.getUserCreatedPlanes()[i].c_str());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_STREQ(read[i], expected[i].c_str()) << i;

    // The fraction is cut off, not rounded: 12.9 goes to 12.
    instance.timeLineGotoTime(12.9);
    EXPECT_EQ(app()->getTimeLine()->currentFrame(), 12);
    // Times that name no frame leave the time line where it is.
    for (const double beyond : {HUGE_VAL, -1e300, 3e9, std::nan("")}) {
        // Infinity, NaN and numbers such as 3e9, beyond a 32-bit int, cannot be converted to a
        // frame.
        instance.timeLineGotoTime(beyond);
        EXPECT_EQ(app()->getTimeLine()->currentFrame(), 12) << beyond;
    }
}

}  // namespace
}  // namespace Ombrix::Test
