// The dope sheet's rows in the real window: which nodes get rows, where clips start, how keys show, and how rows
// follow renames and panels.

#include <gmock/gmock.h>

#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QTimer>

#include "engine/animation/Curve.h"
#include "gui/knobs/KnobGui.h"
#include "gui/panel/DockablePanel.h"
#include "tests/gui/dopesheet/DopeSheetScene.h"

namespace Ombrix::Test {
namespace {

using testing::ElementsAre;
using testing::Pair;

QColor colourAt(const QImage& image, const QPoint& at) {
    return image.pixelColor(at);
}

TEST(DopeSheetRows, ReaderClipsKeysRenamesAndPanels) {
    GuiApp program;
    const int status = program.run({}, [](GuiApp& app) {
        DopeSheetScene scene(app);
        const NodePtr read = scene.reader(20);
        ASSERT_TRUE(read);
        scene.intKnob(read, "startingTime")->setValue(10, ViewSpec::all(), 0, eValueChangedReasonOmbrixGuiEdited,
                                                     nullptr);
        const NodePtr offset = scene.create(kPluginIdOfxTimeOffset);
        ASSERT_TRUE(offset);
        offset->connectInput(read, 0);
        scene.intKnob(offset, "timeOffset")->setValue(5, ViewSpec::all(), 0, eValueChangedReasonOmbrixGuiEdited,
                                                      nullptr);
        const NodePtr transform = scene.create(kPluginIdOfxTransform);
        ASSERT_TRUE(transform);
        const auto rotate = scene.doubleKnob(transform, "rotate");
        rotate->setValueAtTime(5, 10., ViewSpec::all(), 0);
        rotate->setValueAtTime(12, 20., ViewSpec::all(), 0);
        rotate->setInterpolationAtTime(eCurveChangeReasonFromEngine, ViewSpec::all(), 0, 5, eKeyframeTypeLinear,
                                       nullptr);
        rotate->setInterpolationAtTime(eCurveChangeReasonFromEngine, ViewSpec::all(), 0, 12, eKeyframeTypeConstant,
                                       nullptr);

        // Nothing shows until the panels open.
        EXPECT_FALSE(scene.row(read));
        scene.open(read);
        scene.open(offset);
        scene.open(transform);
        const DSNodePtr readRow = scene.row(read), offsetRow = scene.row(offset), transformRow = scene.row(transform);
        ASSERT_TRUE(readRow && offsetRow && transformRow);
        EXPECT_EQ(readRow->getItemType(), eDopeSheetItemTypeReader);
        EXPECT_EQ(offsetRow->getItemType(), eDopeSheetItemTypeTimeOffset);
        EXPECT_EQ(transformRow->getItemType(), eDopeSheetItemTypeCommon);

        // The reader's clip starts at its starting time and holds its 20 frames; the time offset shifts it by 5,
        // and the reader's row sits under the offset's.
        double first = 0, second = 0;
        ASSERT_TRUE(scene.view->getNodeRange(readRow.get(), &first, &second));
        EXPECT_EQ(first, 10);
        EXPECT_EQ(second, 30);
        ASSERT_TRUE(scene.view->getNodeRange(offsetRow.get(), &first, &second));
        EXPECT_EQ(first, 15);
        EXPECT_EQ(second, 35);
        EXPECT_EQ(readRow->getTreeItem()->parent(), offsetRow->getTreeItem());
        scene.intKnob(read, "startingTime")->setValue(3, ViewSpec::all(), 0, eValueChangedReasonOmbrixGuiEdited,
                                                     nullptr);
        QApplication::processEvents();
        ASSERT_TRUE(scene.view->getNodeRange(offsetRow.get(), &first, &second));
        EXPECT_EQ(first, 8) << "the offset's clip follows its reader";

        // Only the animated parameter shows; its keys are drawn at their frames with the image of their type.
        const DSKnobPtr rotateRow = scene.knobRow(transform, "rotate", 0);
        const DSKnobPtr translateRoot = scene.knobRow(transform, "translate", -1);
        ASSERT_TRUE(rotateRow && translateRoot);
        EXPECT_FALSE(rotateRow->getTreeItem()->isHidden());
        EXPECT_TRUE(translateRoot->getTreeItem()->isHidden());
        scene.view->centerOn(0, 40);
        const QImage image = scene.grab();
        GuiApp::save(image, "dopesheet_rows");
        const QPoint viewOrigin = scene.view->mapTo(scene.editor, QPoint(0, 0));
        const QColor linear = colourAt(image, viewOrigin + scene.keyPoint(5, rotateRow));
        const QColor constant = colourAt(image, viewOrigin + scene.keyPoint(12, rotateRow));
        const QColor between = colourAt(image, viewOrigin + scene.keyPoint(8.5, rotateRow));
        EXPECT_EQ(linear, QColor(220, 190, 90)) << "a linear key";
        EXPECT_EQ(constant, QColor(200, 200, 200)) << "a constant key";
        EXPECT_NE(between, linear);
        EXPECT_NE(between, constant);
        // The node row shows the keys rolled up at the same frames.
        const QColor rolled = colourAt(image, viewOrigin + scene.rowPoint(5, transformRow->getTreeItem()));
        EXPECT_EQ(rolled, QColor(170, 170, 170));

        // Renaming the node renames its row; closing its panel removes its rows.
        scene.item(transform)->setName(QStringLiteral("Spin"));
        QApplication::processEvents();
        EXPECT_EQ(transformRow->getTreeItem()->text(0), QStringLiteral("Spin"));
        scene.close(transform);
        EXPECT_FALSE(scene.row(transform));
        EXPECT_EQ(scene.tree->findItems(QStringLiteral("Spin"), Qt::MatchExactly | Qt::MatchRecursive).size(), 0);
        scene.open(transform);
        EXPECT_TRUE(scene.row(transform));
        EXPECT_EQ(scene.model->getItemNodeMap().size(), 3u) << "opening again gives one set of rows";

        // Parameters rebuilt in the panel: the rows follow the new widgets.
        scene.item(transform)->getSettingsPanel()->refreshGuiForKnobsChanges(false);
        QApplication::processEvents();
        const DSKnobPtr rebuilt = scene.knobRow(transform, "rotate", 0);
        ASSERT_TRUE(rebuilt && rebuilt->getKnobGui());
        EXPECT_EQ(std::static_pointer_cast<KnobGuiI>(rebuilt->getKnobGui()), rotate->getKnobGuiPointer());
        EXPECT_EQ(scene.model->getItemNodeMap().size(), 3u);
    });
    EXPECT_EQ(status, 0);
}

// The view paints strip by strip and leaves out what lies outside a strip: a repaint of any part of it must give
// the pixels of a whole repaint, with keys, clips, their texts and the separations cut by strips of any height.
TEST(DopeSheetRows, APartRepaintedAloneShowsThePixelsOfAWholeRepaint) {
    GuiApp program;
    const int status = program.run({}, [](GuiApp& app) {
        DopeSheetScene scene(app);
        const NodePtr read = scene.reader(12);
        ASSERT_TRUE(read);
        std::vector<NodePtr> transforms;
        for (int n = 0; n < 3; ++n) {
            const NodePtr transform = scene.create(kPluginIdOfxTransform);
            ASSERT_TRUE(transform);
            const auto translate = scene.doubleKnob(transform, "translate");
            for (int t = 0; t < 30; t += 2 + n) {
                translate->setValueAtTime(t, t, ViewSpec::all(), 0);
                translate->setValueAtTime(t + 1, -t, ViewSpec::all(), 1);
            }
            scene.doubleKnob(transform, "rotate")->setValueAtTime(7 + n, 1., ViewSpec::all(), 0);
            transforms.push_back(transform);
        }
        scene.open(read);
        for (const NodePtr& transform : transforms) scene.open(transform);
        // One key selected alone writes its time beside it; the reader's clip is selected with it.
        const DSKnobPtr rotateRow = scene.knobRow(transforms[1], "rotate", 0);
        ASSERT_TRUE(rotateRow);
        std::vector<DopeSheetKey> keys;
        scene.model->getSelectionModel()->makeDopeSheetKeyframesForKnob(rotateRow, &keys);
        ASSERT_EQ(keys.size(), 1u);
        scene.model->getSelectionModel()->makeSelection(keys, {scene.row(read)},
                                                        DopeSheetSelectionModel::eSelectionTypeClear);
        scene.view->centerOn(-2, 32);
        scene.refresh();

        const QSize size = scene.view->size();
        QImage whole(size, QImage::Format_ARGB32_Premultiplied);
        whole.fill(Qt::magenta);
        {
            QPainter painter(&whole);
            scene.view->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
        }
        const QPoint selected = scene.keyPoint(8, rotateRow);
        EXPECT_EQ(whole.pixelColor(selected), QColor(255, 200, 60)) << "the selected key is drawn";
        for (const int strip : {1, 13, 37, 200}) {
            QImage parts(size, QImage::Format_ARGB32_Premultiplied);
            parts.fill(Qt::magenta);
            {
                QPainter painter(&parts);
                for (int y = 0; y < size.height(); y += strip) {
                    const QRect part(0, y, size.width(), std::min(strip, size.height() - y));
                    scene.view->render(&painter, part.topLeft(), QRegion(part), QWidget::DrawChildren);
                }
            }
            if (parts != whole) GuiApp::save(parts, QStringLiteral("dopesheet_strips_%1").arg(strip));
            EXPECT_TRUE(parts == whole) << "strips of " << strip << " rows";
        }

        // A node row rolls up the keys of one frame into one, selected when any of them is: at frame 7 of the
        // first transform its rotation's selected key meets an unselected key of the translation's second part.
        const DSKnobPtr firstRotate = scene.knobRow(transforms[0], "rotate", 0);
        const DSKnobPtr translateRoot = scene.knobRow(transforms[0], "translate", -1);
        ASSERT_TRUE(firstRotate && translateRoot);
        keys.clear();
        scene.model->getSelectionModel()->makeDopeSheetKeyframesForKnob(firstRotate, &keys);
        ASSERT_EQ(keys.size(), 1u);
        scene.model->getSelectionModel()->makeSelection(keys, {}, DopeSheetSelectionModel::eSelectionTypeClear);
        scene.refresh();
        const QImage rolled = scene.view->grab().toImage();
        QTreeWidgetItem* nodeItem = scene.row(transforms[0])->getTreeItem();
        EXPECT_EQ(rolled.pixelColor(scene.rowPoint(7, nodeItem)), QColor(255, 200, 60)) << "rolled up with a selected key";
        EXPECT_EQ(rolled.pixelColor(scene.rowPoint(5, nodeItem)), QColor(170, 170, 170)) << "rolled up, none selected";
        EXPECT_EQ(rolled.pixelColor(scene.rowPoint(7, translateRoot->getTreeItem())), QColor(170, 170, 170))
            << "the translation's own roll-up has no selected key at frame 7";
    });
    EXPECT_EQ(status, 0);
}

TEST(DopeSheetRows, TheContextMenuOffersEditInterpolationAndViewWithTheirKeys) {
    GuiApp program;
    const int status = program.run({}, [](GuiApp& app) {
        DopeSheetScene scene(app);
        QStringList titles;
        QStringList interpolation;
        QTimer::singleShot(300, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu) return;
            for (QAction* action : menu->actions()) {
                titles << action->text();
                if (action->text() == QStringLiteral("Interpolation")) {
                    menu->setActiveAction(action);
                    for (QAction* entry : action->menu()->actions()) {
                        interpolation << entry->text() + QStringLiteral(" ") + entry->shortcut().toString();
                    }
                }
            }
            QTimer::singleShot(400, [menu] {
                GuiApp::save(QGuiApplication::primaryScreen()->grabWindow(0).toImage(), "dopesheet_context_menu");
                menu->close();
            });
        });
        const QPoint at = scene.view->rect().center();
        scene.send(QEvent::MouseButtonPress, at, Qt::RightButton, Qt::RightButton);
        EXPECT_EQ(titles, (QStringList{"Edit", "Interpolation", "View"}));
        EXPECT_THAT(interpolation, testing::Contains(QStringLiteral("Constant Interpolation K")));
        EXPECT_THAT(interpolation, testing::Contains(QStringLiteral("Break X")));
        EXPECT_EQ(interpolation.size(), 7);
    });
    EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace Ombrix::Test
