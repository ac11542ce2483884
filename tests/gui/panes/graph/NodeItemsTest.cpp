/*
 * Checks that per-node GUI state survives a round trip through the project's GUI section, and that
 * hostile values in such a section do no harm. The first test takes the long path: live node items
 * are captured into a ProjectGuiSerialization, written to XML text, read into a second record and
 * applied. The second test skips the archive and applies hand-filled records, so it exercises only
 * the apply step. Both find the node by its fully qualified name and read the result back from the
 * item itself.
 */
#include <boost/archive/xml_iarchive.hpp>
#include <boost/archive/xml_oarchive.hpp>
#include <limits>

#include "engine/project/Project.h"
#include "engine/serialization/archive/XmlArchive.h"
#include "gui/panes/ProjectGui.h"
#include "gui/panes/ProjectGuiSerialization.h"
#include "gui/window/Gui.h"
#include "tests/gui/nodegraph/GraphFixture.h"

namespace Ombrix::Test {
namespace {

using NodeItems = GraphFixture;

TEST_F(NodeItems, PositionsColoursAndSelectionComeBackFromTheGuiSection) {
    const NodePtr blur = createNode("test.Blur", 10, 20);
    const NodePtr gain = createNode("test.Gain", 100, 50);
    itemOf(blur)->setCurrentColor(QColor::fromRgbF(0.1, 0.9, 0.2));
    // Moves the item away from its creation point (100, 50), so the 300, 400 expected at the end
    // can only come from the item's position at capture time.
    itemOf(gain)->refreshPosition(300, 400, true);
    itemOf(gain)->setOverlayColor(QColor::fromRgbF(1, 0, 0));
    graph()->selectNode(itemOf(gain), false);

    Gui window(nullptr);
    // Keeps a pointer to the window, so it is declared after it and destroyed before it.
    ProjectGui projectGui(&window);
    projectGui.create(app()->getProject(), nullptr, nullptr);
    ProjectGuiSerialization saved;
    saved.initialize(&projectGui);
    ASSERT_EQ(saved.serializedNodes.size(), 2u);
    // The text is taken before the edits below, so it holds the old state whatever happens to the
    // items later.
    const std::string text = writeXmlArchive([&](XmlWriter& archive) { writeProjectGuiSection(archive, saved); });

    // The user moves, recolours and deselects everything, then the section is applied again.
    itemOf(blur)->refreshPosition(-500, -500, true);
    itemOf(blur)->setCurrentColor(QColor::fromRgbF(0.7, 0.7, 0.7));
    itemOf(gain)->refreshPosition(0, 0, true);
    graph()->clearSelection();
    // A fresh record: what gets applied has passed through the text and cannot be left over from
    // the captured one.
    ProjectGuiSerialization read;
    readXmlArchive(text, [&](XmlReader& archive) { readProjectGuiSection(archive, read); });
    projectGui.apply(read, false);

    EXPECT_EQ(itemOf(blur)->getPos_mt_safe(), QPointF(10, 20));
    EXPECT_EQ(itemOf(gain)->getPos_mt_safe(), QPointF(300, 400));
    const QColor colour = itemOf(blur)->getCurrentColor();
    // QColor keeps its channels as integers, so 0.9 need not come back exactly.
    EXPECT_NEAR(colour.greenF(), 0.9, 0.01);
    EXPECT_NEAR(colour.redF(), 0.1, 0.01);
    EXPECT_TRUE(itemOf(gain)->hasOverlayColor());
    EXPECT_TRUE(itemOf(gain)->getIsSelected());
    EXPECT_FALSE(itemOf(blur)->getIsSelected());
    screenshot("panes_node_items_restored");
}

/// A damaged or crafted section may hold a place that no view can show: the node stays where it is, in reach. A colour
/// out of range is brought into it.
TEST_F(NodeItems, APlaceOutOfEveryViewLeavesTheNodeWhereItIsAndAColourIsBroughtIntoRange) {
    const NodePtr blur = createNode("test.Blur", 10, 20);
    Gui window(nullptr);
    ProjectGui projectGui(&window);
    projectGui.create(app()->getProject(), nullptr, nullptr);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Each axis gets a bad value on its own. The last two pairs are finite, so a check for NaN and
    // infinity alone would let them through; 3e9 also exceeds a 32-bit int.
    const std::pair<double, double> places[] = {{nan, 0}, {0, nan}, {inf, 5}, {5, -inf}, {1e308, -1e308}, {3e9, 0}};
    for (const auto& [x, y] : places) {
        ProjectGuiSerialization record;
        NodeGuiSerialization node;
        node.fullyQualifiedName = blur->getFullyQualifiedName();
        node.posX = x;
        node.posY = y;
        record.serializedNodes.push_back(node);
        projectGui.apply(record, false);
        EXPECT_EQ(itemOf(blur)->getPos_mt_safe(), QPointF(10, 20)) << x << ", " << y;
    }
    // A colour out of the range a colour takes, or no number, is brought into it.
    {
        ProjectGuiSerialization record;
        NodeGuiSerialization node;
        node.fullyQualifiedName = blur->getFullyQualifiedName();
        node.posX = 10;
        node.posY = 20;
        node.colorWasFound = true;
        node.r = 5;
        node.g = -1;
        node.b = std::numeric_limits<float>::quiet_NaN();
        node.hasOverlayColor = true;
        node.overlayR = 2;
        node.overlayG = nan;
        node.overlayB = -3;
        record.serializedNodes.push_back(node);
        projectGui.apply(record, false);
        const QColor colour = itemOf(blur)->getCurrentColor();
        EXPECT_TRUE(colour.isValid());
        // Too large becomes 1, negative and NaN become 0: (5, -1, NaN) gives (1, 0, 0), as does
        // the overlay's (2, NaN, -3).
        EXPECT_EQ(colour, QColor::fromRgbF(1, 0, 0));
        EXPECT_EQ(itemOf(blur)->getOverlayColor(), QColor::fromRgbF(1, 0, 0));
    }
    // A far but real place is kept.
    ProjectGuiSerialization record;
    NodeGuiSerialization node;
    node.fullyQualifiedName = blur->getFullyQualifiedName();
    // Guards against a limit drawn too tight: large coordinates must still move the node from 10,
    // 20.
    node.posX = -250000;
    node.posY = 180000;
    record.serializedNodes.push_back(node);
    projectGui.apply(record, false);
    EXPECT_EQ(itemOf(blur)->getPos_mt_safe(), QPointF(-250000, 180000));
}

}  // namespace
}  // namespace Ombrix::Test
