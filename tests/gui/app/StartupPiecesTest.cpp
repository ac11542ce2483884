// The plain pieces of start-up and of the project window, without a window.

#include <gtest/gtest.h>

#include <QDir>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <optional>
#include <thread>

#include "gui/app/AppFont.h"
#include "gui/app/KeyframeIndicators.h"
#include "gui/app/PaintStrokeHandOver.h"
#include "gui/app/SpecialCursors.h"
#include "gui/app/UntitledAutoSaves.h"
#include "engine/base/geometry/Point.h"
#include "engine/project/ProjectFiles.h"
#include "tests/support/TempDir.h"

namespace Ombrix::Test {
namespace {

// Each row describes a settings store and the font expected from it. The stored family wins in the
// row of major version 2 but not with 1 or with no version, while a positive stored size counts in
// any case: major 1 with "Stored" and 14 gives "Bundled" at 14. A size that is absent, zero,
// negative or not a number falls back to 11.
TEST(AppFont, TheStoredFamilyCountsOnlyFromALaterVersionAndTheSizeAlways) {
    struct Case {
        // An invalid QVariant means that the key is left out of the store, which is a different
        // case from a stored zero or text.
        QVariant major, family, size;
        QString expectedFamily;
        int expectedSize;
    };
    const Case cases[] = {
        {{}, {}, {}, "Bundled", 11},
        {2, "Stored", 14, "Stored", 14},
        {1, "Stored", 14, "Bundled", 14},
        {{}, "Stored", {}, "Bundled", 11},
        {3, {}, 9, "Bundled", 9},
        {2, {}, 0, "Bundled", 11},
        {2, {}, -4, "Bundled", 11},
        {2, {}, "large", "Bundled", 11},
    };
    const TempDir dir;
    for (const Case& c : cases) {
        QSettings store(QString::fromStdString(dir.file("store.ini")), QSettings::IniFormat);
        // All rows share one file, so the keys of the row before must go first. Without this the
        // fourth row, which has no size, would read the 14 of the third.
        store.clear();
        if (c.major.isValid()) store.setValue("SoftwareVersionMajor", c.major);
        if (c.family.isValid()) store.setValue("systemFont", c.family);
        if (c.size.isValid()) store.setValue("fontSize", c.size);
        const AppFont font = chooseAppFont(store, "Bundled");
        EXPECT_EQ(font.family, c.expectedFamily) << c.major.toString().toStdString();
        EXPECT_EQ(font.pointSize, c.expectedSize) << c.major.toString().toStdString();
    }
}

TEST(AppFont, DpiRatiosAreToSeventyTwo) {
    EXPECT_DOUBLE_EQ(dpiRatio(72), 1.0);
    EXPECT_DOUBLE_EQ(dpiRatio(144), 2.0);
    // The quotient is written out because 4/3 has no exact decimal or binary form.
    EXPECT_DOUBLE_EQ(dpiRatio(96), 96.0 / 72.0);
}

// The 64 by 64 picker has to end up in columns 16 to 31 and rows 0 to 15 of a 32 by 32 image, with
// the rest transparent. The opaque probes sit at opposite corners of that quarter.
TEST(ColorPickerCursor, ThePickerFillsTheTopRightQuarterOnly) {
    QImage picker(64, 64, QImage::Format_ARGB32);
    picker.fill(QColor(255, 0, 0, 255));
    const QImage cursor = colorPickerCursorImage(picker);
    ASSERT_EQ(cursor.size(), QSize(32, 32));
    EXPECT_EQ(qAlpha(cursor.pixel(16, 0)), 255);
    EXPECT_EQ(qAlpha(cursor.pixel(31, 15)), 255);
    EXPECT_EQ(qRed(cursor.pixel(20, 10)), 255);
    // (15, 0) is one column left of the quarter and (16, 16) one row below it, so a picker drawn
    // one pixel too far shows up here. The other two are the bottom corners of the image.
    for (const QPoint p : {QPoint(15, 0), QPoint(16, 16), QPoint(0, 31), QPoint(31, 31)}) {
        EXPECT_EQ(qAlpha(cursor.pixel(p)), 0) << p.x() << ',' << p.y();
    }
    // A null picker still gives a cursor of full size, wholly transparent.
    const QImage none = colorPickerCursorImage(QImage());
    EXPECT_EQ(none.size(), QSize(32, 32));
    EXPECT_EQ(qAlpha(none.pixel(20, 10)), 0);
}

TEST(UntitledAutoSaveFiles, OnlyTheAutoSavesOfProjectsNeverSavedAreOfferedAndRemoved) {
    const TempDir dir;
    // Two names are to be found. The others each miss something: nothing follows "autosave", there
    // is no "autosave" at all, or the extension is in capitals.
    const char* names[] = {"Untitled.oxp.autosave.123", "Untitled.oxp.autosave.456", "RENDER_SAVE_1.oxp.autosave",
                           "RENDER_SAVE_2.oxp", "notes.oxp.bak", "comp.oxp", "Untitled.OXP.autosave.7"};
    for (const char* name : names) dir.write(name, "x");
    // A folder whose own name looks like an auto-save must not be offered, as the list compared
    // below holds files only.
    dir.write("folder.oxp.autosave.9/inside", "x");
    const QString folder = QString::fromStdString(dir.path());
    QStringList found = findUntitledAutoSaves(folder);
    // The order of the search result is not part of what is tested, so both lists are sorted
    // before they are compared. The sort is case-sensitive and puts capitals first, hence
    // "Untitled.OXP.autosave.7" before "comp.oxp".
    found.sort();
    EXPECT_EQ(found, (QStringList{"Untitled.oxp.autosave.123", "Untitled.oxp.autosave.456"}));
    // The found names carry no path, so the folder is given again for the removal.
    EXPECT_TRUE(removeAutoSaves(folder, found));
    QStringList left = QDir(folder).entryList(QDir::Files);
    left.sort();
    EXPECT_EQ(left, (QStringList{"RENDER_SAVE_1.oxp.autosave", "RENDER_SAVE_2.oxp", "Untitled.OXP.autosave.7",
                                 "comp.oxp", "notes.oxp.bak"}));
}

TEST(UntitledAutoSaveFiles, OnlyUnfinishedWritesOlderThanTheLimitAreRemoved) {
    const TempDir dir;
    // The limit lies five minutes back. Files written by the test are newer than that unless their
    // time is set back.
    const QDateTime limit = QDateTime::currentDateTime().addSecs(-300);
    // A file goes only if its name begins with ".tmp-" and it is older than the limit; the rows
    // that stay fail one of the two conditions.
    struct Case {
        const char* name;
        bool old;
        bool removed;
    };
    const Case cases[] = {
        {".tmp-123.oxp", true, true},
        {".tmp-77", true, true},
        {".tmp-456.oxp", false, false},  // maybe another program's write in progress
        {"Untitled.oxp.autosave.1", true, false},
        {"comp.oxp", true, false},
        {"tmp-9.oxp", true, false},
    };
    for (const Case& c : cases) {
        QFile file(QString::fromStdString(dir.write(c.name, "x")));
        if (c.old) {
            // QFile sets a file time only on an open file. ReadWrite leaves the content as it is,
            // and the file closes when the loop's turn ends.
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            // One minute before the limit, so six minutes old.
            ASSERT_TRUE(file.setFileTime(limit.addSecs(-60), QFileDevice::FileModificationTime));
        }
    }
    dir.write(".tmp-folder/inside", "x");
    // The result is the number of files removed: ".tmp-123.oxp" and ".tmp-77".
    EXPECT_EQ(removeUnfinishedWrites(QString::fromStdString(dir.path()), limit), 2);
    for (const Case& c : cases) EXPECT_EQ(!QFileInfo::exists(QString::fromStdString(dir.file(c.name))), c.removed) << c.name;
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(dir.file(".tmp-folder/inside"))));
}

