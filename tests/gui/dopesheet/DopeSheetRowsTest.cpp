// The dope sheet's rows in the real window: which nodes get rows, where clips start, how keys show, and how rows
// follow renames and panels.

#include <gmock/gmock.h>

#include <limits>

#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QTimer>

#include "engine/animation/Curve.h"
#include "engine/group/NodeGroup.h"
#include "engine/node/RenderingFlagSetter.h"
#include "engine/python/Interpreter.h"
#include "gui/knobs/KnobGui.h"
#include "gui/panel/DockablePanel.h"
#include "gui/window/StandardPanes.h"
#include "tests/gui/dopesheet/DopeSheetScene.h"

namespace Ombrix::Test {
namespace {

using testing::ElementsAre;
using testing::Pair;

QColor colourAt(const QImage& image, const QPoint& at) {
    return image.pixelColor(at);
}

TEST(DopeSheetRows, ReaderClipsKeysRenamesAndPanels) {
    withDopeSheet([](DopeSheetScene& scene) {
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
}

// A time offset's clip is the reader's that it reads through the nodes above it, rows or not: a connection made
// or broken between two nodes without a row moves it too.
TEST(DopeSheetRows, ATimeOffsetsClipFollowsConnectionsBetweenNodesWithoutRows) {
    withDopeSheet([](DopeSheetScene& scene) {
        const NodePtr read = scene.reader(20);
        const NodePtr a = scene.create(kPluginIdOfxTransform), b = scene.create(kPluginIdOfxTransform);
        const NodePtr offset = scene.create(kPluginIdOfxTimeOffset);
        ASSERT_TRUE(read && a && b && offset);
        scene.intKnob(read, "startingTime")->setValue(10, ViewSpec::all(), 0, eValueChangedReasonOmbrixGuiEdited,
                                                     nullptr);
        scene.intKnob(offset, "timeOffset")->setValue(5, ViewSpec::all(), 0, eValueChangedReasonOmbrixGuiEdited,
                                                      nullptr);
        ASSERT_TRUE(a->connectInput(read, 0) && offset->connectInput(b, 0));
        scene.open(read);
        scene.open(offset);
        const DSNodePtr offsetRow = scene.row(offset);
        ASSERT_TRUE(offsetRow && scene.row(read));
        ASSERT_FALSE(scene.row(a) || scene.row(b));
        const auto clip = [&] {
            double first = 0, last = 0;
            scene.view->getNodeRange(offsetRow.get(), &first, &last);
            return std::make_pair(first, last);
        };
        EXPECT_EQ(clip(), std::make_pair(0., 0.)) << "no reader above";

        ASSERT_TRUE(b->connectInput(a, 0));
        QApplication::processEvents();
        EXPECT_EQ(clip(), std::make_pair(15., 35.)) << "joined to the reader through A and B";
        // Further up, on a node that the join brought above the offset.
        a->disconnectInput(0);
        QApplication::processEvents();
        EXPECT_EQ(clip(), std::make_pair(0., 0.)) << "the reader taken away above A";
    });
}

// Keys set and removed from the parameter while its node renders wait in the widget's curve: the node's row shows
// and hides at once, and stays so when the render ends and the keys reach the parameter without a key signal.
TEST(DopeSheetRows, KeysSetOrRemovedDuringARenderShowOrHideTheNodesRow) {
    withDopeSheet([](DopeSheetScene& scene) {
        const NodePtr transform = scene.create(kPluginIdOfxTransform);
        ASSERT_TRUE(transform);
        scene.open(transform);
        const DSNodePtr row = scene.row(transform);
        const DSKnobPtr rotate = scene.knobRow(transform, "rotate", 0);
        ASSERT_TRUE(row && rotate);
        EXPECT_TRUE(row->getTreeItem()->isHidden()) << "no animation yet";
        {
            const RenderingFlagSetter rendering(transform);
            rotate->getKnobGui()->setKeyframe(10, KeyFrame(10, 1.), 0, ViewSpec(0));
            QApplication::processEvents();
            EXPECT_FALSE(row->getTreeItem()->isHidden()) << "during the render";
            EXPECT_FALSE(rotate->getTreeItem()->isHidden());
        }
        transform->dequeueActions();
        QApplication::processEvents();
        ASSERT_EQ(scene.keys(transform, "rotate").size(), 1u);
        EXPECT_FALSE(row->getTreeItem()->isHidden()) << "after the render";
        EXPECT_TRUE(row->getTreeItem()->data(0, kItemVisibleRole).toBool());
        // Its last key removed during another render hides the row again, for good.
        {
            const RenderingFlagSetter rendering(transform);
            rotate->getKnobGui()->removeKeyFrame(10, 0, ViewSpec(0));
            QApplication::processEvents();
            EXPECT_TRUE(row->getTreeItem()->isHidden()) << "during the render";
        }
        transform->dequeueActions();
        QApplication::processEvents();
        EXPECT_TRUE(scene.keys(transform, "rotate").empty());
        EXPECT_TRUE(row->getTreeItem()->isHidden()) << "after the render";
    });
}

// The view paints strip by strip and leaves out what lies outside a strip: a repaint of any part of it must give
// the pixels of a whole repaint, with keys, clips, their texts and the separations cut by strips of any height.
TEST(DopeSheetRows, APartRepaintedAloneShowsThePixelsOfAWholeRepaint) {
    withDopeSheet([](DopeSheetScene& scene) {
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
}

// Where the view paints into a plain picture it writes the keys' pixels itself; through a clip of several
// rectangles it leaves every key to the painter. Both must give the same picture, pixel for pixel, in both kinds of
// 32-bit pictures, with keys of every kind, overlapping keys, clips, a group, selections, a rubber band and
// collapsed rows; and a part painted alone changes no pixel outside it.
TEST(DopeSheetRows, KeysWrittenIntoThePictureGiveThePaintersOwnPixels) {
    withDopeSheet([](DopeSheetScene& scene) {
        const NodePtr groupNode = scene.create(kPluginIdGroup);
        ASSERT_TRUE(groupNode && groupNode->isEffectGroup());
        const auto group = std::dynamic_pointer_cast<NodeGroup>(groupNode->getEffectInstance());
        scene.window->addGroupGui(createNodeGraphPane(scene.window, group), scene.window->getAnchor());
        const NodePtr inner = scene.create(kPluginIdOfxTransform, group);
        ASSERT_TRUE(inner);
        for (int t = 3; t < 25; t += 3) scene.doubleKnob(inner, "rotate")->setValueAtTime(t, t, ViewSpec::all(), 0);
        const NodePtr read = scene.reader(12);
        ASSERT_TRUE(read);
        scene.intKnob(read, "startingTime")->setValue(4, ViewSpec::all(), 0, eValueChangedReasonOmbrixGuiEdited,
                                                     nullptr);
        const KeyframeTypeEnum types[] = {eKeyframeTypeConstant, eKeyframeTypeLinear, eKeyframeTypeSmooth,
                                          eKeyframeTypeCatmullRom, eKeyframeTypeCubic, eKeyframeTypeHorizontal,
                                          eKeyframeTypeFree, eKeyframeTypeBroken};
        std::vector<NodePtr> transforms;
        for (int n = 0; n < 3; ++n) {
            const NodePtr transform = scene.create(kPluginIdOfxTransform);
            ASSERT_TRUE(transform);
            const auto translate = scene.doubleKnob(transform, "translate");
            int i = 0;
            for (int t = 0; t < 40; t += 1 + n) {
                translate->setValueAtTime(t, t, ViewSpec::all(), 0);
                translate->setInterpolationAtTime(eCurveChangeReasonFromEngine, ViewSpec::all(), 0, t, types[i++ % 8],
                                                  nullptr);
                // Half a frame apart: the keys overlap once the view is zoomed out.
                translate->setValueAtTime(t + 0.5, -t, ViewSpec::all(), 1);
            }
            scene.doubleKnob(transform, "rotate")->setValueAtTime(7 + n, 1., ViewSpec::all(), 0);
            transforms.push_back(transform);
        }
        for (const NodePtr& node : {groupNode, inner, read}) scene.open(node);
        for (const NodePtr& transform : transforms) scene.open(transform);
        scene.view->centerOn(-3, 42);

        QSize size = scene.view->size();
        // Each region in turn into one picture: the view paints only what a region holds.
        const auto paint = [&](QImage::Format format, std::initializer_list<QRegion> regions) {
            QImage image(size, format);
            image.fill(Qt::magenta);
            QPainter painter(&image);
            for (const QRegion& region : regions) {
                scene.view->render(&painter, region.boundingRect().topLeft(), region, QWidget::DrawChildren);
            }
            painter.end();
            return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        };
        const auto check = [&](const char* what) {
            scene.refresh();
            // The whole view through two clips of two opposite quarters each: the same pixels, but clips the view
            // does not write into itself. (Rectangles that tile the whole view would make one rectangle again.)
            const int w = size.width(), h = size.height(), w2 = w / 2, h2 = h / 2;
            const QRegion across = QRegion(0, 0, w2, h2) + QRegion(w2, h2, w - w2, h - h2);
            const QRegion down = QRegion(w2, 0, w - w2, h2) + QRegion(0, h2, w2, h - h2);
            const QImage painted = paint(QImage::Format_ARGB32_Premultiplied, {across, down});
            for (const QImage::Format format : {QImage::Format_ARGB32_Premultiplied, QImage::Format_RGB32}) {
                const QImage written = paint(format, {QRect(QPoint(), size)});
                if (written != painted) {
                    GuiApp::save(written, QStringLiteral("dopesheet_written_%1").arg(what));
                    GuiApp::save(painted, QStringLiteral("dopesheet_painted_%1").arg(what));
                }
                EXPECT_TRUE(written == painted) << what << ", picture format " << format;
            }
            // Parts that cut rows and keys at their edges, down to a single line or column of pixels.
            for (const QRect& part : {QRect(size.width() / 3, 50, size.width() / 3, 101),
                                      QRect(0, size.height() / 2 + 5, size.width(), 1),
                                      QRect(size.width() - 1, 0, 1, size.height())}) {
                const QImage alone = paint(QImage::Format_ARGB32_Premultiplied, {part});
                bool outside = true;
                for (int y = 0; y < size.height() && outside; ++y) {
                    for (int x = 0; x < size.width() && outside; ++x) {
                        if (part.contains(x, y)) continue;
                        outside = alone.pixel(x, y) == QColor(Qt::magenta).rgba();
                    }
                }
                EXPECT_TRUE(outside) << what << ": a part painted alone leaves the rest";
                EXPECT_TRUE(alone.copy(part) == painted.copy(part)) << what << ": a part painted alone";
            }
            // Pictures of a higher density, shifted so that the view is cut at their edges, reached through a
            // scale or a half-pixel shift, or under a clip of the painter's own.
            struct Target {
                const char* name;
                qreal ratio;
                QPoint offset;
                QTransform transform;
                QRect clip;
            };
            const QRect clip(size.width() / 4 + 3, 37, size.width() / 2, size.height() / 2);
            const Target targets[] = {
                {"double density", 2., {}, {}, {}},
                {"cut at the top left", 1., {-9, -5}, {}, {}},
                {"cut at the bottom right", 1., {13, 21}, {}, {}},
                {"scaled", 1., {}, QTransform::fromScale(1.5, 0.75), {}},
                {"half a pixel", 1., {}, QTransform::fromTranslate(0.5, 0.5), {}},
                {"shifted and clipped by the painter", 1., {}, QTransform::fromTranslate(-31, 17), clip},
            };
            for (const Target& target : targets) {
                const auto paintOn = [&](std::initializer_list<QRegion> regions) {
                    QImage image(size * target.ratio, QImage::Format_ARGB32_Premultiplied);
                    image.setDevicePixelRatio(target.ratio);
                    image.fill(Qt::magenta);
                    QPainter painter(&image);
                    painter.setTransform(target.transform);
                    if (target.clip.isValid()) painter.setClipRect(target.clip);
                    for (const QRegion& region : regions) {
                        scene.view->render(&painter, target.offset + region.boundingRect().topLeft(), region,
                                           QWidget::DrawChildren);
                    }
                    painter.end();
                    return image;
                };
                const QImage through = paintOn({across, down});
                const QImage direct = paintOn({QRect(QPoint(), size)});
                if (direct != through) {
                    GuiApp::save(direct, QStringLiteral("dopesheet_written_%1_%2").arg(what, target.name));
                    GuiApp::save(through, QStringLiteral("dopesheet_painted_%1_%2").arg(what, target.name));
                }
                EXPECT_TRUE(direct == through) << what << ", " << target.name;
            }
        };
        check("plain");

        // One key selected alone writes its time; the reader's clip is selected with it.
        const DSKnobPtr rotateRow = scene.knobRow(transforms[1], "rotate", 0);
        ASSERT_TRUE(rotateRow);
        std::vector<DopeSheetKey> keys;
        scene.model->getSelectionModel()->makeDopeSheetKeyframesForKnob(rotateRow, &keys);
        ASSERT_EQ(keys.size(), 1u);
        scene.model->getSelectionModel()->makeSelection(keys, {scene.row(read)},
                                                        DopeSheetSelectionModel::eSelectionTypeClear);
        check("single");

        scene.tree->collapseItem(scene.row(transforms[2])->getTreeItem());
        scene.tree->collapseItem(scene.knobRow(transforms[0], "translate", -1)->getTreeItem());
        check("collapsed");

        // Many keys selected, with the box around them, and a rubber band being dragged over others.
        const DSKnobPtr translate = scene.knobRow(transforms[1], "translate", 0);
        ASSERT_TRUE(translate);
        keys.clear();
        scene.model->getSelectionModel()->makeDopeSheetKeyframesForKnob(translate, &keys);
        scene.model->getSelectionModel()->makeSelection(keys, {}, DopeSheetSelectionModel::eSelectionTypeClear);
        const QPoint from = scene.keyPoint(9.5, scene.knobRow(transforms[1], "translate", 1)) + QPoint(0, -30);
        scene.send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        for (int i = 1; i <= 6; ++i) {
            scene.send(QEvent::MouseMove, from + QPoint(i * 30, i * 20), Qt::NoButton, Qt::LeftButton);
        }
        check("rubber band");
        scene.send(QEvent::MouseButtonRelease, from + QPoint(180, 120), Qt::LeftButton, Qt::NoButton);

        scene.view->centerOn(-40, 120);
        check("zoomed out");

        // A view large enough that its lines are laid by several threads (two million pixels and more).
        scene.window->resize(3800, 3200);
        const auto large = [&] { return scene.view->width() * scene.view->height() >= 2000000; };
        GuiApp::waitFor(large);
        ASSERT_TRUE(large()) << scene.view->width() << " x " << scene.view->height();
        size = scene.view->size();
        scene.view->centerOn(-3, 42);
        check("tall");
    });
}

// A node's colour, set by a script or in its panel, shows on its rows and its clip at once: on the screen, not only
// in a picture drawn anew.
TEST(DopeSheetRows, ANewNodeColourShowsOnTheScreenAtOnce) {
    withDopeSheet([](DopeSheetScene& scene) {
        const NodePtr read = scene.reader(20);
        ASSERT_TRUE(read);
        scene.open(read);
        scene.view->centerOn(0, 40);
        const DSNodePtr row = scene.row(read);
        ASSERT_TRUE(row);
        scene.window->raise();
        scene.window->activateWindow();
        const QPoint onClip = scene.view->mapToGlobal(scene.rowPoint(10, row->getTreeItem()));
        const QRect item = scene.tree->visualItemRect(row->getTreeItem());
        const QPoint onRow = scene.tree->viewport()->mapToGlobal(QPoint(item.right() - 10, item.center().y()));
        const auto onScreen = [](const QPoint& at) {
            return QGuiApplication::primaryScreen()->grabWindow(0, at.x(), at.y(), 1, 1).toImage().pixelColor(0, 0);
        };
        // The screen shows what the view and the tree draw now, at both points.
        const auto onScreenAsDrawn = [&] {
            const QImage drawn = scene.view->grab().toImage();
            const QImage tree = scene.tree->viewport()->grab().toImage();
            return onScreen(onClip) == drawn.pixelColor(scene.view->mapFromGlobal(onClip)) &&
                   onScreen(onRow) == tree.pixelColor(scene.tree->viewport()->mapFromGlobal(onRow));
        };
        scene.refresh();
        ASSERT_TRUE(QTest::qWaitFor(onScreenAsDrawn, 5000));
        const QColor clipBefore = onScreen(onClip), rowBefore = onScreen(onRow);
        std::string error, output;
        ASSERT_TRUE(Python::interpretPythonScript("app1." + read->getScriptName() + ".setColor(0.9, 0.1, 0.1)\n",
                                                  &error, &output))
            << error;
        // However long the screen takes to show a repaint, it shows one without anything else asking for it.
        (void)QTest::qWaitFor([&] { return onScreen(onClip) != clipBefore && onScreen(onRow) != rowBefore; }, 5000);
        const QImage drawn = scene.view->grab().toImage();
        const QImage tree = scene.tree->viewport()->grab().toImage();
        EXPECT_NE(drawn.pixelColor(scene.view->mapFromGlobal(onClip)), clipBefore) << "the clip takes the colour";
        EXPECT_EQ(onScreen(onClip), drawn.pixelColor(scene.view->mapFromGlobal(onClip))) << "the clip on the screen";
        EXPECT_NE(tree.pixelColor(scene.tree->viewport()->mapFromGlobal(onRow)), rowBefore) << "the row takes it";
        EXPECT_EQ(onScreen(onRow), tree.pixelColor(scene.tree->viewport()->mapFromGlobal(onRow)))
            << "the row on the screen";
    });
}

/// A selected reader shows the whole of its media as a line through its row, placed so that its first frame falls
/// at the clip's start: trimmed by 10 frames at its start, the line starts 10 frames left of the clip. So it does
/// also where the clip reaches past the last frame number.
TEST(DopeSheetRows, ASelectedReadersMediaLineStartsWhereItsFirstFrameWouldBe) {
    withDopeSheet([](DopeSheetScene& scene) {
        const NodePtr read = scene.reader(20);
        ASSERT_TRUE(read);
        scene.open(read);
        scene.settle();
        const DSNodePtr row = scene.row(read);
        ASSERT_TRUE(row);
        scene.model->trimReaderLeft(row, 11);
        scene.settle();
        for (const int start : {11, std::numeric_limits<int>::max() - 5}) {
            SCOPED_TRACE(start);
            scene.intKnob(read, "startingTime")
                ->setValue(start, ViewSpec::all(), 0, eValueChangedReasonOmbrixGuiEdited, nullptr);
            scene.settle();
            double first = 0, second = 0;
            ASSERT_TRUE(scene.view->getNodeRange(row.get(), &first, &second));
            ASSERT_EQ(second - first, 10);
            scene.view->centerOn(first - 30, second + 30);
            const auto colours = [&] {
                scene.refresh();
                const QImage image = scene.view->grab().toImage();
                std::vector<QColor> found;
                for (const double frame : {first - 25, first - 15, first - 5}) {
                    found.push_back(image.pixelColor(scene.rowPoint(frame, row->getTreeItem())));
                }
                return found;
            };
            scene.model->getSelectionModel()->clearKeyframeSelection();
            const std::vector<QColor> unselected = colours();
            scene.model->getSelectionModel()->makeSelection({}, {row}, DopeSheetSelectionModel::eSelectionTypeClear);
            const std::vector<QColor> selected = colours();
            EXPECT_EQ(selected[0], unselected[0]) << "nothing 25 frames before the clip";
            EXPECT_EQ(selected[1], unselected[1]) << "nothing 15 frames before the clip";
            EXPECT_NE(selected[2], unselected[2]) << "the media 5 frames before the clip";
        }
    });
}

TEST(DopeSheetRows, TheContextMenuOffersEditInterpolationAndViewWithTheirKeys) {
    withDopeSheet([](DopeSheetScene& scene) {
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

        // Opened again, the menu is filled anew in place of the old entries, which go.
        const int menus = scene.view->findChildren<QMenu*>().size();
        const int actions = scene.view->findChildren<QAction*>().size();
        QTimer::singleShot(300, [] {
            if (QWidget* menu = QApplication::activePopupWidget()) menu->close();
        });
        scene.send(QEvent::MouseButtonPress, at, Qt::RightButton, Qt::RightButton);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(scene.view->findChildren<QMenu*>().size(), menus);
        EXPECT_EQ(scene.view->findChildren<QAction*>().size(), actions);
    });
}

}  // namespace
}  // namespace Ombrix::Test
