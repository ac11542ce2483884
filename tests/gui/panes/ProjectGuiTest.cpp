#include <QSignalSpy>

#include "engine/knobs/types/KnobColor.h"
#include "gui/panes/AddFormatDialog.h"
#include "gui/panes/ProjectGui.h"
#include "gui/widgets/SpinBox.h"
#include "tests/gui/panes/PaneFixture.h"
#include "tests/support/RecordingHolder.h"

namespace Ombrix::Test {
namespace {

using ProjectGuiWindow = PaneFixture;

TEST_F(ProjectGuiWindow, OnePickerAtATimeTakesThePickedColourInEveryComponent) {
    RecordingHolder holder;
    const auto rgb = holder.add<KnobColor>("rgb", 3);
    const auto rgba = holder.add<KnobColor>("rgba", 4);
    ProjectGui* projectGui = gui->getProjectGui();
    QSignalSpy rgbPicking(rgb.get(), &KnobColor::pickingEnabled);

    projectGui->registerNewColorPicker(rgb);
    projectGui->setPickersColor(0.1, 0.2, 0.3, 0.4);
    EXPECT_DOUBLE_EQ(rgb->getValue(2), 0.3);

    projectGui->registerNewColorPicker(rgba);
    ASSERT_EQ(rgbPicking.count(), 1) << "the first picker is turned off";
    EXPECT_FALSE(rgbPicking.front().front().toBool());
    projectGui->setPickersColor(0.5, 0.6, 0.7, 0.8);
    EXPECT_DOUBLE_EQ(rgba->getValue(3), 0.8);
    EXPECT_DOUBLE_EQ(rgb->getValue(0), 0.1) << "only the registered picker changes";

    // A widget that unregisters itself while picking is turned off leaves the registry empty all the same.
    QObject::connect(rgba.get(), &KnobColor::pickingEnabled, [&](bool) { projectGui->removeColorPicker(rgba); });
    projectGui->clearColorPickers();
    EXPECT_FALSE(projectGui->hasPickers());
}

TEST_F(ProjectGuiWindow, TheNewFormatDialogStartsAtOneAndRefusesAZeroAspect) {
    AddFormatDialog dialog(nullptr, gui.get());
    dialog.show();
    const Format start = dialog.getFormat();
    EXPECT_EQ(start.width(), 1);
    EXPECT_EQ(start.height(), 1);
    EXPECT_EQ(start.getPixelAspectRatio(), 1.0);
    dialog.widthBox()->setValue(0);
    dialog.heightBox()->setValue(123456);
    dialog.pixelAspectBox()->setValue(0.0);
    const Format clamped = dialog.getFormat();
    EXPECT_EQ(clamped.width(), 1);
    EXPECT_EQ(clamped.height(), 99999);
    EXPECT_GT(clamped.getPixelAspectRatio(), 0);
    saveScreenshot("new_format_dialog");
}

TEST(ProjectGuiRules, ASavedColourCountsOnlyBeyondAToleranceOfTheDefault) {
    const float defaults[3] = {0.7f, 0.7f, 0.7f};
    const float near[3] = {0.74f, 0.66f, 0.7f};
    const float far[3] = {0.7f, 0.76f, 0.7f};
    EXPECT_FALSE(differsFromDefaultColor(near, defaults));
    EXPECT_TRUE(differsFromDefaultColor(far, defaults));
}

}  // namespace
}  // namespace Ombrix::Test