// The returned flag says whether the time line must be told now. A single add or remove answers
// whether it changed anything; a batch answers with the flag it was given, except that adding an
// empty batch answers false.
TEST(KeyframeIndicators, AreAMultisetWhoseChangesSayWhenToTellTheTimeLine) {
    KeyframeIndicators marks;
    EXPECT_FALSE(marks.removeAll()) << "nothing to clear";
    EXPECT_TRUE(marks.add(10));
    EXPECT_FALSE(marks.add({}, true)) << "an empty batch";
    EXPECT_FALSE(marks.add({20, 20}, false)) << "the caller tells once for several batches";
    EXPECT_TRUE(marks.add({30}, true));
    EXPECT_FALSE(marks.remove(5)) << "no such mark";
    // Before this the marks are 10, 20, 20, 30. Two keyframes at the same time count as two marks,
    // so one 20 stays after the removal.
    EXPECT_TRUE(marks.remove(20));
    EXPECT_EQ(std::count(marks.frames().begin(), marks.frames().end(), 20), 1) << "one entry per keyframe";
    EXPECT_TRUE(marks.remove({5}, true)) << "a batch is told even when it removed nothing";
    // A batch takes out one mark per time it names, keeping the order of the others.
    EXPECT_FALSE(marks.add({20, 40, 20}, false));
    // The marks are now 10, 20, 30, 20, 40, 20. The batch names 20 twice, so the first two go and
    // the last stays; 30 goes, and 99, which is not there, is passed over.
    EXPECT_FALSE(marks.remove({20, 30, 20, 99}, false));
    EXPECT_EQ(marks.frames(), (std::list<int>{10, 40, 20}));
    EXPECT_TRUE(marks.removeAll());
    EXPECT_TRUE(marks.frames().empty());
}

