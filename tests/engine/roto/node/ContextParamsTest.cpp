/*
 * Builds the parameter set of a roto context on a bare effect and checks it against expected
 * names, counts, flags and defaults. The fixture creates one holder node per test, and its helper
 * makes either the paint or the plain kind of set on that node's effect. Most checks read knobs
 * through the returned set, while the pages are looked up on the effect. Nothing is rendered and
 * no item is selected, so the values seen are those the set starts with or returns to on a reset.
 */
#include <gmock/gmock.h>

#include <QCoreApplication>
#include <QTranslator>
#include <set>

#include "engine/base/geometry/Format.h"
#include "engine/knobs/types/KnobChoice.h"
#include "engine/knobs/types/KnobDouble.h"
#include "engine/knobs/types/KnobPage.h"
#include "engine/knobs/types/KnobSeparator.h"
#include "engine/node/Node.h"
#include "engine/project/Project.h"
#include "engine/roto/params/RotoContextParams.h"
#include "tests/support/EngineTest.h"
#include "tests/support/TestEffects.h"

namespace Ombrix::Test {
namespace {

class Holder : public TestEffect {
public:
    explicit Holder(const NodePtr& node) : TestEffect(node, "ParamsHolder", 1) {}

protected:
    // An empty shader will do, because no test in these cases renders the holder.
    Shader makeShader(const RenderActionArgs&, const ImagePlaneDesc&) override { return {}; }
};

// A set sorts the names and drops repeats. The sorting lets a test list names in a fixed order,
// and the dropping lets it detect duplicates by comparing sizes.
std::set<std::string> namesOf(const std::vector<KnobIPtr>& knobs) {
    std::set<std::string> names;
    for (const KnobIPtr& knob : knobs) names.insert(knob->getName());
    return names;
}

class RotoContextParamsTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        node = createNode<Holder>();
    }
    // The node is released before the base class tears down the engine that it belongs to.
    void TearDown() override {
        node.reset();
        EngineTest::TearDown();
    }
    // Needs the node from SetUp. The knobs are created on its effect, which is why a page can
    // later be found there by name.
    RotoContextParams make(bool isPaint) { return RotoContextParams(node->getEffectInstance().get(), node, isPaint); }

    NodePtr node;
};

TEST_F(RotoContextParamsTest, GroupsPersistenceAndAnimationFollowTheTable) {
    const RotoContextParams params = make(true);
    EXPECT_EQ(params.all().size(), 44u);
    EXPECT_EQ(params.clonePage().size(), 15u);
    EXPECT_EQ(params.strokePage().size(), 10u);
    EXPECT_THAT(namesOf(params.shapePage()), testing::ElementsAre("feather", "featherFallOff"));

    // One pass over the knobs fills all three sets, which are then compared whole: a parameter
    // whose flag changes, or a new one with such a flag, has to be entered in the lists below.
    std::set<std::string> notSaved, notAnimated, enabled;
    for (const KnobIPtr& knob : params.all()) {
        // A separator holds no value to save.
        if (!knob->getIsPersistent() && !dynamic_cast<KnobSeparator*>(knob.get())) notSaved.insert(knob->getName());
        // Lists only knobs whose type could animate but which have it turned off. A type that
        // can't animate at all is left out.
        if (knob->canAnimate() && !knob->isAnimationEnabled()) notAnimated.insert(knob->getName());
        if (knob->isEnabled(0)) enabled.insert(knob->getName());
    }
    EXPECT_EQ(notSaved, (std::set<std::string>{"opacity", "color", "lifeTime", "activated", "feather",
                                               "featherFallOff", "timeOffset", "timeOffsetMode", "brushSize",
                                               "brushSpacing", "brushHardness", "brushEffect", "pressureOpacity",
                                               "pressureSize", "pressureHardness", "buildUp",
                                               "strokeVisiblePortion"}));
    EXPECT_EQ(notAnimated, (std::set<std::string>{"lifeTime", "lifeTimeFrame", "cloneUniform", "cloneSkewOrder",
                                                  "pressureOpacity", "pressureSize", "pressureHardness", "buildUp",
                                                  "uniform", "skewOrder"}));
    // Nothing is selected yet: only the separator can be used.
    EXPECT_EQ(enabled, std::set<std::string>{"pressureAlters"});
    // The buttons come back on after a reset to defaults; the value parameters stay off.
    for (const char* name : {"resetTransform", "opacity"}) {
        const KnobIPtr knob = params.get(name);
        // The reset changes the enabled state as well as the value: "resetTransform" was off in
        // the check above and is on afterwards, while "opacity" remains off.
        knob->resetToDefaultValue(0);
        EXPECT_EQ(knob->isEnabled(0), std::string(name) == "resetTransform") << name;
    }
}

