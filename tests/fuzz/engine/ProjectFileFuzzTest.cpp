#include <QFile>
#include <iostream>
#include <sstream>

#include "engine/app/PluginIds.h"
#include "engine/group/NodeGroup.h"
#include "engine/knobs/types/KnobTypes.h"
#include "engine/node/Node.h"
#include "engine/project/Project.h"
#include "tests/fuzz/support/AllocationWatch.h"
#include "tests/fuzz/support/Mutator.h"
#include "tests/support/EngineTest.h"
#include "tests/support/FakeWriter.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestEffects.h"

namespace Ombrix::Test {
namespace {

constexpr int kCopies = 1000;

/// Keeps the errors that a load reports, rather than printing them.
class QuietInstance : public AppInstance {
public:
    using AppInstance::AppInstance;
    void errorDialog(const std::string&, const std::string& message, bool) const override { errors += message; }
    mutable std::string errors;
};

class ProjectFileFuzz : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        showsDialogs = true;
    }
    AppInstancePtr makeInstance(int appID) override { return std::make_shared<QuietInstance>(appID); }

    /// A project with something of every kind that a file holds: nodes in a group, links, an animated user
    /// parameter, an expression, a path, formats, views and layers.
    void buildProject() {
        const NodePtr ramp = createNode<RampEffect>(), writer = createNode<FakeWriter>();
        const auto group = effectOf<NodeGroup>(createNode(kPluginIdGroup));
        const NodePtr gain = createNode<GainEffect>(group);
        NodeCollection::connectNodes(0, gain, group->getOutputNode(false), true);
        group->getNode()->connectInput(ramp, 0);
        writer->connectInput(group->getNode(), 0);
        createNode(kPluginIdDot);
        createNode(kPluginIdBackdrop);

        const KnobDoublePtr strength = group->createDoubleKnob("strength", "Strength", 1);
        group->getOrCreateUserPageKnob()->addKnob(strength);
        strength->setValueAtTime(1, 2.);
        strength->setValueAtTime(11, 4.);
        effectOf<GainEffect>(gain)->amount()->slaveTo(0, strength, 0);
        effectOf<RampEffect>(ramp)->amount()->setExpression(0, "frame * 2", false, false);
        effectOf<FakeWriter>(writer)->filename->setValue("[Project]/out.#.exr");
        project()->setProjectDefaultFormat(Format(-8, 0, 1912, 1080, "HD", 1.0925));
        project()->setupProjectForStereo();
        project()->addProjectDefaultLayer(ImagePlaneDesc("Depth", "Depth", "", {"Z"}));
        project()->unionFrameRangeWith(1001, 1010);
    }

    TempDir folder;
};

TEST_F(ProjectFileFuzz, DamagedProjectFilesLoadOrFail) {
    buildProject();
    ASSERT_TRUE(project()->saveProject(folder.path().c_str(), "good.oxp"));
    const std::string good = readFile(folder.file("good.oxp"));

    Mutator mutator(3);
    int loaded = 0;
    std::ostringstream progress;
    std::streambuf* const console = std::cout.rdbuf(progress.rdbuf());
    for (int i = 0; i < kCopies; ++i) {
        folder.write("a.oxp", i % 2 ? mutator.mutateNumbers(good) : mutator.mutate(good));
        resetAllocationWatch();
        loaded += project()->loadProject(folder.path().c_str(), "a.oxp");
        EXPECT_LE(largestAllocationRequest(), kAllocationLimit) << "copy " << i;
        progress.str({});
    }
    std::cout.rdbuf(console);
    // Damage in a value, a parameter or a node leaves a file that loads.
    EXPECT_GT(loaded, 0);
    EXPECT_LT(loaded, kCopies);

    // The last load leaves a project that can be closed and loads the original again.
    ASSERT_TRUE(project()->loadProject(folder.path().c_str(), "good.oxp"));
    const NodePtr gain = project()->getNodeByFullySpecifiedName("Group1.Gain1");
    ASSERT_TRUE(gain);
    EXPECT_DOUBLE_EQ(gain->getEffectInstance()->getKnobByNameAndType<KnobDouble>("amount")->getValueAtTime(6), 3.);
}

}  // namespace
}  // namespace Ombrix::Test
