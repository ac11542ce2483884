/*
 * Checks the window code's rules that can be tried without opening a main window: project and
 * script names, the panel limit, style sheets, stored window places and the diagnostic image
 * writer. Most tests walk a table of inputs and expected results, passing the input or a short
 * label as the failure message so that a failing row can be told from the others. The tests share
 * no data, but two reach outside themselves: one loads the program's resources before it reads the
 * style sheet from them, and the last changes the process's working directory for one call.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <limits>
#include <QSet>
#include <set>
#include <vector>

#include "gui/panes/SerializableWindow.h"
#include "gui/window/PanelLimit.h"
#include "gui/window/ProjectNames.h"
#include "engine/python/ScriptNames.h"
#include "gui/window/StyleSheet.h"
#include "gui/window/Gui.h"
#include "engine/image/Image.h"

namespace Ombrix::Test {
namespace {

TEST(ProjectNames, SaveAsAddsTheExtensionOnlyWhenTheFileNameLacksItAndRefusesAFolder) {
    // Only the part after the last slash decides, so the ending of the folder in "/p/x.oxp/shot"
    // does not count and the file still gets one. Another ending, such as ".bak", is kept with
    // nothing added. A path that ends in a slash names no file and gives an empty string.
    const std::pair<QString, QString> cases[] = {{"/p/shot", "/p/shot.oxp"},
                                                 {"/p/shot.oxp", "/p/shot.oxp"},
                                                 {"/p/shot.oxp.bak", "/p/shot.oxp.bak"},
                                                 {"/p/x.oxp/shot", "/p/x.oxp/shot.oxp"},
                                                 {"/p/", ""}};
    for (const auto& c : cases) EXPECT_EQ(projectFileNameForSaveAs(c.first), c.second) << c.first.toStdString();
}

TEST(ProjectNames, NextVersionCountsOnWithThreeDigits) {
    // The digits at the end of the base name are the version. It goes up by one, is padded to at
    // least three digits and is set off by an underscore where there was none: "shot7" counts 7 to
    // 8 and becomes "shot_008". A name without such digits starts at 001, and a missing extension
    // is added.
    const std::pair<QString, QString> cases[] = {
        {"shot.oxp", "shot_001.oxp"},         {"shot_009.oxp", "shot_010.oxp"}, {"shot7.oxp", "shot_008.oxp"},
        {"take_1234.oxp", "take_1235.oxp"}, {"notes", "notes_001.oxp"},        {"shot_099.oxp", "shot_100.oxp"},
        {"take2.oxp", "take_003.oxp"},       {"012.oxp", "_013.oxp"},
        // A number longer than a machine integer still counts on, and so do leading zeros beyond three.
        {"shot_99999999999999999999.oxp", "shot_100000000000000000000.oxp"},
        {"shot_12345678901234567890123.oxp", "shot_12345678901234567890124.oxp"},
        {"shot_0000.oxp", "shot_001.oxp"},
        // Digits of other scripts are part of the name, not a version.
        {QString::fromUtf8("shot_\u0663.oxp"), QString::fromUtf8("shot_\u0663_001.oxp")}};
    for (const auto& c : cases) EXPECT_EQ(nextVersionFileName(c.first), c.second) << c.first.toStdString();
}

TEST(ProjectNames, NextVersionStepsOverVersionsSavedEarlier) {
    const std::set<QString> existing = {"shot_002.oxp", "shot_003.oxp"};
    // The predicate tells which names are taken, so no files are needed here. From 001 the count
    // tries 002 and 003, finds both in the set and stops at 004.
    EXPECT_EQ(nextFreeVersionFileName("shot_001.oxp", [&](const QString& name) { return existing.count(name) > 0; }),
              "shot_004.oxp");
}

TEST(ProjectNames, RecentFilesOfOneNameShowTheirDirectories) {
    // A name that occurs once stands alone; equal names get their folder, less the part that the
    // folders share: "/work/a" and "/work/b" shorten to "a" and "b". The outer of two nested
    // folders would have nothing left, so one more level is kept: "/p/w" and "/p/w/c" show as "w"
    // and "w/c". Where the shared part is only the root, the paths stay absolute.
    const std::vector<std::pair<QStringList, QStringList>> cases = {
        {{"/work/a/shot.oxp", "/work/b/shot.oxp", "/work/plate.oxp"}, {"shot.oxp - a", "shot.oxp - b", "plate.oxp"}},
        {{"/x/shot.oxp", "/y/z/shot.oxp"}, {"shot.oxp - /x", "shot.oxp - /y/z"}},
        // One folder inside the other: the outer entry still names its folder.
        {{"/w/shot.oxp", "/w/a/shot.oxp"}, {"shot.oxp - /w", "shot.oxp - /w/a"}},
        {{"/w/a/shot.oxp", "/w/shot.oxp"}, {"shot.oxp - /w/a", "shot.oxp - /w"}},
        {{"/p/w/shot.oxp", "/p/w/a/b/shot.oxp", "/p/w/c/shot.oxp"},
         {"shot.oxp - w", "shot.oxp - w/a/b", "shot.oxp - w/c"}},
        {{"/shot.oxp", "/a/shot.oxp"}, {"shot.oxp - /", "shot.oxp - /a"}},
    };
    for (const auto& c : cases) {
        const QStringList names = recentFileDisplayNames(c.first);
        EXPECT_EQ(names, c.second) << c.first.join(' ').toStdString();
        // A set drops duplicates, so equal sizes mean that no two entries of the menu read alike.
        EXPECT_EQ(QSet<QString>(names.begin(), names.end()).size(), names.size()) << c.first.join(' ').toStdString();
    }
}

TEST(ProjectNames, RecentListKeepsTenDistinctMostRecentFirst) {
    QStringList list;
    // Eleven files go into a list of ten, each new one at the front, so the first, 0, falls off
    // the end.
    for (int i = 0; i < 11; ++i) list = withRecentFile(list, QString("/p/%1.oxp").arg(i));
    ASSERT_EQ(list.size(), 10);
    EXPECT_EQ(list.front(), "/p/10.oxp");
    EXPECT_FALSE(list.contains("/p/0.oxp"));
    // File 5 is still listed, so adding it again moves it to the front instead of pushing another
    // one out.
    list = withRecentFile(list, "/p/5.oxp");
    EXPECT_EQ(list.size(), 10);
    EXPECT_EQ(list.front(), "/p/5.oxp");
    EXPECT_EQ(list.count("/p/5.oxp"), 1);
}

// The rule is a template that is given its own test for floating, so this one flag is all that a
// panel needs here.
struct Panel {
    bool floating = false;
};

// Runs the rule and turns the panels it returns into their positions in `all`, in the order
// returned, so that the expectations can be written as plain indexes. Every returned panel must be
// in `all`; one that is not would show up as the index all.size().
std::vector<int> closedFor(std::list<Panel*> shown, Panel* panel, int max, const std::vector<Panel*>& all) {
    std::vector<int> indexes;
    for (Panel* p : panelsToCloseForShowing<Panel>(shown, panel, max, [](const Panel* p) { return p->floating; })) {
        indexes.push_back(static_cast<int>(std::find(all.begin(), all.end(), p) - all.begin()));
    }
    return indexes;
}

TEST(PanelLimit, ClosesTheLeastRecentlyShownDockedPanelsOnly) {
    // The vector gets its full size before the addresses of its elements are taken; growing it
    // later could move the panels and leave the pointers in `p` dangling.
    std::vector<Panel> store(5);
    std::vector<Panel*> p;
    for (Panel& panel : store) p.push_back(&panel);
    // Shown most recent first: 2, 1, 0.
    const std::list<Panel*> three = {p[2], p[1], p[0]};
    // Three docked panels and the new one make four, one over the limit, so the last of the list
    // goes.
    EXPECT_EQ(closedFor(three, p[3], 3, p), std::vector<int>({0})) << "a fourth closes the oldest";
    EXPECT_EQ(closedFor(three, p[0], 3, p), std::vector<int>()) << "showing one again closes none";
    EXPECT_EQ(closedFor(three, p[1], 3, p), std::vector<int>());
    EXPECT_EQ(closedFor(three, p[3], 0, p), std::vector<int>()) << "0 means no limit";
    store[0].floating = true;
    // With panel 0 floating, two docked panels and the new one make three, which fits.
    EXPECT_EQ(closedFor(three, p[3], 3, p), std::vector<int>()) << "floating panels neither count nor close";
    store[0].floating = false;
    // The panel being shown is already at the front and counts once: five docked less the limit of
    // three leaves two to close, the oldest first.
    EXPECT_EQ(closedFor({p[4], p[3], p[2], p[1], p[0]}, p[4], 3, p), std::vector<int>({0, 1}));
    store[3].floating = true;
    EXPECT_EQ(closedFor({p[3], p[2], p[1]}, p[3], 3, p), std::vector<int>())
        << "docking back a floating one beside two docked ones";
    // Brought forward in its own window, as the project settings are by their menu entry, a floating panel takes no
    // place in the bin: the docked panels stay, at the limit as well.
    EXPECT_EQ(closedFor({p[3], p[2], p[1], p[0]}, p[3], 3, p), std::vector<int>()) << "a floating one shown again";
    EXPECT_EQ(closedFor({p[2], p[1], p[0]}, p[3], 3, p), std::vector<int>()) << "a floating one not listed yet";
    // The floating panel being shown takes no place, so of the docked 2, 1 and 0 only the most
    // recent stays under a limit of one.
    EXPECT_EQ(closedFor({p[2], p[3], p[1], p[0]}, p[3], 1, p), std::vector<int>({0, 1})) << "only the excess";
}

TEST(StyleSheet, ColoursAreClampedAndRoundedAndFillThePlaceholdersInOrder) {
    // Components are scaled by 255 and rounded to the nearest: 0.5 gives 127.5 and so 128, and
    // below 0.54 gives 137.7 and so 138, where cutting off would give 127 and 137.
    EXPECT_EQ(colorComponentTo8Bit(0.5), 128);
    EXPECT_EQ(colorComponentTo8Bit(-1), 0);
    EXPECT_EQ(colorComponentTo8Bit(2), 255);
    EXPECT_EQ(styleSheetColor(0.95, 0.54, 0), "rgb(242,138,0)");
    EXPECT_EQ(styleSheetColor(0.12, 0.12, 0.12), "rgb(31,31,31)");
    std::array<QString, 11> colors;
    for (int i = 0; i < 11; ++i) colors[i] = QString("c%1").arg(i + 1);
    // The run of placeholders at the end completes the set, so each of the eleven colours is used
    // once.
    const QString filled =
        fillStyleSheet("Sans", 11, "A { color: %1; } B { color: %4; } C { color: %11; } %2%3%5%6%7%8%9%10", colors);
    // The font is set by a rule of its own, put in front of the template.
    EXPECT_TRUE(filled.startsWith("QWidget { font-family: \"Sans\"; font-size: 11pt; }\n"));
    EXPECT_TRUE(filled.contains("A { color: c1; } B { color: c4; } C { color: c11; }"));
    // A user's template that leaves colours out: each placeholder keeps its own, and other "%" text stays.
    EXPECT_TRUE(fillStyleSheet("Sans", 11, "B { color: %4; } C { color: %11; } D { width: 50%; image: url(a%20b.png); }",
                               colors)
                    .endsWith("B { color: c4; } C { color: c11; } D { width: 50%; image: url(a%20b.png); }"));
}

TEST(StyleSheet, SheetsWhoseRulesDependOnAncestorsAreToldApart) {
    // True means that each selector can be matched by looking at the widget alone. A space, ">" or
    // "+" between two selectors makes the answer false, even in just one entry of a comma list,
    // while the same characters inside a quoted value or a comment do not count.
    const std::pair<const char*, bool> cases[] = {
        {"QWidget { color: red; } QFrame{color:blue}", true},
        {"QLineEdit:focus, QTextEdit:focus,\n  QAbstractSpinBox:focus { border: 1px solid red; }", true},
        {"Ombrix--Label[altered=\"true\"] { color: red; } QLabel[text=\"a > b\"] { color: red; }", true},
        {"QTabBar#DockablePanelTabWidget::tab { min-width: 5ex; } /* QFrame QLabel { } */", true},
        {"QFrame QLabel { color: red; }", false},
        {"QWidget { color: red; } QSplitter > QFrame { color: blue; }", false},
        {"QLabel { } QLabel + QLabel { }", false},
        {"QLabel, QFrame  QPushButton:hover { }", false},
    };
    for (const auto& c : cases) EXPECT_EQ(styleSheetIgnoresAncestry(c.first), c.second) << c.first;
    // The program's own template keeps the fast moves of panes' tabs.
    initWindowResources();
    QFile shipped(":/Resources/Stylesheets/mainstyle.qss");
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly | QIODevice::Text));
    // The template is filled first, as the raw text still holds placeholders where the colours
    // belong.
    EXPECT_TRUE(styleSheetIgnoresAncestry(fillStyleSheet("Sans", 11, QString::fromUtf8(shipped.readAll()),
                                                         styleSheetColorsFromPreferences())));
}

