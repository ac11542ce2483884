#include <mutex>

#include "engine/ofx/effect/OfxEffectInstance.h"
#include "tests/engine/ofx/OfxFixture.h"

namespace Ombrix::Test {
namespace {

/// An application whose window records what the plug-ins show and how far their work has come.
class OfxServices : public OfxTest {
protected:
    class Window : public AppInstance {
    public:
        Window(int appID, OfxServices& test) : AppInstance(appID), _test(test) {}

        void progressStart(const NodePtr&, const std::string& message, const std::string&, bool) override {
            record("start " + message);
        }
        bool progressUpdate(const NodePtr&, double fraction) override {
            record("update " + std::to_string(static_cast<int>(fraction * 100)));
            return fraction < 0.5;
        }
        void progressEnd(const NodePtr&) override { record("end"); }
        void warningDialog(const std::string&, const std::string& message, bool) const override {
            record("warning " + message);
        }
        StandardButtonEnum questionDialog(const std::string&, const std::string& message, bool, StandardButtons,
                                          StandardButtonEnum) const override {
            record("question " + message);
            return eStandardButtonNo;
        }

    private:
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
        if (call.action != kOfxActionInstanceChanged) return kOfxStatReplyDefault;
        const auto& progress = call.suite<OfxProgressSuiteV1>(kOfxProgressSuite);
        const auto& messages = call.suite<OfxMessageSuiteV1>(kOfxMessageSuite);
        progress.progressStart(call.effect, "Analysing");
        answers.push_back(progress.progressUpdate(call.effect, 0.25));
        answers.push_back(progress.progressUpdate(call.effect, 0.75));
        progress.progressEnd(call.effect);
        answers.push_back(messages.message(call.effect, kOfxMessageWarning, nullptr, "%d frames %s", 3, "left"));
        answers.push_back(messages.message(call.effect, kOfxMessageQuestion, nullptr, "Go on?"));
        return kOfxStatOK;
    });
    auto& ramp = add<RampEffect>();
    const NodePtr node = addOfx(kProbeScriptedId, {&ramp});
    // Without a user the question was answered Yes; now the window answers it.
    EXPECT_EQ(answers.back(), kOfxStatReplyYes);
    showsDialogs = true;
    events.clear();
    answers.clear();
    node->getEffectInstance()->onInputChanged(0);
    EXPECT_EQ(events, (std::vector<std::string>{"start Analysing", "update 25", "update 75", "end",
                                                "warning 3 frames left", "question Go on?"}));
    EXPECT_EQ(answers, (std::vector<OfxStatus>{kOfxStatOK, kOfxStatReplyNo, kOfxStatReplyDefault, kOfxStatReplyNo}));
}

}  // namespace
}  // namespace Ombrix::Test
