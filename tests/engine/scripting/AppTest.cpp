/*
 * Tests the scripting App handle, from creating nodes and rendering to projects, formats and
 * handles without a usable instance, and the property values passed to node creation. The fixture
 * has the application built as an instance that records editor text and nodes given an interface,
 * so tests act through the handle and check the effects on the engine side. Calls on the handle
 * return raw pointers that the caller owns, which is why results are wrapped in unique_ptr. Some
 * tests hold the Python interpreter lock during a call to prove that it does not deadlock.
 */
#include <QFileInfo>

#include "engine/app/CreateNodeArgs.h"
#include "engine/base/time/TimeLine.h"
#include "engine/group/NodeGroup.h"
#include "engine/project/Project.h"
#include "engine/python/PythonGILLocker.h"
#include "tests/engine/scripting/ScriptingTest.h"
#include "tests/support/FakeWriter.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestEffects.h"

namespace Ombrix::Test {
namespace {

using namespace Scripting;

/// An instance that keeps what scripts write and the nodes that get an interface.
class ScriptedInstance : public AppInstance {
public:
    using AppInstance::AppInstance;

    void appendToScriptEditor(const std::string& text) override {
        // The lock keeps messages from different threads whole. Each call ends in one newline,
        // which the expected texts below count on.
        const std::lock_guard lock(mutex);
        output += text + '\n';
    }
    void createNodeGui(const NodePtr& node, const NodePtr&, const CreateNodeArgs&) override {
        nodesWithGui.push_back(node);
    }

    std::mutex mutex;
    std::string output;
    std::vector<NodePtr> nodesWithGui;
};

class AppTest : public ScriptingTest {
protected:
    void SetUp() override {
        ScriptingTest::SetUp();
        controlsID = registerEffect<ControlsEffect>();
        writerID = registerEffect<FakeWriter>();
        // The handle is made once the base class has set up the application, and TearDown releases
        // it before that application goes.
        scripted = scriptApp();
    }
    void TearDown() override {
        scripted.reset();
        ScriptingTest::TearDown();
    }

    AppInstancePtr makeInstance(int appID) override { return std::make_shared<ScriptedInstance>(appID); }
    // The static_cast is valid only as long as app() comes from makeInstance above, which builds a
    // ScriptedInstance.
    ScriptedInstance& instance() const { return static_cast<ScriptedInstance&>(*app()); }

    // Returns null when the node is refused, so tests assert on the result before using it. The
    // map holds plain pointers, and the properties must outlive the call.
    std::unique_ptr<Effect> create(const NodeCreationPropertyMap& props = {}, Group* group = nullptr) {
        return std::unique_ptr<Effect>(scripted->createNode(QString::fromStdString(controlsID), -1, group, props));
    }
    // The effect must be a node created from writerID.
    FakeWriter& writerOf(const Effect& effect) const { return *effectOf<FakeWriter>(effect.getInternalNode()); }