TEST(WindowGeometry, AStoredWindowComesBackWholeOnTheScreenThatHoldsMostOfIt) {
    // Two screens side by side, the second smaller.
    const QList<QRect> screens = {QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};
    // A window is moved no further than it must be and shrunk only if it exceeds the screen. "Far
    // down" ends at y = 1080 - 800 = 280. "Mostly on the second" has 120 of its 800 columns on the
    // first screen and 680 on the second, so it moves right to x = 1920.
    const struct {
        const char* what;
        QRect stored, placed;
    } cases[] = {
        {"inside a screen", QRect(100, 50, 1200, 800), QRect(100, 50, 1200, 800)},
        {"far down", QRect(100, 5000, 1200, 800), QRect(100, 280, 1200, 800)},
        {"its corner 50 pixels above the bottom", QRect(300, 1030, 1200, 800), QRect(300, 280, 1200, 800)},
        {"left of every screen", QRect(-4000, 10, 800, 600), QRect(0, 10, 800, 600)},
        {"off every screen, nearest the second", QRect(5000, 5000, 800, 600), QRect(2400, 424, 800, 600)},
        {"mostly on the second", QRect(1800, 100, 800, 600), QRect(1920, 100, 800, 600)},
        {"larger than its screen", QRect(-10, -10, 3000, 2000), QRect(0, 0, 1920, 1080)},
    };
    for (const auto& c : cases) EXPECT_EQ(bringOntoScreen(c.stored, screens), c.placed) << c.what;
    // Without a screen there is nothing to fit to, and the rectangle comes back unchanged.
    EXPECT_EQ(bringOntoScreen(QRect(5000, 5000, 10, 10), {}), QRect(5000, 5000, 10, 10)) << "no screen";

    // Stored as widgets give it, the frame's corner with the inner size: a title bar of 30 and borders of 4 come
    // back on the screen with the rest.
    const QMargins frame(4, 30, 4, 4);
    // The limits apply to the outer size, the results are inner sizes. A height of 800 takes 834
    // with its frame, so the corner rises to 1080 - 834 = 246, and a window as large as the screen
    // loses 8 in width and 34 in height.
    const struct {
        const char* what;
        QRect stored, placed;
    } framed[] = {
        {"inside a screen", QRect(100, 50, 1200, 800), QRect(100, 50, 1200, 800)},
        {"its corner 50 pixels above the bottom", QRect(300, 1030, 1200, 800), QRect(300, 246, 1200, 800)},
        {"as large as its screen", QRect(0, 0, 1920, 1080), QRect(0, 0, 1912, 1046)},
        {"past the right edge", QRect(1000, 0, 1200, 800), QRect(712, 0, 1200, 800)},
    };
    for (const auto& c : framed) EXPECT_EQ(bringFrameOntoScreen(c.stored, frame, screens), c.placed) << c.what;
}

