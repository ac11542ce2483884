/*
 * Makes rows for parameters of many types through the panel fixture and checks by class name which
 * editor the factory chose for each. A page must get no editor, and two requests for the same
 * parameter must give two separate editors. The rows stay in the fixture's container until its
 * teardown.
 */
#include <gmock/gmock.h>

#include <QSignalSpy>
#include <QTest>

#include "gui/knobs/KnobGuiFile.h"
#include "gui/knobs/KnobGuiGroup.h"
#include "gui/knobs/KnobGuiParametric.h"
#include "gui/knobs/KnobGuiPath.h"
#include "gui/knobs/KnobGuiSeparator.h"
#include "gui/knobs/KnobGuiString.h"
#include "gui/knobs/KnobGuiTable.h"
#include "gui/knobs/KnobGuiValue.h"
#include "gui/widgets/Button.h"
#include "gui/widgets/ScaleSlider.h"
#include "tests/gui/knobs2/PanelFixture.h"

namespace Ombrix::Test {

class Panel : public PanelFixture {};

TEST_F(Panel, EveryTypeGetsItsEditorAndPagesGetNone) {
    struct Case {
        KnobIPtr knob;
        const char* widget;
    };
    const auto path = holder.add<KnobPath>("searchPath");
    const auto variables = holder.add<KnobPath>("variables");
    variables->setMultiPath(true);
    const auto text = holder.add<KnobString>("notes");
    text->setAsMultiLine();
    text->setUsesRichText(true);
    const auto parametric = holder.add<KnobParametric>("lookup", 3);
    const Case cases[] = {
        {holder.add<KnobInt>("count"), "Ombrix::KnobGuiInt"},
        {holder.add<KnobDouble>("size", 2), "Ombrix::KnobGuiDouble"},
        {holder.add<KnobFile>("file"), "Ombrix::KnobGuiFile"},
        {holder.add<KnobOutputFile>("output"), "Ombrix::KnobGuiOutputFile"},
        {holder.add<KnobString>("name"), "Ombrix::KnobGuiString"},
        {text, "Ombrix::KnobGuiString"},
        {holder.add<KnobSeparator>("line"), "Ombrix::KnobGuiSeparator"},
        {holder.add<KnobGroup>("group"), "Ombrix::KnobGuiGroup"},
        {path, "Ombrix::KnobGuiPath"},
        {variables, "Ombrix::KnobGuiPath"},
        {holder.add<KnobLayers>("layers"), "Ombrix::KnobGuiLayers"},
        {parametric, "Ombrix::KnobGuiParametric"},
    };
    for (const Case& c : cases) {
        const KnobGuiPtr gui = row(c.knob);
        ASSERT_TRUE(gui) << c.knob->getName();
        // The name comes from Qt's run-time meta-object, so it is that of the object really made,
        // namespace included, and not of the KnobGui pointer that holds it.
        EXPECT_STREQ(gui->metaObject()->className(), c.widget) << c.knob->getName();
    }
    EXPECT_FALSE(KnobGuiFactory::createGuiForKnob(holder.add<KnobPage>("page"), container.get()));
    // Called without row(), so neither editor is initialized or placed in the form. Both pointers
    // live until the comparison ends, so equal addresses could only mean one shared editor.
    EXPECT_NE(KnobGuiFactory::createGuiForKnob(cases[0].knob, container.get()),
              KnobGuiFactory::createGuiForKnob(cases[0].knob, container.get()));
    window()->resize(700, 900);
    screenshot("panel-every-type");
}

}  // namespace Ombrix::Test