    std::string controlsID, writerID;
    std::unique_ptr<App> scripted;
};

TEST_F(AppTest, NodesOfScriptsAreSilentAndNotConnected) {
    const auto source = create();
    ASSERT_TRUE(source);
    // A second node right after the first would show an automatic connection: its input 0 has to
    // stay empty.
    const auto node = create();
    ASSERT_TRUE(node);
    EXPECT_EQ(std::unique_ptr<Effect>(node->getInput(0)), nullptr);
    EXPECT_EQ(instance().output, "");
    EXPECT_EQ(std::unique_ptr<Effect>(scripted->createNode("no.such.plugin")), nullptr);
}

TEST_F(AppTest, PropertiesThatCannotBeSetAreReportedAndSkipped) {
    IntNodeCreationProperty number(1), pair(std::vector<int>{3, 4});
    StringNodeCreationProperty name("picked"), initial(std::vector<std::string>{"offset"});
    NodeCreationProperty empty;
    // Covers one case per entry: an unknown name, an int where another type is expected, a valid
    // name, a parameter list with its value, a property without values and a null pointer. The
    // last two are skipped without a message.
    const NodeCreationPropertyMap props = {
        {"Unknown", &number},
        {kCreateNodeArgsPropAutoConnect, &number},
        {kCreateNodeArgsPropNodeInitialName, &name},
        {kCreateNodeArgsPropNodeInitialParamValues, &initial},
        {QString(kCreateNodeArgsPropParamValue) + "_offset", &pair},
        {"Nothing", &empty},
        {"Null", nullptr},
    };
    const auto node = create(props);
    ASSERT_TRUE(node);
    // The messages come in key order, CreateNodeArgsPropAutoConnect before Unknown, and not in the
    // order of the list above.
    EXPECT_EQ(instance().output,
              "Error while setting property CreateNodeArgsPropAutoConnect: CreateNodeArgs::getProp(): Invalid property "
              "type for CreateNodeArgsPropAutoConnect\n"
              "Error while setting property Unknown: CreateNodeArgs::getProp(): Invalid property Unknown\n");
    EXPECT_EQ(node->getScriptName(), "picked");
    // The initial parameter list names offset, and the property whose key ends in _offset supplies
    // its two values, 3 and 4.
    const Int2DTuple offset = paramOf<Int2DParam>(node->getInternalNode(), "offset")->get();
    EXPECT_EQ(std::make_pair(offset.x, offset.y), std::make_pair(3, 4));
}

TEST_F(AppTest, OnlyATrueOutOfProjectTakesTheInterfaceAway) {
    BoolNodeCreationProperty no(false), yes(true);
    const auto inProject = create({{kCreateNodeArgsPropOutOfProject, &no}});
    ASSERT_TRUE(inProject);
    EXPECT_THAT(instance().nodesWithGui, testing::Contains(inProject->getInternalNode()));

    // Out of project wins here: the node gets no interface although the property for having none
    // is explicitly false.
    const auto outside = create({{kCreateNodeArgsPropOutOfProject, &yes}, {kCreateNodeArgsPropNoNodeGUI, &no}});
    ASSERT_TRUE(outside);
    EXPECT_THAT(instance().nodesWithGui, testing::Not(testing::Contains(outside->getInternalNode())));
}

TEST_F(AppTest, NodesGoIntoTheGroupThatIsGiven) {
    const auto group = std::unique_ptr<Effect>(scripted->createNode("velkafx.built-in.Group"));
    ASSERT_TRUE(group);
    const auto inside = create({}, group.get());
    const NodeCollectionPtr contents = scripted->getCollectionFromGroup(group.get());
    // Comparing with the project first rules out the fallback that the calls below get for a plain
    // effect, null and the application itself.
    ASSERT_NE(contents, NodeCollectionPtr(project()));
    EXPECT_THAT(contents->getNodes(), testing::Contains(inside->getInternalNode()));

    const auto plain = create();
    EXPECT_EQ(scripted->getCollectionFromGroup(plain.get()), NodeCollectionPtr(project()));
    EXPECT_EQ(scripted->getCollectionFromGroup(nullptr), NodeCollectionPtr(project()));
    EXPECT_EQ(scripted->getCollectionFromGroup(scripted.get()), NodeCollectionPtr(project()));

    // A group that is gone is no place for a node.
    group->getInternalNode()->destroyNode(true, false);
    // Lets pending events run after the destruction. The check that follows applies only if the
    // handle has lost its node by then.
    processEvents();
    if (!group->getInternalNode()) { EXPECT_EQ(create({}, group.get()), nullptr); }
}

TEST_F(AppTest, ABadWriterRendersNothing) {
    const auto writer = std::unique_ptr<Effect>(scripted->createNode(QString::fromStdString(writerID)));
    const auto ramp =
        std::unique_ptr<Effect>(scripted->createNode(QString::fromStdString(registerEffect<RampEffect>())));
    // An output effect that writes no file.
    const auto output = create();
    testing::internal::CaptureStderr();
    scripted->render(nullptr, 1, 3);
    scripted->render(ramp.get(), 1, 3);
    // One bad entry refuses the whole list, so the valid writer beside it must not write either.
    // The four calls give exactly four refusals.
    scripted->render({writer.get(), ramp.get()}, {1, 1}, {3, 3}, {1, 1});
    scripted->render({writer.get(), output.get()}, {1, 1}, {3, 3}, {1, 1});
    const std::string refusal = "Invalid write node\n";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), refusal + refusal + refusal + refusal);
    EXPECT_TRUE(writerOf(*writer).takeWritten().empty());