// The marks are neither sorted nor unique. In the first row both marks at the current frame 20 are
// skipped, which leaves 10 before and 30 after. No mark on a side gives nullopt.
TEST(KeyframeIndicators, JumpToTheNearestMarkStrictlyBeforeOrAfter) {
    struct Case {
        std::list<int> marks;
        int current;
        std::optional<int> previous, next;
    };
    const Case cases[] = {
        {{30, 20, 10, 20}, 20, 10, 30},
        {{10, 20}, 5, std::nullopt, 10},
        {{10, 20}, 30, 20, std::nullopt},
        {{}, 1, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        KeyframeIndicators marks;
        marks.add(c.marks, false);
        EXPECT_EQ(marks.previous(c.current), c.previous) << c.current;
        EXPECT_EQ(marks.next(c.current), c.next) << c.current;
    }
}

/// Stand-ins that are only compared, never used: the hand-over tells strokes and images apart by identity. Each
/// lives while a pointer to it does.
template <typename T>
std::shared_ptr<T> token(int& anchor) {
    // The empty deleter is needed because the int lives on the caller's stack and must not be
    // freed. Different ints have different addresses, which makes the tokens differ.
    return std::shared_ptr<T>(reinterpret_cast<T*>(&anchor), [](T*) {});
}

TEST(PaintStrokeHandOver, ANewStrokeStartsAfreshAndAMultiStrokeKeepsItsImageAndIndices) {
    int a = 0, b = 0, c = 0, d = 0;
    const NodePtr node = token<Node>(a);
    const RotoStrokeItemPtr first = token<RotoStrokeItem>(b), second = token<RotoStrokeItem>(c);
    const ImagePtr image = token<Image>(d);
    PaintStrokeHandOver handOver;
    // Before any stroke the last index is -1 and the box is null.
    EXPECT_EQ(handOver.getStrokeLastIndex(), -1);
    EXPECT_TRUE(handOver.getPaintStrokeWholeBbox().isNull());

    // Pen down, a batch, a stored image, pen up and pen down again on the same stroke: neither the
    // image nor the index 5 may be lost on the way.
    handOver.setUserIsPainting(node, first, true);
    handOver.updateLastPaintStrokeData(5, {{Point{1, 2}, 0.5}}, RectD(1, 2, 1, 2), 0);
    handOver.updateStrokeImage(image, 0.75, true);
    handOver.setUserIsPainting(node, first, false);
    handOver.setUserIsPainting(node, first, true);
    RotoStrokeItemPtr stroke;
    int index = -1;
    handOver.getStrokeAndMultiStrokeIndex(&stroke, &index);
    EXPECT_EQ(stroke, first);
    EXPECT_EQ(handOver.getStrokeLastIndex(), 5) << "a second pen-down on the same stroke";

    // The carry that the render left is where the next batch starts.
    handOver.updateLastPaintStrokeData(9, {{Point{3, 4}, 1.0}}, RectD(3, 4, 3, 4), 1);
    RectD box;
    AppInstance::StrokePoints points;
    double distance = 0;
    ImagePtr kept;
    // Only the latest batch comes back, the point (3, 4) and not (1, 2), together with the image
    // and distance stored before it.
    handOver.getRenderStrokeData(&box, &points, &distance, &kept);
    EXPECT_EQ(kept, image);
    EXPECT_DOUBLE_EQ(distance, 0.75);
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points.front().first.x, 3);
    EXPECT_EQ(points.front().first.y, 4);
    // The last argument says whether the distance counts: 0.1 is ignored and 0.75 stays.
    handOver.updateStrokeImage(image, 0.1, false);
    handOver.updateLastPaintStrokeData(10, {}, RectD(), 1);
    handOver.getRenderStrokeData(&box, &points, &distance, &kept);
    EXPECT_DOUBLE_EQ(distance, 0.75) << "an image stored without its distance leaves the carry";

    std::list<AppInstance::StrokePoints> strokes;
    // Each call appends the current batch to the list and leaves earlier entries alone, even when
    // the batch is empty, as it is here. The index is the one given with the last update.
    handOver.getLastPaintStrokePoints(&strokes, &index);
    handOver.getLastPaintStrokePoints(&strokes, &index);
    EXPECT_EQ(strokes.size(), 2u) << "the same batch twice";
    EXPECT_EQ(index, 1);

    // A pen-up that names another stroke changes the painting flag and the indices, but the stroke
    // reported is still the first.
    handOver.setUserIsPainting(node, second, false);
    NodePtr painted;
    bool painting = true;
    handOver.getActiveRotoDrawingStroke(&painted, &stroke, &painting);
    EXPECT_EQ(stroke, first) << "a pen-up names no new stroke";
    EXPECT_FALSE(painting);
    EXPECT_EQ(handOver.getStrokeLastIndex(), -1) << "but the indices restart";

    handOver.setUserIsPainting(node, second, true);
    handOver.getRenderStrokeData(&box, &points, &distance, &kept);
    EXPECT_FALSE(kept) << "a new stroke drops the image";
    handOver.updateLastPaintStrokeData(1, {{Point{5, 6}, 1.0}}, RectD(5, 6, 5, 6), 0);
    handOver.getRenderStrokeData(&box, &points, &distance, &kept);
    EXPECT_DOUBLE_EQ(distance, 0.) << "its first dot is at its first point, whatever spacing the last stroke left";
    handOver.getStrokeAndMultiStrokeIndex(&stroke, &index);
    EXPECT_EQ(stroke, second);
    EXPECT_EQ(index, 0);
}