TEST(WindowGeometry, AWindowStoredAtTheEndsOfTheNumbersComesBackWhole) {
    // A crafted layout file or settings store: the stored edges themselves are past what an int holds.
    const QList<QRect> screens = {QRect(0, 0, 1920, 1080)};
    // QRect keeps its right edge as x + width - 1 in an int, so a window 900 wide at kMax cannot
    // be held as it is. storedWindowGeometry has to bring the numbers into range before
    // bringOntoScreen works with the edges.
    constexpr int kMax = std::numeric_limits<int>::max();
    constexpr int kMin = std::numeric_limits<int>::min();
    const struct {
        const char* what;
        QPoint place;
        QSize size;
        QRect placed;
    } cases[] = {
        {"at the lowest place", QPoint(0, kMax), QSize(900, 700), QRect(0, 380, 900, 700)},
        {"at the rightmost place", QPoint(kMax, 10), QSize(900, 700), QRect(1020, 10, 900, 700)},
        {"at the leftmost, highest place", QPoint(kMin, kMin), QSize(900, 700), QRect(0, 0, 900, 700)},
        {"of the largest size", QPoint(-5, 3), QSize(kMax, kMax), QRect(0, 0, 1920, 1080)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(bringOntoScreen(storedWindowGeometry(c.place, c.size), screens), c.placed) << c.what;
    }
    // Ordinary numbers, a negative place included, pass through untouched.
    EXPECT_EQ(storedWindowGeometry(QPoint(100, -50), QSize(1200, 800)), QRect(100, -50, 1200, 800)) << "kept";
}

TEST(ExportNames, ALabelBecomesAScriptNameThatPythonThreeAccepts) {
    // A space becomes an underscore. A leading digit gets a "p" in front, and so does a Python
    // keyword, whose first letter is then a capital: "from" gives "pFrom". Only the whole word
    // counts, so "Nonesuch" stays, and a label without a usable character gives an empty name.
    const std::pair<const char*, const char*> cases[] = {
        {"My Plugin", "My_Plugin"}, {"3D", "p3D"},       {"None", "pNone"},  {"True", "pTrue"},
        {"False", "pFalse"},        {"async", "pAsync"}, {"await", "pAwait"}, {"from", "pFrom"},
        {"Nonesuch", "Nonesuch"},   {"!!", ""},
    };
    for (const auto& [label, name] : cases) EXPECT_EQ(Python::makeNameScriptFriendly(label), name) << label;
}

/// A float image written for diagnosis comes out upright, in sRGB, with its alpha; other depths and a region that
/// misses the image write nothing.
TEST(DebugImage, WritesAFloatImageUprightAndNothingElse) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The corner lies away from the origin, so that a mix-up of image coordinates and picture
    // coordinates would show.
    const RectI bounds(10, 20, 13, 22);  // 3 x 2 pixels, the bottom row at y = 20
    Image image(ImagePlaneDesc::getRGBAComponents(), RectD(10, 20, 13, 22), bounds, 0, 1., eImageBitDepthFloat,
                eImagePremultiplicationPremultiplied, eImageFieldingOrderNone);
    {
        // The block ends the write access before debugImage is handed the image.
        const Image::WriteAccess access(&image);
        for (int y = bounds.y1; y < bounds.y2; ++y) {
            auto* row = reinterpret_cast<float*>(access.pixelAt(bounds.x1, y));
            ASSERT_TRUE(row);
            for (int x = 0; x < bounds.width(); ++x) {
                // Bottom row white and opaque, top row black and half transparent; the last column red.
                const float v = y == bounds.y1 ? 1.f : 0.f;
                // Pixels are four floats each, and x counts from the start of the row, not in
                // image coordinates.
                float* p = row + 4 * x;
                // The colours are only 0 and 1, which the conversion to sRGB leaves as they are,
                // so the bytes expected below are exact.
                p[0] = x == 2 ? 1.f : v;
                p[1] = x == 2 ? 0.f : v;
                p[2] = x == 2 ? 0.f : v;
                p[3] = y == bounds.y1 ? 1.f : 0.5f;
            }
        }
    }
    const QString whole = dir.filePath("whole.png");
    Gui::debugImage(&image, RectI(), whole);
    const QImage written(whole);
    ASSERT_EQ(written.size(), QSize(3, 2)) << "the whole image without a region";
    EXPECT_EQ(written.pixel(0, 1), qRgba(255, 255, 255, 255)) << "the image's bottom row is the picture's last line";
    // Alpha 0.5 is 127.5 of 255 and is cut to 127, unlike the style sheet's colours, which are
    // rounded.
    EXPECT_EQ(written.pixel(0, 0), qRgba(0, 0, 0, 127));
    EXPECT_EQ(written.pixel(2, 1), qRgba(255, 0, 0, 255));

    const QString part = dir.filePath("part.png");
    // Columns 12 to 20 and rows 20 to 30 meet the image in column 12 and rows 20 and 21: one pixel
    // wide, two high, and in the red column.
    Gui::debugImage(&image, RectI(12, 20, 20, 30), part);
    const QImage clipped(part);
    ASSERT_EQ(clipped.size(), QSize(1, 2)) << "the region within the image";
    EXPECT_EQ(clipped.pixel(0, 1), qRgba(255, 0, 0, 255));

    const QString outside = dir.filePath("outside.png");
    Gui::debugImage(&image, RectI(100, 100, 110, 110), outside);
    EXPECT_FALSE(QFileInfo::exists(outside));

    // An alpha out of range is brought within it; a NaN one, which no clamp catches, is transparent.
    const std::pair<float, int> alphas[] = {{std::numeric_limits<float>::quiet_NaN(), 0},
                                            {-std::numeric_limits<float>::quiet_NaN(), 0},
                                            {std::numeric_limits<float>::infinity(), 255},
                                            {-2.f, 0}};
    for (const auto& [alpha, expected] : alphas) {
        {
            const Image::WriteAccess access(&image);
            // Only the alpha of the lower left pixel changes, which is the picture's pixel (0, 1)
            // read back below.
            reinterpret_cast<float*>(access.pixelAt(bounds.x1, bounds.y1))[3] = alpha;
        }
        const QString odd = dir.filePath("odd.png");
        Gui::debugImage(&image, RectI(), odd);
        EXPECT_EQ(qAlpha(QImage(odd).pixel(0, 1)), expected) << alpha;
    }

    Image bytes(ImagePlaneDesc::getRGBAComponents(), RectD(0, 0, 2, 2), RectI(0, 0, 2, 2), 0, 1., eImageBitDepthByte,
                eImagePremultiplicationPremultiplied, eImageFieldingOrderNone);
    const QString eight = dir.filePath("eight.png");
    Gui::debugImage(&bytes, RectI(), eight);
    EXPECT_FALSE(QFileInfo::exists(eight)) << "only float images";

    // Without a name the file is named after the image's hash, in the working directory.
    const QString here = QDir::currentPath();
    // The working directory belongs to the whole process, so it is put back straight after the
    // call, before the check and before the temporary folder is removed.
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    Gui::debugImage(&image, RectI());
    QDir::setCurrent(here);
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QString::number(image.getHashKey()) + ".png")));
}

}  // namespace
}  // namespace Ombrix::Test