    testing::internal::CaptureStderr();
    const std::list<int> none;
    // Empty lists are a request for nothing and print no error.
    scripted->render(std::list<Effect*>(), none, none, none);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    testing::internal::CaptureStderr();
    // The lists must match in length: one writer with no frame step is an error, and nothing is
    // written. Only the presence of a message is checked, not its wording.
    scripted->render(std::list<Effect*>{writer.get()}, {1}, {3}, none);
    EXPECT_NE(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(writerOf(*writer).takeWritten().empty());
}

TEST_F(AppTest, AFailedRenderRaisesInTheScript) {
    const auto source = create();
    const auto writer = std::unique_ptr<Effect>(scripted->createNode(QString::fromStdString(writerID)));
    ASSERT_TRUE(writer->connectInput(0, source.get()));
    // Only frame 2 fails, so the range 1 to 3 raises an error while 3 to 4, run later with the
    // same writer, succeeds.
    writerOf(*writer).onRender = [](int frame) { return frame == 2 ? eStatusFailed : eStatusOK; };
    // Scripts reach a node as an attribute of app under its script name.
    const std::string call = "app.render(app." + writer->getInternalNode()->getScriptName() + ", ";
    std::string error;
    testing::internal::CaptureStderr();
    try {
        runPython(call + "1, 3)");
    } catch (const std::exception& raised) {
        error = raised.what();
    }
    // Ends the capture begun before the call and discards the text; a capture left open would
    // break the next one.
    testing::internal::GetCapturedStderr();
    EXPECT_THAT(error, testing::HasSubstr("Rendering failed"));
    EXPECT_EQ(evalPython("1"), "1") << "the interpreter goes on";
    EXPECT_NO_THROW(runPython(call + "3, 4)"));
}

TEST_F(AppTest, RendersRunExpressionsWhileTheScriptHoldsTheInterpreter) {
    const auto source = create();
    const auto writer = std::unique_ptr<Effect>(scripted->createNode(QString::fromStdString(writerID)));
    ASSERT_TRUE(writer->connectInput(0, source.get()));
    auto size = paramOf<DoubleParam>(source->getInternalNode(), "size");
    ASSERT_TRUE(size->setExpression("frame * 2", false));
    std::mutex mutex;
    std::vector<double> seen;
    writerOf(*writer).onRender = [&](int frame) {
        // The expression is evaluated before the mutex is taken, so no thread waits for the
        // interpreter while holding the mutex.
        const double value = controls(source->getInternalNode()).size->getValueAtTime(frame);
        const std::lock_guard lock(mutex);
        seen.push_back(value);
        return eStatusOK;
    };
    {
        // As a script does: the render waits while the calling thread holds the interpreter lock.
        const PythonGILLocker locked;
        // Evaluating frame * 2 needs the interpreter. If render kept the lock while it waited, a
        // render thread could never get it and the test would hang.
        scripted->render(writer.get(), 1, 4, 1);
    }
    // Frames may finish in any order, so values are sorted before comparing. Frames 1 to 4 give 2,
    // 4, 6 and 8.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, std::vector<double>({2., 4., 6., 8.}));

    scripted->render({writer.get()}, {1}, {5}, {2});
    std::vector<int> frames;
    for (const auto& [frame, view] : writerOf(*writer).takeWritten()) frames.push_back(frame);
    std::sort(frames.begin(), frames.end());
    // Nothing was taken from the writer before, so both renders are counted: 1, 2, 3, 4 from the
    // first and 1, 3, 5 from the second with its step of 2.
    EXPECT_EQ(frames, std::vector<int>({1, 1, 2, 3, 3, 4, 5}));
}

TEST_F(AppTest, ProjectsReportWhetherTheyWereSaved) {
    const TempDir folder;
    EXPECT_TRUE(scripted->saveProjectAs(QString::fromStdString(folder.file("a.oxp"))));
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(folder.file("a.oxp"))));
    EXPECT_TRUE(scripted->saveTempProject(QString::fromStdString(folder.file("copy.oxp"))));
    // The parent folders do not exist, so neither way of saving can create the file.
    const QString unwritable = QString::fromStdString(folder.file("missing/dir/b.oxp"));
    EXPECT_FALSE(scripted->saveProjectAs(unwritable));
    EXPECT_FALSE(scripted->saveTempProject(unwritable));

    EXPECT_EQ(std::unique_ptr<App>(scripted->loadProject(QString::fromStdString(folder.file("none.oxp")))), nullptr);
    const std::unique_ptr<App> loaded(scripted->loadProject(QString::fromStdString(folder.file("a.oxp"))));
    ASSERT_TRUE(loaded);
    // Loading hands back a handle on the same instance, not a new one.
    EXPECT_EQ(loaded->getAppID(), scripted->getAppID());
    EXPECT_TRUE(scripted->resetProject());
}

TEST_F(AppTest, ProjectsChangeWhileTheScriptHoldsTheInterpreter) {
    const TempDir folder;
    const QString file = QString::fromStdString(folder.file("graph.oxp"));
    const auto writer = std::unique_ptr<Effect>(scripted->createNode(QString::fromStdString(writerID)));
    const auto source = create();
    ASSERT_TRUE(writer->connectInput(0, source.get()));
    ASSERT_TRUE(scripted->saveProjectAs(file));
    // Held until the end of the test, so destroying, loading and resetting all have to cope with a
    // caller that owns the interpreter lock.
    const PythonGILLocker locked;
    source->destroy();
    const std::unique_ptr<App> loaded(scripted->loadProject(file));
    ASSERT_TRUE(loaded);
    // The saved file has the writer and the source. Since the source was destroyed after saving, a
    // count of two shows that loading brought it back.
    EXPECT_EQ(owned(loaded->getChildren()).size(), 2u);
    EXPECT_TRUE(scripted->resetProject());
    EXPECT_TRUE(owned(scripted->getChildren()).empty());
}