// Data is taken for one stroke and the image comes back after another has begun. The late image
// and its distance of 0.6 must be dropped, whereas a render that took its data from the current
// stroke may store its result.
TEST(PaintStrokeHandOver, ARenderOfTheLastStrokeThatEndsAfterTheNextBeganLeavesTheNextAlone) {
    int a = 0, b = 0, c = 0, d = 0, e = 0;
    const NodePtr node = token<Node>(a);
    const RotoStrokeItemPtr first = token<RotoStrokeItem>(b), second = token<RotoStrokeItem>(c);
    const ImagePtr firstImage = token<Image>(d), secondImage = token<Image>(e);
    PaintStrokeHandOver handOver;
    RectD box;
    AppInstance::StrokePoints points;
    double distance = 0;
    ImagePtr kept;

    handOver.setUserIsPainting(node, first, true);
    handOver.updateLastPaintStrokeData(3, {{Point{1, 1}, 1.0}}, RectD(1, 1, 1, 1), 0);
    // The render of the first stroke's last batch takes its data; the pen lifts and goes down again on a new stroke
    // before that render is done.
    handOver.getRenderStrokeData(&box, &points, &distance, &kept);
    handOver.setUserIsPainting(node, first, false);
    handOver.setUserIsPainting(node, second, true);
    handOver.updateStrokeImage(firstImage, 0.6, true);

    handOver.updateLastPaintStrokeData(1, {{Point{5, 5}, 1.0}}, RectD(5, 5, 5, 5), 0);
    handOver.getRenderStrokeData(&box, &points, &distance, &kept);
    EXPECT_FALSE(kept) << "the first stroke's image is not drawn on by the second";
    EXPECT_DOUBLE_EQ(distance, 0.) << "nor does its spacing carry over";

    // The second stroke's own renders hand their image and carry on, from this thread or any other.
    handOver.updateStrokeImage(secondImage, 0.3, true);
    handOver.updateLastPaintStrokeData(2, {{Point{6, 6}, 1.0}}, RectD(6, 6, 6, 6), 0);
    // The thread ends before the test goes on, so the two never touch the hand-over at once. It
    // hands back the image it was given with a new distance, 0.4, which must replace 0.3.
    std::thread([&] {
        RectD otherBox;
        AppInstance::StrokePoints otherPoints;
        double otherDistance = 0;
        ImagePtr otherImage;
        handOver.getRenderStrokeData(&otherBox, &otherPoints, &otherDistance, &otherImage);
        handOver.updateStrokeImage(otherImage, 0.4, true);
    }).join();
    handOver.updateLastPaintStrokeData(3, {{Point{7, 7}, 1.0}}, RectD(7, 7, 7, 7), 0);
    handOver.getRenderStrokeData(&box, &points, &distance, &kept);
    EXPECT_EQ(kept, secondImage);
    EXPECT_DOUBLE_EQ(distance, 0.4);
}

