#include <QGuiApplication>
#include <QRegExp>
#include <QTabWidget>
#include <QUndoStack>
#include <QVBoxLayout>
#include <QMenu>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include "engine/knobs/core/KnobI.h"
#include "gui/knobs/KnobGuiBool.h"
#include "gui/knobs/KnobGuiButton.h"
#include "gui/knobs/KnobGuiChoice.h"
#include "gui/knobs/KnobGuiColor.h"
#include "gui/knobs/KnobGuiValue.h"
#include "gui/panel/DockablePanel.h"
#include "gui/widgets/SmallWidgets.h"
#include "gui/window/Gui.h"
#include "tests/gui/knobs/KnobsFixture.h"

namespace Ombrix::Test {
namespace {

/// The colour at the centre of a widget, as the window draws it.
QColor centreColour(const QImage& window, QWidget* widget, QWidget* top) {
    const QPoint centre = widget->mapTo(top, widget->rect().center());
    return window.pixelColor(centre);
}

TEST_F(KnobsTest, EachAnimationStateHasItsOwnLook) {
    std::shared_ptr<KnobGuiBool> rows[4];
    for (int i = 0; i < 4; ++i) rows[i] = container->add<KnobGuiBool>(effect()->states[i]);
    const auto choice = container->add<KnobGuiChoice>(effect()->choice);
    const auto color = container->add<KnobGuiColor>(effect()->colorRGB);
    container->add<KnobGuiButton>(effect()->button);
    effect()->choice->populateChoices({ChoiceOption("a", "Add"), ChoiceOption("o", "Over")});
    effect()->colorRGB->setValues(0.8, 0.3, 0.05, ViewSpec::all(), eValueChangedReasonPluginEdited);
    setFrame(10);
    effect()->states[1]->setValueAtTime(5., true, ViewSpec::all(), 0);
    effect()->states[1]->setValueAtTime(20., false, ViewSpec::all(), 0);
    effect()->states[2]->setValueAtTime(10., true, ViewSpec::all(), 0);
    effect()->states[3]->setExpression(0, "frame > 5", false, false);
    setFrame(10);
    EXPECT_EQ(rows[0]->getCheckBox()->getAnimation(), 0);
    EXPECT_EQ(rows[1]->getCheckBox()->getAnimation(), 1);
    EXPECT_EQ(rows[2]->getCheckBox()->getAnimation(), 2);
    EXPECT_EQ(rows[3]->getCheckBox()->getAnimation(), 3);
    const QImage shot = screenshot("animation-states");
    std::set<QRgb> fills;
    for (auto& row : rows) fills.insert(centreColour(shot, row->getCheckBox(), container->window.get()).rgb());
    EXPECT_EQ(fills.size(), 4u) << "each state is drawn in a colour of its own";
    // The swatch shows the colour as displayed, inside its black frame.
    const QColor swatch = centreColour(shot, color->getColorLabel(), container->window.get());
    EXPECT_NEAR(swatch.redF(), colorToDisplay(0.8f), 0.01);
    EXPECT_NEAR(swatch.greenF(), colorToDisplay(0.3f), 0.01);
    // Every row's label carries the parameter's tooltip.
    EXPECT_THAT(container->labels[effect()->states[3]]->toolTip().toStdString(),
                testing::HasSubstr("ret = <b>frame &gt; 5</b>"));
}

/// Right-clicks `field` as a user does, and answers the texts of the menu that opens; saves a screenshot of it.
QStringList rightClickMenu(QWidget* field, const QString& shotName) {
    QStringList texts;
    // Looked for until it shows; after ten seconds whatever popup stands is closed, and the texts stay empty.
    QTimer poll;
    int polls = 0;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || !menu->isVisible()) {
            if (++polls > 500) {
                poll.stop();
                if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
            }
            return;
        }
        poll.stop();
        for (QAction* action : menu->actions()) {
            if (!action->isSeparator()) texts << action->text() + (action->isEnabled() ? "" : " (off)");
        }
        const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        const QByteArray folder = qgetenv("OMBRIX_TEST_SCREENSHOTS");
        if (!folder.isEmpty()) screen.save(QString::fromLocal8Bit(folder) + "/" + shotName + ".png");
        menu->close();
    });
    poll.start(20);
    const QPoint at = field->rect().center();
    QCursor::setPos(field->mapToGlobal(at));
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, field->mapToGlobal(at));
    QApplication::sendEvent(field, &event);
    poll.stop();
    return texts;
}