TEST_F(AppTest, FormatsViewsLayersAndTheTimeLine) {
    scripted->addFormat("box");
    // Text that is no format is echoed to the script editor. The output accumulates, so finding it
    // unchanged after the next call means that the valid format was accepted silently.
    EXPECT_EQ(instance().output, "box\n");
    scripted->addFormat("Scripted 100 x 50 1.0");
    EXPECT_EQ(instance().output, "box\n");

    EXPECT_EQ(scripted->getViewNames(), QStringList({"Main"}));
    const ImageLayer layer("Depth", "Z", {"Z"});
    scripted->addProjectLayer(layer);
    const auto& layers = project()->getProjectDefaultLayers();
    EXPECT_TRUE(std::any_of(layers.begin(), layers.end(),
                            [](const ImagePlaneDesc& plane) { return plane.getPlaneID() == "Depth"; }));

    double first = 0., last = 0.;
    app()->getFrameRange(&first, &last);
    // The project keeps its range as doubles, and scripts see whole frames.
    EXPECT_EQ(scripted->timelineGetLeftBound(), static_cast<int>(first));
    EXPECT_EQ(scripted->timelineGetRightBound(), static_cast<int>(last));
    EXPECT_EQ(scripted->timelineGetTime(), app()->getTimeLine()->currentFrame());

    const std::unique_ptr<Param> frameRange(scripted->getProjectParam("frameRange"));
    ASSERT_TRUE(frameRange);
    EXPECT_EQ(frameRange->getNumDimensions(), 2);
    EXPECT_EQ(std::unique_ptr<Param>(scripted->getProjectParam("noSuchParam")), nullptr);
    scripted->writeToScriptEditor(QString::fromUtf8("h\u00e9"));
    // A letter outside ASCII has to survive the way from QString to std::string. Only the end is
    // compared, as the output still begins with the earlier message.
    EXPECT_THAT(instance().output, testing::EndsWith("h\u00e9\n"));
}

TEST_F(AppTest, AHandleOnAClosedOrUnloadedInstanceAnswersNothing) {
    // Made directly with ID 7 and never loaded: the handle knows the ID, but the other queries
    // answer with zero, null or an empty list.
    const auto unloaded = std::make_shared<AppInstance>(7);
    App early(unloaded);
    EXPECT_EQ(early.getAppID(), 7);
    EXPECT_EQ(early.timelineGetTime(), 0);
    EXPECT_EQ(early.timelineGetRightBound(), 0);
    EXPECT_EQ(early.getProjectParam("frameRange"), nullptr);
    EXPECT_TRUE(early.getViewNames().isEmpty());
    // These two calls have no result to check; the test only needs them to return normally.
    early.addFormat("box");
    early.addProjectLayer(ImageLayer::getRGBAComponents());
    EXPECT_EQ(early.createNode(QString::fromStdString(controlsID)), nullptr);

    // Without any instance even the ID falls back to 0, and saving reports failure instead of
    // reaching for a project.
    App detached(nullptr);
    EXPECT_EQ(detached.getAppID(), 0);
    EXPECT_EQ(std::unique_ptr<Effect>(detached.createNode(QString::fromStdString(controlsID))), nullptr);
    EXPECT_FALSE(detached.saveProject("x.oxp"));
    EXPECT_EQ(detached.getProjectParam("frameRange"), nullptr);
    EXPECT_TRUE(detached.getChildren().empty());
    EXPECT_TRUE(detached.getViewNames().isEmpty());
    detached.render(nullptr, 1, 2);
    detached.addFormat("box");
    EXPECT_EQ(detached.newProject(), nullptr);
}

TEST(NodeCreationProperty, SetValueGrowsTheListAndIgnoresNegativeIndices) {
    IntNodeCreationProperty ints(1);
    // Writing at index 3 of a list of one grows it to four and fills the gap with default values:
    // 1, 0, 0, 5. A negative index changes nothing.
    ints.setValue(5, 3);
    EXPECT_EQ(ints.getValues(), std::vector<int>({1, 0, 0, 5}));
    ints.setValue(9, -1);
    EXPECT_EQ(ints.getValues(), std::vector<int>({1, 0, 0, 5}));
    BoolNodeCreationProperty bools;
    // Growth also works from an empty list: index 1 creates index 0 as false.
    bools.setValue(true, 1);
    EXPECT_EQ(bools.getValues(), std::vector<bool>({false, true}));
    StringNodeCreationProperty strings("a");
    strings.setValue("c", 2);
    EXPECT_EQ(strings.getValues(), std::vector<std::string>({"a", "", "c"}));
    FloatNodeCreationProperty floats(std::vector<double>{0.5});
    // Without an index the first value is replaced, and the list does not grow.
    floats.setValue(2.5);
    EXPECT_EQ(floats.getValues(), std::vector<double>({2.5}));
}

}  // namespace
}  // namespace Ombrix::Test