TEST(PaintStrokeHandOver, KeepsNeitherTheNodeNorTheStrokeNorTheImageOfANodeThatHasGone) {
    int a = 0, b = 0, c = 0;
    NodePtr node = token<Node>(a);
    RotoStrokeItemPtr stroke = token<RotoStrokeItem>(b);
    const ImagePtr image = token<Image>(c);
    // The weak pointers show whether anything besides the test's own two pointers still holds the
    // node or the stroke.
    const std::weak_ptr<Node> weakNode = node;
    const std::weak_ptr<RotoStrokeItem> weakStroke = stroke;
    PaintStrokeHandOver handOver;
    handOver.setUserIsPainting(node, stroke, true);
    handOver.updateStrokeImage(image, 0.5, true);
    handOver.setUserIsPainting(node, stroke, false);

    // The project closes: its node and the node's strokes go.
    node.reset();
    stroke.reset();
    EXPECT_TRUE(weakNode.expired()) << "the hand-over does not keep the node alive";
    EXPECT_TRUE(weakStroke.expired());
    NodePtr painted;
    RotoStrokeItemPtr drawn;
    // It starts as true so that the false expected below must have been written by the call.
    bool painting = true;
    handOver.getActiveRotoDrawingStroke(&painted, &drawn, &painting);
    EXPECT_FALSE(painted);
    EXPECT_FALSE(drawn);
    EXPECT_FALSE(painting);
    RectD box;
    AppInstance::StrokePoints points;
    double distance = 0;
    ImagePtr kept;
    handOver.getRenderStrokeData(&box, &points, &distance, &kept);
    EXPECT_FALSE(kept) << "nor its image";
    // The one owner left is the test's own pointer, so neither the hand-over nor `kept` holds the
    // image.
    EXPECT_EQ(image.use_count(), 1);
    EXPECT_TRUE(handOver.getPaintStrokeWholeBbox().isNull());
}

}  // namespace
}  // namespace Ombrix::Test
