/*
 * Checks icon lookup, the bundled font, the plug-in grouping tree, tool-button menus and the
 * splash screens, either by counting and comparing pixels or by reading back the structure that
 * was built. The tests that open image resource paths directly call initGuiResources() first, and
 * those that depend on what the shared QPixmapCache holds clear it before asking for a pixmap. The
 * plug-in tests make records with makePlugin(), file them into a PluginToolButtons tree along with
 * a ShortcutRegistry, then retract them and look at what is left. Widgets and pixmaps need the
 * application object, hence application() at the start of the tests that use them.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QPixmapCache>

#include "engine/app/plugins/Plugin.h"
#include "gui/app/toolbuttons/PluginToolButtons.h"
#include "gui/app/toolbuttons/ToolButton.h"
#include "gui/panes/SplashScreen.h"
#include "gui/resources/Icons.h"
#include "gui/shortcuts/ShortcutRegistry.h"
#include "tests/gui/services/TestApplication.h"
#include "tests/gui/support/GuiApp.h"

namespace Ombrix::Test {
namespace {

/// Pixels that are not fully transparent.
int visiblePixels(const QPixmap& pixmap) {
    // A null pixmap becomes an image without rows, so it counts 0 and fails the callers' "greater
    // than" check.
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        // The comparison yields 0 or 1, so the sum is a number of pixels and not of alpha levels.
        for (int x = 0; x < image.width(); ++x) count += qAlpha(image.pixel(x, y)) > 0;
    }
    return count;
}

TEST(Icons, EveryValueHasAVisibleImageInBothSets) {
    application();
    // The loop's bound is one named enumerator, so an icon added after it is not visited until the
    // bound moves too.
    for (int value = 0; value <= OMBRIX_PIXMAP_INTERP_CURVE_Z; ++value) {
        for (const bool blackAndWhite : {false, true}) {
            const QString path = pixmapPath(PixmapEnum(value), blackAndWhite);
            QPixmap pixmap;
            initGuiResources();
            // The merge operators must stay one unbroken run in the enum, from ATOP to XOR,
            // because this range alone decides that an empty path is right and that the picture
            // comes from getPixmapForEnum().
            if (value >= OMBRIX_PIXMAP_MERGE_ATOP && value <= OMBRIX_PIXMAP_MERGE_XOR) {
                // Drawn, not loaded.
                EXPECT_TRUE(path.isEmpty()) << value;
                getPixmapForEnum(PixmapEnum(value), &pixmap);
            } else {
                ASSERT_TRUE(pixmap.load(path)) << value << " " << path.toStdString();
            }
            // More than a twentieth of the picture has to show: a 20 by 20 icon has 400 pixels, so
            // it needs at least 21 visible ones. An empty pixmap compares 0 with 0 and fails as
            // well.
            EXPECT_GT(visiblePixels(pixmap), pixmap.width() * pixmap.height() / 20) << path.toStdString();
        }
    }
    // 229 has to remain a number without an icon. An enumerator that takes it would turn these
    // expectations false, and they would need another unused value.
    EXPECT_TRUE(pixmapPath(PixmapEnum(229), false).isEmpty());
    QPixmap none;
    getPixmapForEnum(PixmapEnum(229), &none);
    EXPECT_TRUE(none.isNull());
}

TEST(Icons, GroupingIconsComeFromTheChosenSet) {
    // The set changes both the folder and the number at the end of the file name, Set3 with _3 for
    // colour and Set2 with _2 for black and white, so the two have to change together.
    EXPECT_EQ(pixmapPath(OMBRIX_PIXMAP_OTHER_PLUGINS, false),
              ":/Resources/Images/GroupingIcons/Set3/other_grouping_3.png");
    EXPECT_EQ(pixmapPath(OMBRIX_PIXMAP_OTHER_PLUGINS, true),
              ":/Resources/Images/GroupingIcons/Set2/other_grouping_2.png");
    EXPECT_EQ(pixmapPath(OMBRIX_PIXMAP_IO_GROUPING, true),
              ":/Resources/Images/GroupingIcons/Set2/image_grouping_2.png");
    // An icon outside the grouping sets keeps its plain path even when black and white is asked
    // for.
    EXPECT_EQ(pixmapPath(OMBRIX_PIXMAP_PLAYER_PREVIOUS, true), ":/Resources/Images/back1.png");
    EXPECT_EQ(pixmapPath(OMBRIX_PIXMAP_APP_ICON, false), ":/Resources/Images/ombrixIcon256_linux.png");
    application();
    initGuiResources();
    const QImage colour(pixmapPath(OMBRIX_PIXMAP_FILTER_GROUPING, false));
    const QImage blackAndWhite(pixmapPath(OMBRIX_PIXMAP_FILTER_GROUPING, true));
    // Two images that both failed to load compare equal, so this also fails when neither path
    // leads to a picture.
    EXPECT_NE(colour, blackAndWhite);
    // The black-and-white set has no colour.
    for (int y = 0; y < blackAndWhite.height(); ++y) {
        for (int x = 0; x < blackAndWhite.width(); ++x) {
            const QRgb pixel = blackAndWhite.pixel(x, y);
            // Grey means equal channels, and the limit of 2 leaves room for rounding: (120, 121,
            // 119) gives 1 + 1 = 2 and passes, while (120, 123, 120) gives 0 + 3 = 3 and fails.
            ASSERT_LE(std::abs(qRed(pixel) - qBlue(pixel)) + std::abs(qRed(pixel) - qGreen(pixel)), 2) << x << "," << y;
        }
    }
}

TEST(Icons, AScaledIconKeepsItsAspectAndEachSizeIsCachedApart) {
    application();
    // Pixmaps left by earlier tests would otherwise answer the requests below.
    QPixmapCache::clear();
    QPixmap large;
    getPixmapForEnum(OMBRIX_PIXMAP_APP_ICON, &large);
    ASSERT_EQ(large.size(), QSize(256, 256));
    QPixmap small;
    getPixmapForEnum(OMBRIX_PIXMAP_APP_ICON, 16, &small);
    EXPECT_EQ(small.size(), QSize(16, 16));
    QPixmap again;
    getPixmapForEnum(OMBRIX_PIXMAP_APP_ICON, 16, &again);
    // Copies of one QPixmap share a cache key, while a newly loaded or scaled one gets its own, so
    // equal keys show that the second request did no new work.
    EXPECT_EQ(again.cacheKey(), small.cacheKey()) << "served from the cache";
    // Here `again` still holds the 16-pixel icon. Getting 256 back shows that the unscaled request
    // does not find the entry stored for the small size.
    getPixmapForEnum(OMBRIX_PIXMAP_APP_ICON, &again);
    EXPECT_EQ(again.size(), QSize(256, 256));
    QPixmap same;
    getPixmapForEnum(OMBRIX_PIXMAP_UNDO, 32, &same);
    EXPECT_EQ(same.size(), QSize(32, 32));
}

// Samples one pixel in each of three regions and compares its visibility, and in the overlap also
// its tint, with what the operator should leave there. Operators that are not in the table, such
// as XOR, are covered in this test by the comparison of whole pictures at the end.
TEST(Icons, AMergeOperatorsIconShowsWhatTheOperatorMakesOfADiscAOverASquareB) {
    application();
    QPixmapCache::clear();
    // Where the pictures' disc A alone, the overlap and square B alone lie, as fractions of the side.
    const QPointF discOnly(0.2, 0.2), overlap(0.52, 0.52), squareOnly(0.85, 0.85);
    struct Case {
        PixmapEnum op;
        bool discShows, overlapShows, squareShows;
        int overlapRedMinusBlue;  // > 0: A's orange dominates the overlap; < 0: B's blue; 0: not checked
    };
    // Visibility alone cannot separate some pairs: OVER and UNDER show the same three regions, as
    // do IN and MASK, and ATOP and STENCIL. In each pair the sign of the last column tells them
    // apart, because it says whose colour wins in the overlap.
    const Case cases[] = {
        {OMBRIX_PIXMAP_MERGE_OVER, true, true, true, 1},     {OMBRIX_PIXMAP_MERGE_UNDER, true, true, true, -1},
        {OMBRIX_PIXMAP_MERGE_IN, false, true, false, 1},     {OMBRIX_PIXMAP_MERGE_MASK, false, true, false, -1},
        {OMBRIX_PIXMAP_MERGE_STENCIL, false, true, true, -1}, {OMBRIX_PIXMAP_MERGE_COPY, true, true, false, 1},
        {OMBRIX_PIXMAP_MERGE_ATOP, false, true, true, 1},
    };
    for (const Case& c : cases) {
        for (const int size : {20, 32}) {
            QPixmap pixmap;
            getPixmapForEnum(c.op, size, &pixmap);
            // This has to stop the test on a mismatch, since the sample positions below are
            // computed from `size` and could fall outside a smaller image.
            ASSERT_EQ(pixmap.size(), QSize(size, size)) << c.op << " drawn at the size asked";
            const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
            // The fractions are scaled and cut to whole pixels: at size 20 the three points are
            // (4, 4), (10, 10) and (17, 17), at size 32 they are (6, 6), (16, 16) and (27, 27).
            const auto at = [&](QPointF p) { return image.pixel(int(p.x() * size), int(p.y() * size)); };
            EXPECT_EQ(qAlpha(at(discOnly)) > 0, c.discShows) << c.op << "@" << size;
            EXPECT_EQ(qAlpha(at(overlap)) > 0, c.overlapShows) << c.op << "@" << size;
            EXPECT_EQ(qAlpha(at(squareOnly)) > 0, c.squareShows) << c.op << "@" << size;
            const int redMinusBlue = qRed(at(overlap)) - qBlue(at(overlap));
            if (c.overlapRedMinusBlue) {
                // The product is positive exactly when both signs agree: a difference of -90 with
                // an expected -1 gives 90 and passes, with an expected 1 it gives -90 and fails. A
                // difference of 0 fails either way.
                EXPECT_GT(redMinusBlue * c.overlapRedMinusBlue, 0) << c.op << "@" << size;
            }
        }
    }
    // Each operator has a picture of its own.
    std::vector<QImage> pictures;
    for (int value = OMBRIX_PIXMAP_MERGE_ATOP; value <= OMBRIX_PIXMAP_MERGE_XOR; ++value) {
        QPixmap pixmap;
        getPixmapForEnum(PixmapEnum(value), 20, &pixmap);
        pictures.push_back(pixmap.toImage());
        // Compares the newest picture with the earlier ones. The bound `i + 1` leaves out the
        // newest itself, so the first round compares nothing, and by the end each pair has been
        // compared once.
        for (std::size_t i = 0; i + 1 < pictures.size(); ++i) {
            EXPECT_NE(pictures[i], pictures.back()) << OMBRIX_PIXMAP_MERGE_ATOP + int(i) << " and " << value;
        }
    }
}

// Lays the icons out in a grid of labels, grabs the window once, and then finds each icon again by
// its position in the picture. The cell arithmetic below relies on the layout being exactly 28
// pixels a cell.
TEST(Icons, EveryIconShowsInAWindowAtToolButtonSize) {
    application();
    QPixmapCache::clear();
    constexpr int kColumns = 20;
    constexpr int kCell = 28;
    QWidget window;
    window.setStyleSheet("background: rgb(60, 60, 60);");
    auto* grid = new QGridLayout(&window);
    // Spacing or margins would shift the labels away from the cells that the second loop computes.
    grid->setSpacing(0);
    grid->setContentsMargins(0, 0, 0, 0);
    for (int value = 0; value <= OMBRIX_PIXMAP_INTERP_CURVE_Z; ++value) {
        QPixmap pixmap;
        getPixmapForEnum(PixmapEnum(value), 24, &pixmap);
        // The label has no parent yet. Adding it to the grid gives it to `window`, which deletes
        // it, so nothing here has to.
        auto* label = new QLabel;
        label->setFixedSize(kCell, kCell);
        label->setAlignment(Qt::AlignCenter);
        label->setPixmap(pixmap);
        grid->addWidget(label, value / kColumns, value % kColumns);
    }
    window.show();
    // Lets the pending layout and paint events run before the window is grabbed.
    QApplication::processEvents();
    const QImage shot = window.grab().toImage();
    // Set the variable to a folder to keep the picture for a look by eye; the checks are the same
    // without it.
    if (const char* folder = getenv("OMBRIX_TEST_SCREENSHOTS")) shot.save(QString(folder) + "/icons.png");
    // Must equal the colour in the style sheet above. If one changes without the other, each pixel
    // counts as drawn and the test can no longer fail.
    const QRgb background = qRgb(60, 60, 60);
    for (int value = 0; value <= OMBRIX_PIXMAP_INTERP_CURVE_Z; ++value) {
        // Icon 43, for example, is in row 2, column 3, so its cell starts at x = 84, y = 56.
        const QRect cell((value % kColumns) * kCell, (value / kColumns) * kCell, kCell, kCell);
        int drawn = 0;
        // QRect's bottom() and right() are the last row and column inside the rectangle, hence
        // `<=`; a cell covers 28 by 28 = 784 pixels.
        for (int y = cell.top(); y <= cell.bottom(); ++y) {
            for (int x = cell.left(); x <= cell.right(); ++x) drawn += shot.pixel(x, y) != background;
        }
        EXPECT_GT(drawn, 20) << "icon " << value << " shows nothing";
    }
}

TEST(Fonts, TheBundledInterfaceFontIsRegistered) {
    application();
    EXPECT_TRUE(registerApplicationFonts());
    EXPECT_TRUE(QFile::exists(":/Resources/Fonts/LICENSE-DejaVu.txt")) << "the licence travels with the font";
    EXPECT_TRUE(QFontDatabase().families().contains(applicationFontFamily()));
    // QFontInfo names the font that was really matched, so a family that is not registered would
    // show up here as its substitute.
    EXPECT_EQ(QFontInfo(QFont(applicationFontFamily(), 11)).family(), applicationFontFamily());
    EXPECT_EQ(QFontInfo(QFont("Droid Sans", 11)).family(), applicationFontFamily()) << "the earlier name still works";
}

/// A plug-in record as the registry files it.
std::unique_ptr<Plugin> makePlugin(const QString& id, const QStringList& grouping, int major, int minor,
                                   const QStringList& groupIcons = {}) {
    PluginDescription description;
    description.id = id;
    // Takes the part after the last dot: "velkafx.built-in.Read" gives "Read", and an id without a
    // dot is used whole.
    description.label = id.section('.', -1);
    description.grouping = grouping;
    description.majorVersion = major;
    description.minorVersion = minor;
    // The tests compare icon paths as text, so no file has to exist there.
    description.iconFilePath = "/icons/" + id + ".png";
    // Goes by position with the grouping: entry 0 is the icon of the outermost level, entry 1 of
    // the next.
    description.groupIconFilePaths = groupIcons;
    auto plugin = std::make_unique<Plugin>(description);
    plugin->setLabelWithoutSuffix(description.label);
    return plugin;
}

// Reads one level in its stored order without descending, so a single comparison checks both which
// entries are there and how they are ordered.
QStringList ids(const std::list<PluginGroupNodePtr>& nodes) {
    QStringList list;
    for (const PluginGroupNodePtr& node : nodes) list << node->getID();
    return list;
}

TEST(PluginToolButtons, BuildsOneEntryAPluginMajorVersionUnderItsGrouping) {
    PluginToolButtons tree;
    ShortcutRegistry registry;
    const auto blur = makePlugin("a.Blur", {"Filter"}, 1, 0, {"/filter.png"});
    const auto soft21 = makePlugin("a.Soft", {"Filter", "Blur"}, 2, 1, {"/other.png", "/blur.png"});
    const auto soft20 = makePlugin("a.Soft", {"Filter", "Blur"}, 2, 0);
    const auto soft10 = makePlugin("a.Soft", {"Filter", "Blur"}, 1, 0);
    // The order is part of the test. Blur comes first and so gives Filter its icon, ahead of
    // soft21's "/other.png"; 2.1 comes before 2.0, so the later but older minor version must not
    // replace it.
    for (const Plugin* plugin : {blur.get(), soft21.get(), soft20.get(), soft10.get()}) {
        addPluginToToolButtons(*plugin, tree, registry);
    }
    ASSERT_EQ(ids(tree.topLevel()), QStringList{"Filter"});
    const PluginGroupNodePtr filter = tree.topLevel().front();
    EXPECT_EQ(filter->getIconPath(), "/filter.png") << "the first plug-in through a group gives its icon";
    EXPECT_EQ(ids(filter->getChildren()), (QStringList{"a.Blur", "Blur"}));
    const PluginGroupNodePtr blurGroup = filter->getChildren().back();
    ASSERT_EQ(ids(blurGroup->getChildren()), (QStringList{"a.Soft", "a.Soft"})) << "two major versions, two entries";
    const PluginGroupNodePtr major2 = blurGroup->getChildren().front();
    const PluginGroupNodePtr major1 = blurGroup->getChildren().back();
    // Still 2.1 after 2.0 was added: one entry stands for the major version and shows the higher
    // minor number.
    EXPECT_EQ(major2->getMinorVersion(), 1);
    EXPECT_EQ(major2->getIconPath(), "/icons/a.Soft.png");
    EXPECT_TRUE(major2->hasOtherMajorVersions());
    EXPECT_EQ(major1->getMajorVersion(), 1);
    EXPECT_EQ(major1->getParent(), blurGroup);

    // Retracting one version keeps the other, and the last one takes its emptied groups with it.
    removePluginFromToolButtons(*soft21, tree, registry);
    // Version 2.0 never had an entry of its own, so once 2.1 is retracted the one left is 1.0.
    ASSERT_EQ(blurGroup->getChildren().size(), 1u);
    // The mark has to be taken back as well, because 1.0 is now the sole major version listed.
    EXPECT_FALSE(blurGroup->getChildren().front()->hasOtherMajorVersions());
    removePluginFromToolButtons(*soft10, tree, registry);
    EXPECT_EQ(ids(filter->getChildren()), QStringList{"a.Blur"});
    removePluginFromToolButtons(*blur, tree, registry);
    EXPECT_TRUE(tree.topLevel().empty());
}

/// A grouping written with a doubled, leading or trailing slash ("Filter//Blur") has blank levels: they make no
/// untitled groups, and the icons of the other levels stay theirs.
TEST(PluginToolButtons, BlankGroupingLevelsMakeNoGroups) {
    PluginToolButtons tree;
    ShortcutRegistry registry;
    const auto soft = makePlugin("a.Soft", {"", "Filter", "", "Blur", " "}, 1, 0,
                                 {"/blank.png", "/filter.png", "/blank.png", "/blur.png", "/blank.png"});
    // With nothing but blank levels the plug-in belongs to no group and stands at the top of the
    // tree itself. A single space counts as blank.
    const auto loose = makePlugin("a.Loose", {"", " "}, 1, 0);
    for (const Plugin* plugin : {soft.get(), loose.get()}) addPluginToToolButtons(*plugin, tree, registry);
    ASSERT_EQ(ids(tree.topLevel()), (QStringList{"Filter", "a.Loose"}));
    const PluginGroupNodePtr filter = tree.topLevel().front();
    EXPECT_EQ(filter->getIconPath(), "/filter.png");
    ASSERT_EQ(ids(filter->getChildren()), QStringList{"Blur"});
    const PluginGroupNodePtr blur = filter->getChildren().front();
    // "Blur" is level 3 of the grouping as written, so its icon is entry 3. Counting just the
    // levels that are kept would make it 1 and give "/filter.png".
    EXPECT_EQ(blur->getIconPath(), "/blur.png");
    EXPECT_EQ(ids(blur->getChildren()), QStringList{"a.Soft"});

    // Retracting has to skip the same blank levels as adding did, or it would not find the entry.
    removePluginFromToolButtons(*soft, tree, registry);
    EXPECT_EQ(ids(tree.topLevel()), QStringList{"a.Loose"});
    removePluginFromToolButtons(*loose, tree, registry);
    EXPECT_TRUE(tree.topLevel().empty());
}

TEST(PluginToolButtons, RegistersNodeKeysUnderTheGroupingAndRetractsThemFromThere) {
    PluginToolButtons tree;
    ShortcutRegistry registry;
    const auto read = makePlugin("velkafx.built-in.Read", {"Image"}, 1, 0);
    const auto blur = makePlugin("a.Blur", {"Filter"}, 1, 0);
    const auto loose = makePlugin("a.Loose", {}, 1, 0);
    // Set before the plug-in is added, because adding it is the step that puts these keys into the
    // registry.
    read->setShortcuts({{"toggle", "Toggle", 'T', Qt::ControlModifier}});
    for (const Plugin* plugin : {read.get(), blur.get(), loose.get()}) addPluginToToolButtons(*plugin, tree, registry);
    EXPECT_EQ(nodeCreationShortcutGroup({"Color", "Math"}), "Nodes/Color/Math");
    EXPECT_EQ(nodeCreationShortcutGroup({}), "Nodes");
    EXPECT_TRUE(registry.matchesKeybind("Nodes/Image", "velkafx.built-in.Read", Qt::NoModifier, Qt::Key_R));
    // The same binding answers with and without Shift.
    EXPECT_TRUE(registry.matchesKeybind("Nodes/Image", "velkafx.built-in.Read", Qt::ShiftModifier, Qt::Key_R));
    EXPECT_TRUE(read->getHasShortcut());
    EXPECT_FALSE(blur->getHasShortcut());
    // Asks for the group itself, since a failed key match could not tell an absent group from one
    // with other keys in it.
    EXPECT_EQ(registry.getAllShortcuts().count("Nodes/Filter"), 0u) << "no default key, no binding";
    EXPECT_TRUE(registry.matchesKeybind(read->getPluginShortcutGroup().toStdString(), "toggle", Qt::ControlModifier,
                                        Qt::Key_T));
    EXPECT_EQ(ids(tree.topLevel()), (QStringList{"Image", "Filter", "a.Loose"}));

    removePluginFromToolButtons(*read, tree, registry);
    EXPECT_FALSE(registry.matchesKeybind("Nodes/Image", "velkafx.built-in.Read", Qt::NoModifier, Qt::Key_R));
    // The group goes along with its last binding and does not stay behind empty.
    EXPECT_EQ(registry.getAllShortcuts().count("Nodes/Image"), 0u);
    removePluginFromToolButtons(*loose, tree, registry);
    EXPECT_EQ(ids(tree.topLevel()), QStringList{"Filter"}) << "only the plug-in's own entry goes";
}

/// A group entry keeps each child once, and sorts its children and its menu alike by text, capitals before small
/// letters; an action of the menu that is no child's stays in the menu.
TEST(ToolButtons, AGroupKeepsEachChildOnceAndSortsChildrenAndMenuByText) {
    application();
    QMenu menu;
    ToolButton group(nullptr, nullptr, "Filter", 1, 0, "Filter", QIcon(), QIcon());
    group.setMenu(&menu);
    // The vectors own the actions and buttons; the menu and the group receive plain pointers, so
    // both vectors must live as long as these are used.
    std::vector<std::unique_ptr<QAction>> actions;
    std::vector<std::unique_ptr<ToolButton>> children;
    for (const char* text : {"b", "A", "a"}) {
        actions.push_back(std::make_unique<QAction>(text));
        children.push_back(std::make_unique<ToolButton>(nullptr, nullptr, text, 1, 0, text, QIcon(), QIcon()));
        // The action is set before the child is added, because the group's menu is expected to
        // hold it afterwards.
        children.back()->setAction(actions.back().get());
        group.tryAddChild(children.back().get());
    }
    // Adding "b" a second time must lengthen neither the list of children nor the menu.
    group.tryAddChild(children.front().get());
    ASSERT_EQ(group.getChildren().size(), 3u);
    EXPECT_EQ(menu.actions().size(), 3);
    QAction stray("B");
    menu.addAction(&stray);

    group.sortChildren();
    QStringList sorted;
    for (const ToolButton* child : group.getChildren()) sorted << child->getLabel();
    EXPECT_EQ(sorted, (QStringList{"A", "a", "b"}));
    QStringList shown;
    for (const QAction* action : menu.actions()) shown << action->text();
    // This is character code order, A 65, B 66, a 97, b 98. A sort by the rules of a language
    // would put "a" next to "A".
    EXPECT_EQ(shown, (QStringList{"A", "B", "a", "b"}));

    QMenu childless;
    childless.addAction(&stray);
    ToolButton empty(nullptr, nullptr, "Empty", 1, 0, "Empty", QIcon(), QIcon());
    empty.setMenu(&childless);
    // Sorting a group without children must not clear the actions that its menu already has.
    empty.sortChildren();
    EXPECT_EQ(childless.actions(), QList<QAction*>{&stray});
}

/// Whether every pixel of `area` has the colour of its first one.
bool isPlain(const QImage& image, const QRect& area) {
    // The area has to lie within the image, since pixel() has no valid answer outside it.
    const QRgb ground = image.pixel(area.topLeft());
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (image.pixel(x, y) != ground) return false;
        }
    }
    return true;
}

TEST(SplashScreens, ShowTheirTextsOnPlainGroundOfTheirOwnImages) {
    application();
    initGuiResources();
    // Where the start-up splash writes its status line (from 120, 100) and its version (from 20, 450).
    const QRect status(120, 85, 300, 20), version(20, 435, 150, 20);
    const QImage image(":/Resources/Images/splashscreen.png");
    ASSERT_FALSE(image.isNull());
    EXPECT_TRUE(image.rect().contains(status) && image.rect().contains(version));
    // The bare image has to be plain in both strips first; otherwise finding them uneven later
    // would not prove that any text was drawn.
    EXPECT_TRUE(isPlain(image, status) && isPlain(image, version));
    SplashScreen splash(":/Resources/Images/splashscreen.png");
    splash.updateText("Loading plugin cache...");
    // Brought to the image's own format, so that the grabbed splash is examined in the same pixel
    // format as the file.
    const QImage shown = splash.grab().toImage().convertToFormat(image.format());
    EXPECT_FALSE(isPlain(shown, status)) << "the status line shows";
    EXPECT_FALSE(isPlain(shown, version)) << "the version shows";
    GuiApp::save(shown, "splash");

    // The project's splash writes the name from (300, 150) and the status from (250, 250), beside its picture.
    const QImage loading(":/Resources/Images/loadProjectSplashscreen.png");
    ASSERT_FALSE(loading.isNull());
    EXPECT_TRUE(isPlain(loading, QRect(250, 135, 300, 20)) && isPlain(loading, QRect(250, 235, 300, 20)));
    LoadProjectSplashScreen projectSplash("comp.oxp");
    // Pixel (70, 170) lies in the picture, well to the left of the texts, which start at x = 250
    // or beyond, so the text drawn cannot change it.
    EXPECT_EQ(projectSplash.grab().toImage().convertToFormat(loading.format()).pixel(70, 170), loading.pixel(70, 170))
        << "the project's splash draws its own image";
}

}  // namespace
}  // namespace Ombrix::Test