TEST_F(RotoContextParamsTest, TheKindOfContextDecidesTheLifeTimeAndWhatIsHidden) {
    struct Case {
        bool isPaint;
        int lifeTime;
        bool frameHidden, activatedHidden;
    };
    // A paint context starts with life time 1, a single frame, so it shows the frame and hides the
    // activation. The other kind starts with 0, every frame, and does the reverse.
    for (const Case& c : {Case{true, 1, false, true}, Case{false, 0, true, false}}) {
        const RotoContextParams params = make(c.isPaint);
        EXPECT_EQ(params.get<KnobChoice>("lifeTime")->getValue(), c.lifeTime) << c.isPaint;
        EXPECT_EQ(params.get("lifeTimeFrame")->getIsSecret(), c.frameHidden) << c.isPaint;
        EXPECT_EQ(params.get("activated")->getIsSecret(), c.activatedHidden) << c.isPaint;
        // The default has to agree with the current state, or the two would differ once the
        // default is applied.
        EXPECT_EQ(params.get("activated")->getDefaultIsSecret(), c.activatedHidden) << c.isPaint;
    }
}

TEST_F(RotoContextParamsTest, CentresAreThoseOfTheFormatAndTranslateStepsByTen) {
    const RotoContextParams params = make(false);
    Format format;
    project()->getProjectDefaultFormat(&format);
    for (const char* name : {"center", "cloneCenter"}) {
        const auto center = params.get<KnobDouble>(name);
        // Dividing by 2. keeps the half for an odd sum: edges at 0 and 5 give 2.5, not 2.
        EXPECT_DOUBLE_EQ(center->getValue(0), (format.x1 + format.x2) / 2.) << name;
        EXPECT_DOUBLE_EQ(center->getValue(1), (format.y1 + format.y2) / 2.) << name;
        // Moves the first dimension away and resets it, which shows that the format's centre is
        // the default and not merely the initial value.
        center->setValue(3., ViewSpec::all(), 0);
        center->resetToDefaultValue(0);
        EXPECT_DOUBLE_EQ(center->getValue(0), (format.x1 + format.x2) / 2.) << name;
    }
    for (const char* name : {"translate", "cloneTranslate"}) {
        const auto translate = params.get<KnobDouble>(name);
        EXPECT_EQ(translate->getIncrements()[0], 10.) << name;
        // Only the horizontal step is ten; the vertical one keeps another value.
        EXPECT_NE(translate->getIncrements()[1], 10.) << name;
    }
    const auto matrix = params.get<KnobDouble>("extraMatrix");
    // Nine values form a 3 by 3 identity matrix: i % 4 is 0 at 0, 4 and 8, which are the diagonal.
    for (int i = 0; i < 9; ++i) EXPECT_EQ(matrix->getValue(i), i % 4 == 0 ? 1. : 0.) << i;
}

TEST_F(RotoContextParamsTest, ChoicesHaveTheirOptionsAndTheFilterMatchesTheItems) {
    const RotoContextParams params = make(true);
    const auto source = params.get<KnobChoice>("sourceType");
    // One entry comes before the ten backgrounds, so an entry's index equals its background
    // number, while the input named in the tooltip is one less: entry 10 is "background 10" on
    // bg9.
    ASSERT_EQ(source->getNumEntries(), 11);
    EXPECT_EQ(source->getEntry(10).id, "background 10");
    EXPECT_EQ(source->getEntry(10).tooltip, "The original image unpainted connected to bg9.");
    EXPECT_EQ(source->getValue(), 1);

    // The items' own filter has ten options with "cubic" at 3; the node's must agree index for index.
    const auto filter = params.get<KnobChoice>("cloneFilter");
    // An ASSERT, because the loop below reads entries up to index 9.
    ASSERT_EQ(filter->getNumEntries(), 10);
    EXPECT_EQ(filter->getValue(), 3);
    const char* const ids[] = {"impulse", "box",      "bilinear", "cubic",  "keys",
                               "simon",   "rifman",   "mitchell", "parzen", "notch"};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(filter->getEntry(i).id, ids[i]) << i;
    EXPECT_EQ(filter->getEntry(3).label, "Cubic");

    // Script names never repeat, though labels do.
    EXPECT_EQ(namesOf(params.all()).size(), 44u);
    EXPECT_EQ(params.get("skewx")->getLabel(), "Skew X");
}

/// Translates every text, marking it.
class MarkingTranslator : public QTranslator {
public:
    // Ignores the context, the disambiguation and the count, so "Shape" turns into "<Shape>"
    // wherever it is asked for.
    QString translate(const char*, const char* text, const char*, int) const override {
        return QStringLiteral("<%1>").arg(QString::fromUtf8(text));
    }
    // With no translation file loaded, the base class would report itself empty, which Qt takes
    // into account when a translator is installed.
    bool isEmpty() const override { return false; }
};

TEST_F(RotoContextParamsTest, PagesKeepTheirScriptNamesInEveryLanguage) {
    MarkingTranslator translator;
    QCoreApplication::installTranslator(&translator);
    const RotoContextParams params = make(true);
    // Removed as soon as the set is built. The labels checked below are still marked, so they were
    // translated during construction, and the lookups by name run without a translator.
    QCoreApplication::removeTranslator(&translator);
    for (const char* name : {"General", "Shape", "Stroke", "Clone", "Transform"}) {
        const auto page = node->getEffectInstance()->getKnobByNameAndType<KnobPage>(name);
        ASSERT_TRUE(page) << name;
        EXPECT_EQ(page->getLabel(), std::string("<") + name + ">");
    }
    // The parent is compared by script name, which has no marks although the page's label does.
    EXPECT_EQ(params.get("feather")->getParentKnob()->getName(), "Shape");
}

}  // namespace
}  // namespace Ombrix::Test