TEST_F(KnobsTest, RightClickShowsTheMenuOfTheClickedDimension) {
    // A range narrow enough for a slider, and so for the fold button.
    effect()->translate->setDisplayMinimumsAndMaximums({0., 0., 0.}, {100., 100., 100.});
    effect()->translate->setValue(5., ViewSpec::all(), 1);
    const auto gui = container->add<KnobGuiDouble>(effect()->translate);
    gui->expandAllDimensions();
    setFrame(10);
    container->window->show();
    processEvents();
    SpinBox* field = nullptr;
    gui->getSpinBox(2, &field);
    ASSERT_TRUE(field);
    EXPECT_EQ(field->objectName(), "dim-2");
    const QStringList expanded = rightClickMenu(field, "right-click-menu");
    EXPECT_TRUE(expanded.contains("Set Key (all dimensions)"));
    EXPECT_TRUE(expanded.contains("Set Key"));
    EXPECT_TRUE(expanded.contains("Set expression..."));

    // Folded into one field: only the entries for all dimensions; a disabled parameter greys its edits out.
    gui->foldAllDimensions();
    ASSERT_FALSE(gui->getAllDimensionsVisible());
    for (int d = 0; d < 3; ++d) effect()->translate->setEnabled(d, false);
    processEvents();
    gui->getSpinBox(0, &field);
    const QStringList folded = rightClickMenu(field, "right-click-menu-folded");
    EXPECT_TRUE(folded.contains("Set Key (all dimensions) (off)"));
    EXPECT_FALSE(folded.contains("Set Key (off)"));
    EXPECT_FALSE(folded.contains("Set expression... (off)"));
    EXPECT_TRUE(folded.contains("Copy"));

    // Secret parameters show no menu.
    effect()->translate->setSecret(true);
    gui->showRightClickMenuForDimension(QPoint(), 2);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);

    // In a viewer's tool bar only the tool bar's flag counts: the settings of the next paint stroke are hidden from
    // the node's panel and shown there, and so is their menu, for all dimensions from the colour's swatch.
    TestContainer toolBar;
    toolBar.viewerToolBar = true;
    effect()->colorRGB->setSecret(true);
    const auto swatchGui = toolBar.add<KnobGuiColor>(effect()->colorRGB);
    toolBar.window->show();
    processEvents();
    ASSERT_TRUE(swatchGui->getColorLabel());
    const QStringList onSwatch = rightClickMenu(swatchGui->getColorLabel(), "right-click-menu-tool-bar");
    EXPECT_TRUE(onSwatch.contains("Reset to default (all dimensions)")) << onSwatch.join(", ").toStdString();
    effect()->colorRGB->setInViewerContextSecret(true);
    swatchGui->showRightClickMenuForDimension(QPoint(), -1);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

}  // namespace
}  // namespace Ombrix::Test

namespace Ombrix::Test {
namespace {

/// The widget of `knob` in `panel`, as its type.
template <typename Widget>
std::shared_ptr<Widget> widgetOf(const DockablePanel& panel, const KnobIPtr& knob) {
    return std::dynamic_pointer_cast<Widget>(panel.getKnobGui(knob));
}

TEST_F(KnobsTest, NodePanelShowsTheWidgetsAndUndoesTheirEdits) {
    Gui window(nullptr);
    auto* bin = new QWidget(&window);
    auto* binLayout = new QVBoxLayout(bin);
    window.setCentralWidget(bin);
    window.resize(560, 760);
    auto undo = std::make_shared<QUndoStack>();
    DockablePanel panel(&window, effect().get(), binLayout, DockablePanel::eHeaderModeFull, false, undo,
                        "KnobsEffect1", "Parameters for widget tests.", bin);
    binLayout->insertWidget(0, &panel);
    effect()->choice->populateChoices({ChoiceOption("a", "Add"), ChoiceOption("o", "Over")});
    effect()->colorRGBA->setValues(0.9, 0.4, 0.1, 1., ViewSpec::all(), eValueChangedReasonPluginEdited);
    panel.initializeKnobs();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    processEvents();

    const auto check = widgetOf<KnobGuiBool>(panel, effect()->check);
    const auto choice = widgetOf<KnobGuiChoice>(panel, effect()->choice);
    const auto color = widgetOf<KnobGuiColor>(panel, effect()->colorRGBA);
    ASSERT_TRUE(check && choice && color && widgetOf<KnobGuiButton>(panel, effect()->toggle));
    for (auto* tabs : panel.findChildren<QTabWidget*>()) {
        for (int i = 0; i < tabs->count(); ++i) {
            if (tabs->tabText(i) == "Settings") tabs->setCurrentIndex(i);
        }
    }
    processEvents();
    const QByteArray folder = qgetenv("OMBRIX_TEST_SCREENSHOTS");
    if (!folder.isEmpty()) window.grab().save(QString::fromLocal8Bit(folder) + "/node-panel.png");

    // The panel's own label row negates the check box; each edit is a step of the panel's history.
    QWidget* label = nullptr;
    for (auto* candidate : panel.findChildren<ClickableLabel*>()) {
        if (candidate->isVisible() && candidate->text().remove(QRegExp("<[^>]*>")).trimmed() == "g") {
            label = candidate;
        }
    }
    ASSERT_TRUE(label);
    QTest::mouseClick(label, Qt::LeftButton, Qt::NoModifier, label->rect().center());
    EXPECT_TRUE(effect()->check->getValue());
    choice->getComboBox()->setCurrentIndex(1);
    EXPECT_EQ(effect()->choice->getValue(), 1);
    EXPECT_EQ(undo->count(), 2);
    undo->undo();
    undo->undo();
    EXPECT_FALSE(effect()->check->getValue());
    EXPECT_EQ(effect()->choice->getValue(), 0);
    EXPECT_FALSE(check->getCheckBox()->isChecked());
}

}  // namespace
}  // namespace Ombrix::Test
