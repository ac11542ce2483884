#include "engine/group/PrecompNode.h"
#include "engine/knobs/types/KnobTypes.h"
#include "tests/engine/nodes/FileNodesTest.h"

namespace Ombrix::Test {
namespace {

using Precomp = FileNodesTest;

TEST_F(Precomp, ItsReaderFollowsTheChosenWriterAndGoesWithAFailedLoad) {
    const TempDir folder;
    const NodePtr writer = createNode(kFakeWriteOIIO);
    writer->connectInput(createNode<FrameEffect>(), 0);
    param<KnobOutputFile>(writer, "filename")->setValue(folder.file("out.####.EXR"));
    param<KnobInt>(writer, "firstFrame")->setValue(3);
    param<KnobInt>(writer, "lastFrame")->setValue(6);
    ASSERT_TRUE(project()->saveProject(folder.path().c_str(), "inner.oxp"));
    project()->resetProject();

    const NodePtr node = createNode(kPluginIdPrecomp);
    const auto precomp = effectOf<PrecompNode>(node);
    param<KnobChoice>(node, "onError")->setValue(4);
    param<KnobFile>(node, "projectFilename")->setValue(folder.file("inner.oxp"));
    const NodePtr reader = precomp->getOutputNode();
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(embeddedID(reader), kFakeReadOIIO) << "the reader of the lower-cased extension";
    EXPECT_EQ(param<KnobChoice>(reader, "onMissingFrame")->getValue(), 4) << "a new reader takes the error choice";
    EXPECT_EQ(param<KnobInt>(node, "first")->getValue(), 3);
    EXPECT_EQ(param<KnobInt>(node, "last")->getValue(), 6);

    folder.write("broken.oxp", "not a project");
    param<KnobFile>(node, "projectFilename")->setValue(folder.file("broken.oxp"));
    EXPECT_EQ(precomp->getOutputNode(), nullptr) << "the reader of the project that was replaced is gone";
    EXPECT_EQ(param<KnobChoice>(node, "writeNode")->getNumEntries(), 1);
}

}  // namespace
}  // namespace Ombrix::Test
