/*
 * Checks, with plain integers and no widget, how an index steps through layer and view entries and
 * which display channels an entry stands for.
 */
#include <gtest/gtest.h>

#include "engine/base/Enums.h"
#include "gui/viewer/ViewerStepping.h"

namespace Ombrix::Test {
namespace {

TEST(ViewerStepping, LayersSkipTheEmptyEntryAndViewsWrap) {
    // Entries "-", RGBA, Depth.
    EXPECT_EQ(nextLayerIndex(2, 3), 1);
    EXPECT_EQ(nextLayerIndex(1, 3), 2);
    EXPECT_EQ(nextLayerIndex(0, 3), 1);
    // One back from 1 would be the "-" entry at 0, so the step lands on the last entry, 2.
    EXPECT_EQ(previousLayerIndex(1, 3), 2);
    EXPECT_EQ(previousLayerIndex(2, 3), 1);
    EXPECT_EQ(previousLayerIndex(0, 3), 2);
    EXPECT_EQ(nextLayerIndex(0, 1), 0);
    EXPECT_EQ(nextLayerIndex(-1, 0), -1) << "an empty box has no entry";
    EXPECT_EQ(previousLayerIndex(-1, 0), -1);

    EXPECT_EQ(previousViewIndex(0, 3), 2);
    EXPECT_EQ(nextViewIndex(2, 3), 0);
    EXPECT_EQ(nextViewIndex(0, 3), 1);
    // With no views the result is -1, even though the index passed in is 0.
    EXPECT_EQ(previousViewIndex(0, 0), -1);
    EXPECT_EQ(nextViewIndex(0, 0), -1);

    const int channels[] = {eDisplayChannelsY, eDisplayChannelsRGB, eDisplayChannelsR,    eDisplayChannelsG,
                            eDisplayChannelsB, eDisplayChannelsA,   eDisplayChannelsMatte};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(displayChannelsOfEntry(i), channels[i]) << i;
    // An index just past either end falls back to RGB.
    EXPECT_EQ(displayChannelsOfEntry(7), eDisplayChannelsRGB);
    EXPECT_EQ(displayChannelsOfEntry(-1), eDisplayChannelsRGB);
}

}  // namespace
}  // namespace Ombrix::Test
