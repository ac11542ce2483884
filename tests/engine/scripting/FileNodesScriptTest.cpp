/*
 * Creates a reader and a writer through the scripting application and checks how scripts see them.
 * Such a node embeds another one that does the actual work, and that inner node must not show up
 * among the children.
 */
#include "engine/scripting/Api.h"
#include "tests/engine/nodes/FileNodesTest.h"

namespace Ombrix::Test {
namespace {

using namespace Scripting;

class FileNodesScript : public FileNodesTest {};

TEST_F(FileNodesScript, ReadersAndWritersAreListedWithoutWhatTheyEmbed) {
    App scripted(app());
    const std::unique_ptr<Effect> read(scripted.createReader(QString::fromStdString(folder.write("a.exr", "1"))));
    const std::unique_ptr<Effect> write(scripted.createWriter(QString::fromStdString(folder.file("out.####.exr"))));
    ASSERT_TRUE(read);
    ASSERT_TRUE(write);
    EXPECT_EQ(read->getPluginID(), kPluginIdRead);
    EXPECT_EQ(write->getPluginID(), kPluginIdWrite);
    EXPECT_TRUE(read->isReaderNode());
    EXPECT_FALSE(read->isWriterNode());
    EXPECT_TRUE(write->isWriterNode());
    // Proves that there is an embedded node to leave out; without one, the list below would match
    // for the wrong reason.
    ASSERT_TRUE(embeddedOf(read->getInternalNode()));

    std::vector<NodePtr> children;
    for (Effect* child : scripted.getChildren()) {
        children.push_back(child->getInternalNode());
        // The caller owns the handles in the list; the nodes they point to stay alive in the
        // project.
        delete child;
    }
    // Exactly these two nodes in either order, so an embedded node in the list would fail the
    // test.
    EXPECT_THAT(children, testing::UnorderedElementsAre(read->getInternalNode(), write->getInternalNode()));
}

}  // namespace
}  // namespace Ombrix::Test
