/*
 * Checks how files are chosen, from the pure rules for names, extensions and column widths to
 * whole dialogs working on real files in a temporary home. A GUI test hands its body to
 * GuiApp::run and checks the returned status. The body makes a Shots folder, shows a
 * SequenceFileDialog on it, waits for the listing, drives the widgets and compares the text, the
 * folder and the result that come out. Rows have to be listed before they can be selected, and a
 * modal window blocks its caller, so whatever answers it is put on a timer first. Dialogs of one
 * program share saved settings and one preview provider, so in several tests the order in which
 * dialogs open and end is part of what is checked.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QDataStream>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMessageBox>
#include <QPainter>
#include <QSettings>
#include <QStyleOptionViewItem>
#include <QSplitter>
#include <QTest>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <map>
#include <array>
#include <unistd.h>

#include "engine/app/AppInstance.h"
#include "engine/app/CreateNodeArgs.h"
#include "engine/base/browser/DirectoryListing.h"
#include "engine/base/browser/FileSystemItem.h"
#include "engine/base/sequences/SequenceFromFiles.h"
#include "engine/group/NodeCollection.h"
#include "engine/knobs/types/KnobFile.h"
#include "engine/knobs/types/KnobString.h"
#include "engine/knobs/types/KnobPath.h"
#include "engine/node/Node.h"
#include "engine/output/RenderEngine.h"
#include "engine/project/Project.h"
#include "engine/app/PluginIds.h"
#include "engine/viewer/ViewerInstance.h"
#include "gui/app/GuiAppInstance.h"
#include "gui/app/toolbuttons/ToolButton.h"
#include "gui/dialogs/RenderStatsDialog.h"
#include "gui/filedialog/FileDialogRules.h"
#include "gui/filedialog/SequenceFileDialog.h"
#include "gui/filedialog/UrlModel.h"
#include "gui/nodegraph/NodeGraph.h"
#include "gui/python/PyModalDialog.h"
#include "gui/python/ScriptEditor.h"
#include "gui/panes/PanelWidget.h"
#include "gui/panes/TabWidget.h"
#include "gui/viewer/ViewerGL.h"
#include "gui/viewer/ViewerTab.h"
#include "gui/widgets/Button.h"
#include "gui/widgets/ComboBox.h"
#include "gui/widgets/LineEdit.h"
#include "gui/window/Gui.h"
#include "tests/gui/support/GuiApp.h"

namespace Ombrix::Test {
namespace {

using Mode = SequenceFileDialog::FileDialogModeEnum;

/// A shots folder: img.0001-0003.png (one colour), notes.txt, a sub folder and a link "loop" back to the folder.
struct Shots {
    // One mkpath call makes the shots folder, "sub" and "deeper" together, so it has to come
    // before the writes. Grouped as sequences the folder shows four rows: the images, notes.txt,
    // sub and loop. Ungrouped it shows six, since each frame has a row. Tests wait for these
    // counts, so a new entry here changes their numbers.
    explicit Shots(const std::string& root) : dir(QString::fromStdString(root) + "/shots") {
        QDir().mkpath(dir + "/sub/deeper");
        QImage image(64, 64, QImage::Format_RGB32);
        // The preview tests look for this same colour in the grabbed viewer, so a change here must
        // be made there as well.
        image.fill(QColor(220, 40, 30));
        // The number is written in base 10, filled with zeros to four places: frame 2 gives
        // img.0002.png. Those four places are why the sequence's pattern has four hash signs, as
        // in img.####.png.
        for (int frame = 1; frame <= 3; ++frame) image.save(dir + QString("/img.%1.png").arg(frame, 4, 10, QChar('0')));
        // One byte is enough, as tests use the file only by its name and folder. The file is
        // closed, and so written out, when the constructor ends.
        QFile notes(dir + "/notes.txt");
        notes.open(QIODevice::WriteOnly);
        notes.write("x");
        // An empty file two levels down: it shows that a recursive walk goes past the first
        // sub-folder, and it gives open mode an existing file outside the folder shown.
        QFile deep(dir + "/sub/deeper/a.exr");
        deep.open(QIODevice::WriteOnly);
        ::symlink(dir.toLocal8Bit().constData(), (dir + "/loop").toLocal8Bit().constData());
    }
    // The folder's absolute path without a closing slash, the form that QDir::absolutePath
    // returns, so that tests can compare the two directly and append "/name" to it.
    QString dir;
};

/// The rows the file view shows, by their names on screen, once the directory has been listed.
QStringList shownRows(SequenceFileDialog& dialog, int atLeast) {
    // Filled afresh at each attempt, so that rows seen in an earlier attempt are not counted
    // twice.
    QStringList names;
    // The result of the wait is dropped on purpose: when too few rows come in time, the caller
    // gets those that are there and its own check reports them. Asking for more rows than the
    // folder has therefore costs the whole wait without failing by itself.
    GuiApp::waitFor([&] {
        names.clear();
        // Asked for again at each attempt, because a plain QModelIndex does not outlive a reset of
        // its model, and a new listing may reset it.
        const QModelIndex root = dialog.fileView()->rootIndex();
        for (int r = 0; r < dialog.getModel()->rowCount(root); ++r) {
            const QModelIndex index = dialog.getModel()->index(r, 0, root);
            if (FileSystemItem* item = dialog.getModel()->getFileSystemItem(index)) names << item->getUserFriendlyFilename();
        }
        return names.size() >= atLeast;
    });
    return names;
}

// Finds the first row whose name on screen starts with `start`, with case counting. A beginning is
// enough because a sequence's row also carries its frames after the name, so "img." finds the
// images. The result is invalid when no row matches, and a found index is good only until the
// model is next reset, so callers look the row up right before they use it.
QModelIndex rowNamed(SequenceFileDialog& dialog, const QString& start) {
    const QModelIndex root = dialog.fileView()->rootIndex();
    for (int r = 0; r < dialog.getModel()->rowCount(root); ++r) {
        const QModelIndex index = dialog.getModel()->index(r, 0, root);
        FileSystemItem* item = dialog.getModel()->getFileSystemItem(index);
        if (item && item->getUserFriendlyFilename().startsWith(start)) return index;
    }
    return QModelIndex();
}

// Replaces the whole selection through the selection model, as a click on the row would, so that
// the dialog's own reaction to a changed selection fills its name field. The view's current row is
// not set here, which matters to a test that goes on with the arrow keys. An invalid index leaves
// nothing selected.
void selectRow(SequenceFileDialog& dialog, const QModelIndex& index) {
    dialog.fileView()->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

/// Shows `dialog`, a dialog on the shots folder, selects the images' sequence and turns the preview on: `preview`
/// is the preview that shows them.
void previewTheImages(GuiApp& app, SequenceFileDialog& dialog, FileDialogPreviewProviderPtr& preview) {
    // The assertions return from this helper alone, which is why it returns nothing and hands the
    // preview back by reference. Callers wrap it in ASSERT_NO_FATAL_FAILURE, or they would go on
    // with a null preview. The steps depend on their order: the rows must be listed before one can
    // be selected, and the provider is read after the click that turns the preview on.
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    shownRows(dialog, 4);
    selectRow(dialog, rowNamed(dialog, "img."));
    dialog.previewButton()->click();
    preview = app.firstInstance()->getPreviewProvider();
    ASSERT_TRUE(preview && preview->viewerUI);
}

/// Waits until the preview's viewer renders no more, before and after every call queued so far has been handled:
/// what its last render reports has then come.
void previewRendered(GuiApp& app, const FileDialogPreviewProviderPtr& preview) {
    // The engine belongs to the preview's own viewer node, not to a viewer of the window, so
    // renders elsewhere do not prolong the wait.
    const auto engine = preview->viewerUI->getInternalNode()->getRenderEngine();
    const auto idle = [&] { return !engine->hasThreadsWorking(); };
    // The comma runs settle() and then asks again. A single idle answer is not enough, because a
    // call still waiting in the queue may start another render. Only an engine that is idle on
    // both sides of the settling ends the wait.
    EXPECT_TRUE(app.waitFor([&] { return idle() && (app.settle(), idle()); })) << "the preview's render did not end";
}

/// Answers the next message box with `button` and records its title and text.
void answerNextBox(QMessageBox::StandardButton button, QString* title, QString* text) {
    // The box runs its own event loop inside the click that opens it, so this has to be called
    // before that click; the timer then fires within the box's loop. The lambda copies the two
    // pointers, so the strings behind them must live until the box has been answered.
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [=] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // Any other modal window, or none, leaves the timer running. That lets this wait beside
        // the timer that fills in the new folder's dialog, each passing over the other's window.
        if (!box) return;
        // Stopped before the box is touched, so that one call answers one box and a second
        // question needs a second call.
        timer->stop();
        timer->deleteLater();
        *title = box->windowTitle();
        *text = box->text();
        GuiApp::save(box->grab().toImage(), "existing-file-question");
        // The click comes last because it ends the box, whose title and text have to be read while
        // it is still up. The box must have the button asked for: QMessageBox::button gives null
        // for one that it does not have.
        box->button(button)->click();
    });
    // The timer repeats until it meets a message box, so the box may open at any later moment.
    timer->start(20);
}

// Gives the file parameter as it is stored, with a variable such as [Project] left unexpanded,
// which is what lets tests tell a relative pattern from an absolute one. The text is empty when
// the node has no file parameter of that name; the node itself must not be null.
std::string fileOf(const NodePtr& reader) {
    const auto knob = std::dynamic_pointer_cast<KnobFile>(reader->getKnobByName("filename"));
    return knob ? knob->getValue(0) : std::string();
}

// Looks at every second pixel of every second row, so a 64 by 64 image costs at most 1024 looks,
// and a lone pixel at an odd place can be missed. Each channel must be less than 30 away: for red
// 220, green 40 and blue 30 that is red 191 to 249, green 11 to 69 and blue 1 to 59. The margin
// leaves room for the viewer's colour conversion. An empty image has no such colour.
bool hasColourNear(const QImage& image, QColor colour) {
    for (int y = 0; y < image.height(); y += 2) {
        for (int x = 0; x < image.width(); x += 2) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) < 30 && std::abs(c.green() - colour.green()) < 30 &&
                std::abs(c.blue() - colour.blue()) < 30) {
                return true;
            }
        }
    }
    return false;
}

// Covers the text rules by plain calls, with no program running. The inputs are paths that need
// not exist, so whatever depends on the disk, such as whether a text names a folder, is passed in
// as a flag or a function.
TEST(FileDialogRules, TypedNamesExtensionsAndFolderNames) {
    using namespace FileDialogRules;
    // `sequences` asks for a place for the frame number in the name, and `directory` says that the
    // text names a folder, so that a file name has to be added to it.
    struct Case {
        QString text, extension;
        bool sequences, directory;
        QString expected;
    };
    // "/a/img.jpg" with png and sequences loses jpg, gains the hash sign and becomes
    // "/a/img#.png"; a name that already has a place for the frame keeps it and gets no second
    // one. The folders with dots show that an extension is looked for in the last part of the path
    // alone. In "/a/%04d/img.jpg" the frame field belongs to the folder, so the name still gets
    // its own hash sign. An empty text stays empty.
    const Case cases[] = {
        {"/a/img.jpg", "png", true, false, "/a/img#.png"}, {"/a/img#.jpg", "png", true, false, "/a/img#.png"},
        {"/a/", "png", true, true, "/a/Untitled#.png"},    {"/a/img.jpg", "png", false, false, "/a/img.png"},
        {"/a/sub", "png", false, true, "/a/sub/Untitled.png"},
        {"", "png", true, false, ""},
        {"/shots/v1.2/comp", "exr", false, false, "/shots/v1.2/comp.exr"},
        {"/shots/v1.2/comp#", "exr", true, false, "/shots/v1.2/comp#.exr"},
        {"/a/img.####.png", "exr", true, false, "/a/img.####.exr"}, {"/a/img#.jpg", "png", false, false, "/a/img.png"},
        // A frame number's place written as a printf field is one too; a '%' that opens none is a character.
        {"/a/img.%04d.jpg", "png", true, false, "/a/img.%04d.png"}, {"/a/img_%d.jpg", "png", true, false, "/a/img_%d.png"},
        {"/a/50%.jpg", "png", true, false, "/a/50%#.png"}, {"/a/%04d/img.jpg", "png", true, false, "/a/%04d/img#.png"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(withFileExtension(c.text, c.extension, c.sequences, c.directory), c.expected) << c.text.toStdString();
    }
    // A range is cut off only behind something that reads as a file name with an extension:
    // "/a/b.exr 1-20" becomes "/a/b.exr", while "final comp", "comp.v2 final" and "take.2 (alt)"
    // keep their words, because what follows the space is no range of frames.
    EXPECT_EQ(nameToSave("/a/b.exr 1-20"), "/a/b.exr");
    EXPECT_EQ(nameToSave("/a/b"), "/a/b");
    EXPECT_EQ(nameToSave("/shots/v1.2/final comp"), "/shots/v1.2/final comp") << "a dot of the folder is no extension";
    EXPECT_EQ(nameToSave("/a/img.####.png ( 1-3 / 5 ) "), "/a/img.####.png");
    EXPECT_EQ(nameToSave("/a/comp.v2 final"), "/a/comp.v2 final") << "a typed name is no frame range";
    EXPECT_EQ(nameToSave("/a/take.2 (alt)"), "/a/take.2 (alt)");
    // A folder name has to be one step down from the folder shown. Empty, one dot, two dots and
    // anything with a slash are refused, as they would stay, go up or lead elsewhere. "..plates"
    // is accepted, since two dots are special only as the whole name.
    for (const QString& name : QStringList{"", ".", "..", "../up", "a/b", "/abs"}) EXPECT_FALSE(isFolderName(name)) << name.toStdString();
    for (const QString& name : QStringList{"plates", " plates ", "v1.2", "..plates"}) EXPECT_TRUE(isFolderName(name)) << name.toStdString();
    // The extension is added when the last part of the path has none: "/shots/a.b/comp" still gets
    // one, as its dot is the folder's. A "*" stands for any type and adds nothing, and a bare name
    // without a folder is returned as it is.
    EXPECT_EQ(withDefaultExtension("/shots/a/comp", "exr"), "/shots/a/comp.exr");
    EXPECT_EQ(withDefaultExtension("/shots/a/comp", "*"), "/shots/a/comp");
    EXPECT_EQ(withDefaultExtension("comp", "exr"), "comp");
    EXPECT_EQ(withDefaultExtension("/shots/a.b/comp", "exr"), "/shots/a.b/comp.exr");
    // With "shots" and "shots2" both taken the next try is "shots3", so the count starts at 2
    // behind the plain name. The function that tells what is taken gets the full path, while the
    // result is the bare name.
    const QStringList taken{"/d/shots", "/d/shots2"};
    EXPECT_EQ(freeFolderName("/d/", "shots", [&](const QString& p) { return taken.contains(p); }), "shots3");
    EXPECT_EQ(typedNames("\"a.exr\" \"b.exr\""), (QStringList{"a.exr", "b.exr"}));
    // One pair of quotes around the whole text is taken off, with the spaces outside it. Two
    // quoted names stay as they are, since taking off the outer pair would join them into one
    // wrong name. Quotes inside a name and a lone quote stay too.
    for (const auto& [text, expected] : std::map<QString, QString>{{"\"out.exr\"", "out.exr"},
                                                                   {" \"/a/out.exr\" ", "/a/out.exr"},
                                                                   {"\"a.exr\" \"b.exr\"", "\"a.exr\" \"b.exr\""},
                                                                   {"say \"hi\".exr", "say \"hi\".exr"},
                                                                   {"\"", "\""}}) {
        EXPECT_EQ(unquotedName(text), expected) << text.toStdString();
    }
    qputenv("OMBRIX_DIALOG_SHOTS", "/d/shots");
    // Removed explicitly, so that a variable of this name in the environment the tests are started
    // from cannot change the result.
    qunsetenv("OMBRIX_DIALOG_UNSET");
    // Only a text that is a variable from its first character is replaced. An unset one gives an
    // empty text, a lone dollar sign names no variable and stays, and one further along a path is
    // left alone.
    for (const auto& [text, expected] : std::map<QString, QString>{{"$OMBRIX_DIALOG_SHOTS", "/d/shots"},
                                                                   {"$OMBRIX_DIALOG_UNSET", ""},
                                                                   {"$", "$"},
                                                                   {"/d/$OMBRIX_DIALOG_SHOTS", "/d/$OMBRIX_DIALOG_SHOTS"}}) {
        EXPECT_EQ(SequenceFileDialog::getEnvironmentVariable(text), expected) << text.toStdString();
    }
}

// The columns are name, size, type and date, in that order. They start from shares of 65, 10, 10
// and 15 percent, which is the first case exactly: 650, 100, 100 and 150 of 1000.
TEST(FileDialogRules, TheSizeTypeAndDateColumnsTakeWhatTheirTextsNeedFromTheName) {
    struct Case {
        int width;
        // `needed` is the width that each column's text asks for; the name's entry is 0 in these
        // cases, since the name is the column that gives width away.
        std::array<int, 4> needed, expected;
    };
    // At 770 the shares are 500, 77, 77 and 115 in whole pixels. The date lacks 25 of its 140,
    // which leaves the name 475. At 300 they are 195, 30, 30 and 45, and the name may give 95
    // before it is down to a third. The date takes 55 to reach 100, the type takes the remaining
    // 40 and gets 70, and the size stays at 30.
    const Case cases[] = {
        {1000, {0, 0, 0, 0}, {650, 100, 100, 150}},
        {770, {0, 60, 40, 140}, {475, 77, 77, 140}},       // a date wider than 15% takes it from the name
        {300, {0, 100, 100, 100}, {100, 30, 70, 100}},     // the name keeps a third; the date is served first
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FileDialogRules::fileColumnWidths(c.width, c.needed), c.expected) << c.width;
    }
}

// First the grouping of a given list of names, then the walk that collects such a list from a
// folder, which are the two halves of handling a drop.
TEST(FileDialogFiles, DroppedFilesBecomeSequencesAndTheWalkEndsAtALinkLoop) {
    const TempDir temp;
    const Shots shots(temp.path());
    const QString d = shots.dir + "/";
    // Five names go in and three sequences come out: notes.txt falls to the extension filter, the
    // two images of the folder join, and the other two stand alone. B.PNG and sub/img.0003.png are
    // names only, as Shots writes no such files, so the grouping works without them being on disk.
    const auto sequences = SequenceFileDialog::fileSequencesFromFilesList(
        {d + "img.0001.png", d + "img.0002.png", d + "B.PNG", d + "notes.txt", d + "sub/img.0003.png"}, {"png"});
    // An assertion rather than an expectation, because the lines after it index into the list.
    ASSERT_EQ(sequences.size(), 3u);
    EXPECT_EQ(sequences[0]->count(), 2);
    EXPECT_TRUE(sequences[1]->isSingleFile()) << "B.PNG, by a case-blind extension";
    EXPECT_EQ(sequences[2]->getPath(), (d + "sub/").toStdString()) << "another directory, another sequence";

    QDir dir(shots.dir);
    QStringList files;
    SequenceFileDialog::appendFilesFromDirRecursively(&dir, &files);
    // Sorted before the comparison, so that the order of the walk does not matter. An entry found
    // a second time through "loop" would make the lists differ.
    files.sort();
    EXPECT_EQ(files, (QStringList{d + "img.0001.png", d + "img.0002.png", d + "img.0003.png", d + "notes.txt",
                                  d + "sub/deeper/a.exr"}));
}

/// A folder dropped on the window makes one reader per sequence that the file view shows for it, with padded and
/// unpadded frames side by side, and movies, which are never frames of a sequence.
TEST(FileDialogFiles, DroppedFilesGroupAsTheFileViewShowsThem) {
    // The first set mixes a padded and an unpadded frame 1, the second has numbered movies beside
    // numbered images, and the third holds the same two frames in two paddings. These are the sets
    // where two ways of grouping would most easily disagree.
    const std::vector<QStringList> cases = {
        {"a01.png", "a1.png", "a2.png"},
        {"clip1.mov", "clip2.mov", "shot1.png", "shot2.png"},
        {"b1.png", "b001.png", "b2.png", "b002.png"},
    };
    for (const QStringList& names : cases) {
        // A new folder for each set, so that the files of one never join a sequence of another.
        const TempDir temp;
        const QString dir = QString::fromStdString(temp.path());
        // Opening a file for writing creates it, and the temporary QFile closes it at the end of
        // the statement. Only the names matter, so the files stay empty.
        for (const QString& name : names) QFile(dir + "/" + name).open(QIODevice::WriteOnly);
        ListingOptions options;
        options.groupsSequences = true;
        QStringList shown;
        // One side lists the folder as the file view does, the other groups the collected files as
        // a drop does. No expected text is written down: the two have to agree with each other, so
        // a change to how sequences are named does not break the test, while a change to one side
        // alone does.
        for (const DirectoryEntry& entry : listDirectory(dir, options, [] { return false; })) {
            shown << entry.userFriendlyFileName;
        }
        QDir folder(dir);
        QStringList files;
        SequenceFileDialog::appendFilesFromDirRecursively(&folder, &files);
        QStringList dropped;
        for (const auto& sequence : SequenceFileDialog::fileSequencesFromFilesList(files, {"png", "mov"})) {
            dropped << QString::fromStdString(sequence->generateUserFriendlySequencePattern());
        }
        // The two sides may find the files in different orders, so both are sorted before they are
        // joined and compared.
        shown.sort();
        dropped.sort();
        EXPECT_EQ(dropped.join(", ").toStdString(), shown.join(", ").toStdString()) << names.join(" ").toStdString();
    }
}

// Follows one preview through three dialogs: chosen with a path relative to the project, shown
// again by a second dialog, and made anew after the project was closed. The state of the project
// and its window is noted before the preview is turned on and compared after, because the preview
// must leave no trace in either.
TEST(FileDialog, OpenSequenceWithProjectChoiceReturnsTheBracketedPatternAndPreviewsIt) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        Gui* gui = instance->getGui();
        const Shots shots(program.home().path());
        // Saving the project in the shots folder makes [Project] that folder.
        ASSERT_TRUE(instance->getProject()->saveProject(shots.dir, "comp.oxp"));

        // The starting folder is given as the variable itself, so the dialog has to expand it to
        // find the folder and still keep it as the choice in the box.
        SequenceFileDialog dialog(gui, {"png"}, true, Mode::eFileDialogModeOpen, "[Project]", gui, true);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        EXPECT_EQ(dialog.windowTitle(), "Open Sequence");
        EXPECT_EQ(dialog.relativeComboBox()->getCurrentIndexText(), "[Project]");
        EXPECT_EQ(dialog.currentDirectory().absolutePath(), shots.dir);
        const QStringList rows = shownRows(dialog, 4);
        EXPECT_EQ(rows.filter("img.").size(), 1) << rows.join(", ").toStdString();
        EXPECT_TRUE(rows.contains("notes.txt")) << rows.join(", ").toStdString();

        // Dates are shown whole, and a folder's bold name leaves the font of the cells after it alone.
        const QFontMetrics metrics(dialog.fileView()->font());
        // Column 3 holds the date. It must be wider than its text by a few pixels for the cell's
        // margins, or the text would be cut.
        for (const QString& name : {QString("img."), QString("notes.txt"), QString("sub")}) {
            const QModelIndex row = rowNamed(dialog, name);
            ASSERT_TRUE(row.isValid()) << name.toStdString();
            const QString date = row.sibling(row.row(), 3).data().toString();
            EXPECT_GE(dialog.fileView()->columnWidth(3), metrics.horizontalAdvance(date) + 5) << date.toStdString();
        }
        // Qt hands one painter to the delegate for cell after cell, so a bold font set for a
        // folder and not put back would carry over to the next. The folder row is painted here on
        // a canvas of the test's own, and the painter's weight is compared with the one it had
        // before.
        QImage canvas(400, 40, QImage::Format_ARGB32);
        QPainter painter(&canvas);
        const int weight = painter.font().weight();
        QStyleOptionViewItem option;
        option.initFrom(dialog.fileView());
        option.rect = QRect(0, 0, 200, 20);
        dialog.fileView()->itemDelegate()->paint(&painter, option, rowNamed(dialog, "sub"));
        EXPECT_EQ(painter.font().weight(), weight);
        painter.end();

        const QModelIndex sequence = rowNamed(dialog, "img.");
        ASSERT_TRUE(sequence.isValid());
        selectRow(dialog, sequence);
        // The three frames are one row, and their four digits become four hash signs. The answer
        // of the dialog and the text in its field have to be the same.
        EXPECT_EQ(dialog.selectedFiles(), "[Project]/img.####.png");
        EXPECT_EQ(dialog.selectionLineEdit()->text(), "[Project]/img.####.png");

        // The preview shows the image in the dialog, beside the list; the window's panes keep the tabs they showed.
        ASSERT_TRUE(dialog.previewButton());
        for (TabWidget* pane : gui->getPanes()) {
            if (!pane->isAnchor()) continue;
            // The anchor, where viewers are made, shows its first of two tabs.
            TabWidget::moveTab(gui->getScriptEditor(), gui->getScriptEditor(), pane);
            // A preview that brought its own tab to the front would go unnoticed in a pane with a
            // single tab. With two tabs and the first in front, any such change shows.
            pane->makeCurrentTab(0);
            ASSERT_EQ(pane->count(), 2);
        }
        // Notes which tab each pane shows before the preview is turned on; the loop after the
        // click compares pane by pane.
        std::map<TabWidget*, PanelWidget*> shownTabs;
        for (TabWidget* pane : gui->getPanes()) shownTabs[pane] = pane->currentWidget();
        double firstBefore = 0, lastBefore = 0;
        instance->getProject()->getFrameRange(&firstBefore, &lastBefore);
        // The user's graph keeps its selection and gets no undo step from the preview's own viewer.
        NodeGraph* graph = gui->getNodeGraph();
        ASSERT_TRUE(graph && !graph->getAllActiveNodes().empty());
        // A selection that is not empty, so that its loss would be seen.
        graph->setSelection({graph->getAllActiveNodes().front()});
        const NodesGuiList selected = graph->getSelectedNodes();
        const int steps = graph->getUndoStack()->count();
        // Saved again because the steps above, such as moving a tab, may count as changes. Only
        // from a state known to be saved does the later check say anything about the preview.
        ASSERT_TRUE(instance->getProject()->saveProject(shots.dir, "comp.oxp"));
        ASSERT_TRUE(instance->getProject()->isSaveUpToDate());
        dialog.previewButton()->click();
        EXPECT_EQ(graph->getSelectedNodes(), selected);
        EXPECT_EQ(graph->getUndoStack()->count(), steps);
        for (const auto& [pane, tab] : shownTabs) {
            EXPECT_EQ(pane->currentWidget(), tab) << pane->objectName_mt_safe().toStdString();
        }
        const FileDialogPreviewProviderPtr preview = instance->getPreviewProvider();
        ASSERT_TRUE(preview->viewerUI);
        EXPECT_EQ(preview->viewerUI->window(), &dialog);
        QImage shot;
        const bool shown = app.waitFor([&] {
            // The whole dialog is grabbed at each attempt, so the picture saved afterwards shows
            // the last state whether or not the colour came.
            shot = dialog.grab().toImage();
            return hasColourNear(preview->viewerUI->grab().toImage(), QColor(220, 40, 30));
        }, 15000);
        app.save(shot, "open-sequence-preview");
        EXPECT_TRUE(shown) << "the previewed image is drawn";
        EXPECT_EQ(fileOf(preview->readerNode),
                  "[Project]/img.####.png");
        EXPECT_FALSE(preview->viewerNode->isPartOfProject());
        EXPECT_FALSE(preview->readerNode->isPartOfProject()) << "the preview is never saved with the project";
        double first = 0, last = 0;
        instance->getProject()->getFrameRange(&first, &last);
        // Reading a sequence can set the range of an untouched project, as the reader command's
        // test shows, so the preview is held to the range noted before it.
        EXPECT_EQ(first, firstBefore) << "the previewed sequence leaves the project's frame range alone";
        EXPECT_EQ(last, lastBefore);
        EXPECT_TRUE(instance->getProject()->isSaveUpToDate()) << "previewing leaves nothing to save";

        // The absolute choice gives the absolute pattern; Open accepts and takes the preview out of the dialog.
        dialog.relativeComboBox()->setCurrentIndex(0);
        // Selected again after the choice has changed, so that the pattern is written anew under
        // the absolute choice.
        selectRow(dialog, rowNamed(dialog, "img."));
        EXPECT_EQ(dialog.selectedFiles(), (shots.dir + "/img.####.png").toStdString());
        dialog.acceptButton()->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        // Without a parent the viewer survives the dialog, as a QWidget deletes its children with
        // it. That is what lets the next dialog show the same viewer.
        EXPECT_EQ(preview->viewerUI->parentWidget(), nullptr);
        EXPECT_TRUE(preview->viewerUI->isHidden());

        // A second dialog shows the same viewer and reads with the same reader; releasing the button hides the
        // pane and keeps it in the dialog.
        const NodePtr viewer = preview->viewerNode, reader = preview->readerNode;
        SequenceFileDialog second(gui, {"png"}, true, Mode::eFileDialogModeOpen, shots.dir.toStdString(), gui, true);
        second.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&second));
        shownRows(second, 4);
        selectRow(second, rowNamed(second, "img."));
        second.previewButton()->click();
        EXPECT_EQ(preview->viewerUI->window(), &second);
        EXPECT_TRUE(preview->viewerUI->isVisible());
        // The same button turns the preview off. The viewer is then hidden and still belongs to
        // this dialog; it leaves the dialog only when that ends.
        second.previewButton()->click();
        EXPECT_EQ(preview->viewerUI->window(), &second);
        EXPECT_FALSE(preview->viewerUI->isVisible());
        EXPECT_EQ(preview->viewerNode, viewer);
        EXPECT_EQ(preview->readerNode, reader);
        second.cancelButton()->click();
        EXPECT_EQ(second.result(), QDialog::Rejected);
        EXPECT_EQ(preview->viewerUI->parentWidget(), nullptr);

        // Closing the project in the window, as reloading it does, takes every viewer pane with it: the next dialog
        // previews with a viewer of its own.
        ASSERT_TRUE(gui->abortProject(false, false, true));
        SequenceFileDialog third(gui, {"png"}, true, Mode::eFileDialogModeOpen, shots.dir.toStdString(), gui, true);
        third.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&third));
        shownRows(third, 4);
        // Here the preview is turned on before anything is selected, the other way round from the
        // dialogs above, so an open preview has to follow a later selection.
        third.previewButton()->click();
        selectRow(third, rowNamed(third, "img."));
        // Asked for again, since the viewer of the provider used so far went away with the
        // project's panes.
        const FileDialogPreviewProviderPtr renewed = instance->getPreviewProvider();
        ASSERT_TRUE(renewed && renewed->viewerUI);
        EXPECT_EQ(renewed->viewerUI->window(), &third);
        EXPECT_TRUE(app.waitFor([&] {
            return hasColourNear(renewed->viewerUI->grab().toImage(), QColor(220, 40, 30));
        }, 15000)) << "the preview after the project was closed draws the image";
        third.cancelButton()->click();
    });
    EXPECT_EQ(status, 0);
}

/// The preview joins the row of the file list: the window widens for it, as far as the screen allows, and the list
/// keeps its width, its names whole. Turned off and on again, it widens the window no further.
TEST(FileDialog, ThePreviewWidensTheWindowAndLeavesTheFileListItsWidth) {
    // Widths are taken at three moments: before the preview, with it, and after it was turned off
    // and on again.
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        Gui* gui = app.firstInstance()->getGui();
        const Shots shots(program.home().path());
        SequenceFileDialog dialog(gui, {"png"}, true, Mode::eFileDialogModeOpen, shots.dir.toStdString(), gui, true);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        shownRows(dialog, 4);
        // Noted once the rows are listed and before the preview opens; both are the base for the
        // comparisons below.
        const int listWidth = dialog.fileView()->width(), windowWidth = dialog.width();
        FileDialogPreviewProviderPtr preview;
        ASSERT_NO_FATAL_FAILURE(previewTheImages(app, dialog, preview));
        ASSERT_TRUE(app.waitFor([&] { return preview->viewerUI->isVisible(); }));
        // The viewer can be visible before the layout has reached its final sizes, so the waiting
        // events are handled before anything is measured.
        app.settle();
        const int paneWidth = preview->viewerUI->width();
        EXPECT_GE(paneWidth, 200) << "the preview has room to show the image";
        const int room = dialog.windowHandle()->screen()->availableGeometry().width();
        // The window can widen only as far as the screen allows. On a narrower screen the checks
        // below would fail for that reason alone, so the test stops here with its own message.
        ASSERT_GE(room, windowWidth + paneWidth + 50) << "this screen is too narrow for the claim";
        EXPECT_GE(dialog.width(), windowWidth + paneWidth);
        EXPECT_GE(dialog.fileView()->width(), listWidth) << "the file list keeps its width";
        const QModelIndex images = rowNamed(dialog, "img.");
        const QString name = dialog.getModel()->getFileSystemItem(images)->getUserFriendlyFilename();
        // The column must hold the full name of the sequence with a few pixels of margin.
        EXPECT_GT(dialog.fileView()->columnWidth(0), dialog.fileView()->fontMetrics().horizontalAdvance(name) + 5)
            << "the sequence's name is shown whole";
        app.save(dialog.grab().toImage(), "preview-beside-the-list");

        // The width with the preview on. After off and on again it has to be the same, or the
        // window would grow a little with each use of the button.
        const int widened = dialog.width();
        dialog.previewButton()->click();
        ASSERT_TRUE(app.waitFor([&] { return !preview->viewerUI->isVisible(); }));
        dialog.previewButton()->click();
        ASSERT_TRUE(app.waitFor([&] { return preview->viewerUI->isVisible(); }));
        EXPECT_EQ(dialog.width(), widened);
        dialog.cancelButton()->click();
    });
    EXPECT_EQ(status, 0);
}

/// Keys that no widget of the window takes go to the panel clicked last; the preview of a dialog is none of them.
TEST(FileDialog, ClickingInThePreviewLeavesTheWindowsKeysWithThePanelClickedBefore) {
    // The viewer of the main window is made the panel clicked last, then the click and a key go
    // into the preview. After the dialog has gone, a key sent to the main window tells who
    // receives it.
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        Gui* gui = instance->getGui();
        const QList<ViewerTab*> panes = gui->findChildren<ViewerTab*>();
        ASSERT_FALSE(panes.isEmpty());
        ViewerTab* viewer = panes.front();
        viewer->takeClickFocus();
        // A known start: the R key sent at the end has to change "RGB" to "R", so the result
        // proves that this viewer handled it.
        viewer->setChannels("RGB");
        const Shots shots(program.home().path());
        {
            SequenceFileDialog dialog(gui, {"png"}, true, Mode::eFileDialogModeOpen, shots.dir.toStdString(), gui, true);
            FileDialogPreviewProviderPtr preview;
            ASSERT_NO_FATAL_FAILURE(previewTheImages(app, dialog, preview));
            QWidget* image = preview->viewerUI->getViewer();
            ASSERT_TRUE(app.waitFor([&] { return image->isVisible(); }));
            // The click is what would make an ordinary viewer the panel that gets the window's
            // keys.
            QTest::mouseClick(image, Qt::LeftButton, Qt::NoModifier, image->rect().center());
            QTest::keyClick(image, Qt::Key_F);  // a key that the preview takes itself
            dialog.cancelButton()->click();
        }
        EXPECT_EQ(gui->getCurrentPanelFocus(), viewer);
        // Sent to the window itself, which has no use for the key, so that it is passed on to the
        // panel that was clicked last.
        QTest::keyClick(gui, Qt::Key_R);
        EXPECT_EQ(viewer->getChannelsString(), "R") << "the key reaches the viewer clicked before the dialog";
    });
    EXPECT_EQ(status, 0);
}

/// The preview takes the focus when it is turned on, as a click into it does: Escape still cancels the dialog.
TEST(FileDialog, EscapeCancelsTheDialogWhileThePreviewHasTheFocus) {
    // Runs twice, with the key going once to the viewer pane and once to the image in it after a
    // click. Both have to let Escape through to the dialog, which then ends as cancelled and gives
    // the viewer back without a parent.
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        Gui* gui = app.firstInstance()->getGui();
        const Shots shots(program.home().path());
        for (const bool intoTheImage : {false, true}) {
            SequenceFileDialog dialog(gui, {"png"}, true, Mode::eFileDialogModeOpen, shots.dir.toStdString(), gui, true);
            FileDialogPreviewProviderPtr preview;
            ASSERT_NO_FATAL_FAILURE(previewTheImages(app, dialog, preview));
            // The cast gives both branches the common type QWidget*, which the conditional needs.
            QWidget* target = intoTheImage ? preview->viewerUI->getViewer() : static_cast<QWidget*>(preview->viewerUI);
            ASSERT_TRUE(app.waitFor([&] { return target->isVisible(); }));
            if (intoTheImage) QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, target->rect().center());
            QTest::keyClick(target, Qt::Key_Escape);
            EXPECT_EQ(dialog.result(), QDialog::Rejected) << intoTheImage;
            EXPECT_FALSE(dialog.isVisible()) << intoTheImage;
            EXPECT_EQ(preview->viewerUI->parentWidget(), nullptr) << intoTheImage;
        }
    });
    EXPECT_EQ(status, 0);
}

/// While render statistics are on, the preview's own renders of the file under the pointer are no render of the
/// project's: the statistics window gets no row for the preview's nodes.
TEST(FileDialog, APreviewAddsNothingToTheRenderStatistics) {
    // An empty table proves something only if the preview did render, so the test first waits for
    // the image and only then looks at the statistics.
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        Gui* gui = instance->getGui();
        const Shots shots(program.home().path());
        // Turned on before the preview opens, so that its first render would already be counted.
        gui->setRenderStatsEnabled(true);
        RenderStatsDialog* stats = gui->getRenderStatsDialog();
        ASSERT_NE(stats, nullptr);
        SequenceFileDialog dialog(gui, {"png"}, true, Mode::eFileDialogModeOpen, shots.dir.toStdString(), gui, true);
        FileDialogPreviewProviderPtr preview;
        ASSERT_NO_FATAL_FAILURE(previewTheImages(app, dialog, preview));
        ASSERT_TRUE(app.waitFor([&] { return hasColourNear(preview->viewerUI->grab().toImage(), QColor(220, 40, 30)); },
                                15000));
        // The image can be on screen before the render has reported its times. Checking earlier
        // could find the table empty just because the report was still on its way.
        previewRendered(app, preview);
        EXPECT_TRUE(stats->model()->rowNodes().empty()) << stats->model()->rowNodes().size();
        EXPECT_EQ(stats->totalTimeText().toStdString(), "0.0 sec");
        dialog.reject();
    });
    EXPECT_EQ(status, 0);
}

// The kinds of dialog share one saved state, so a dialog for a single file, which groups nothing,
// could leave that as the choice for the next. Each dialog here ends before the following one
// opens, because what is checked is handed over through the saved state.
TEST(FileDialog, ADialogForOneFileLeavesTheNextSequenceDialogGroupingSequences) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        Gui* gui = app.firstInstance()->getGui();
        const Shots shots(program.home().path());
        // A save and a folder dialog, one after the other; each is destroyed at the end of its
        // turn.
        for (const Mode mode : {Mode::eFileDialogModeSave, Mode::eFileDialogModeDir}) {
            SequenceFileDialog single(gui, {"oxp"}, false, mode, shots.dir.toStdString(), gui, false);
            single.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&single));
        }
        {
            SequenceFileDialog sequences(gui, {"png"}, true, Mode::eFileDialogModeOpen, shots.dir.toStdString(), gui,
                                         true);
            sequences.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&sequences));
            // The box has two entries, "Sequence:" at 0 and "File:" at 1. The first must be the
            // choice here, although two dialogs without sequences came before.
            EXPECT_EQ(sequences.sequenceComboBox()->getCurrentIndexText(), "Sequence:");
            const QStringList rows = shownRows(sequences, 4);
            EXPECT_EQ(rows.filter("img.").size(), 1) << rows.join(", ").toStdString();
            // The user's own choice is what later sequence dialogs start with, whatever dialogs come between.
            sequences.sequenceComboBox()->setCurrentIndex(1);
        }
        {
            // Opened and closed without being shown, between the user's choice and the dialog that
            // has to remember it.
            SequenceFileDialog single(gui, {"oxp"}, false, Mode::eFileDialogModeOpen, shots.dir.toStdString(), gui,
                                      false);
        }
        SequenceFileDialog files(gui, {"png"}, true, Mode::eFileDialogModeOpen, shots.dir.toStdString(), gui, true);
        EXPECT_EQ(files.sequenceComboBox()->getCurrentIndexText(), "File:");
    });
    EXPECT_EQ(status, 0);
}

/// A drop straight into the file view: the toolkit hands a drop only to the target of a drag that it runs itself.
struct DropInto : SequenceDialogView {
    // dropEvent is protected in the view, and a derived class may name it only through itself. The
    // member pointer formed that way belongs to the class that declares the function, so it can be
    // called on a plain view, and no object of this type is needed.
    static void drop(SequenceDialogView* view, QDropEvent* event) { (view->*(&DropInto::dropEvent))(event); }
};

TEST(FileDialog, ADroppedFolderIsEnteredAndADroppedFileOrWebAddressChangesNothing) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        Gui* gui = app.firstInstance()->getGui();
        const Shots shots(program.home().path());
        SequenceFileDialog dialog(gui, {}, true, Mode::eFileDialogModeOpen, shots.dir.toStdString(), gui, false);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        // Drops one address and returns the folder shown afterwards, so each check is one line.
        // The event keeps a pointer to the data without owning it; both are locals and live
        // through the call.
        const auto drop = [&](const QUrl& url) {
            QMimeData data;
            data.setUrls({url});
            QDropEvent event(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            DropInto::drop(dialog.fileView(), &event);
            return dialog.currentDirectory().absolutePath();
        };
        EXPECT_EQ(drop(QUrl::fromLocalFile(shots.dir + "/notes.txt")), shots.dir);
        // A web address whose path happens to name a folder here is no folder of this computer.
        EXPECT_EQ(drop(QUrl("https://example.org" + shots.dir + "/sub")), shots.dir);
        // Comes last because it is the one drop that moves the dialog; the two before it need the
        // shots folder still shown.
        EXPECT_EQ(drop(QUrl::fromLocalFile(shots.dir + "/sub")), shots.dir + "/sub");
    });
    EXPECT_EQ(status, 0);
}

// Two dialogs in one program: the first walks through the history and the favourites and ends in
// "sub", the second has to start from what the first left.
TEST(FileDialog, BackForwardUpAndFavouritesNavigateAndTheNextDialogRemembers) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        Gui* gui = app.firstInstance()->getGui();
        const Shots shots(program.home().path());
        const QString sub = shots.dir + "/sub", deeper = sub + "/deeper";
        {
            SequenceFileDialog dialog(gui, {}, true, Mode::eFileDialogModeOpen, shots.dir.toStdString(), gui, true);
            dialog.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
            // With this step and the next the history is shots, sub, deeper. Back then stands on
            // sub, with a place on either side, so both buttons have to be enabled.
            ASSERT_TRUE(dialog.setDirectory(sub));
            ASSERT_TRUE(dialog.setDirectory(deeper));
            dialog.backButton()->click();
            EXPECT_EQ(dialog.currentDirectory().absolutePath(), sub);
            EXPECT_TRUE(dialog.backButton()->isEnabled());
            EXPECT_TRUE(dialog.forwardButton()->isEnabled());
            dialog.forwardButton()->click();
            EXPECT_EQ(dialog.currentDirectory().absolutePath(), deeper);
            // Back to sub and then up to shots. Up is a new place and not a step back, so
            // "deeper", which lay ahead, is dropped and the forward button goes off.
            dialog.backButton()->click();
            dialog.upButton()->click();
            EXPECT_EQ(dialog.currentDirectory().absolutePath(), shots.dir);
            EXPECT_FALSE(dialog.forwardButton()->isEnabled()) << "a new place after going back drops the rest";

            // A path that the dialog cannot show changes nothing.
            EXPECT_FALSE(dialog.setDirectory(shots.dir + "/missing"));
            EXPECT_FALSE(dialog.setDirectory("relative/path"));
            EXPECT_EQ(dialog.currentDirectory().absolutePath(), shots.dir);

            // The parent-folder key goes up; above every folder there is no folder to add, and none to go up to:
            // the program's working folder is not the one shown.
            dialog.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
            ASSERT_TRUE(dialog.setDirectory(sub));
            QTest::keyClick(&dialog, Qt::Key_Up, Qt::AltModifier);
            EXPECT_EQ(dialog.currentDirectory().absolutePath(), shots.dir);
            UrlModel* favorites = dialog.favoriteView()->urlModel();
            // An empty path stands for the level above every folder, where the roots are listed.
            // It is a place that the dialog can show, yet no folder, so adding a favourite there
            // must leave the count as it was.
            ASSERT_TRUE(dialog.setDirectory(QString()));
            const int rows = favorites->rowCount();
            dialog.addFavorite();
            EXPECT_EQ(favorites->rowCount(), rows);
            QTest::keyClick(&dialog, Qt::Key_Up, Qt::AltModifier);
            EXPECT_EQ(dialog.getModel()->rootPath().toStdString(), "");
            // What the main window remembers as the last folder: the root that the level lists, not the working one.
            EXPECT_EQ(dialog.currentDirectory().absolutePath().toStdString(), QDir::rootPath().toStdString());

            // Favourites: add the deeper folder, go home through the first entry, come back through the new one.
            dialog.setDirectory(deeper);
            dialog.addFavorite();
            QStringList names;
            int deeperRow = -1;
            // The row is found by the address it holds rather than by its text, since two folders
            // may have the same name. The names are gathered for the failure message only.
            for (int r = 0; r < favorites->rowCount(); ++r) {
                names << favorites->index(r, 0).data().toString();
                if (favorites->index(r, 0).data(UrlModel::kUrlRole).toUrl().toLocalFile() == deeper) deeperRow = r;
            }
            ASSERT_GE(deeperRow, 0) << names.join(", ").toStdString();
            // Called directly with the row, in place of a mouse click. The first entry is the home
            // folder.
            dialog.favoriteView()->clicked(favorites->index(0, 0));
            EXPECT_EQ(dialog.currentDirectory().absolutePath(), QDir::homePath());
            dialog.favoriteView()->clicked(favorites->index(deeperRow, 0));
            EXPECT_EQ(dialog.currentDirectory().absolutePath(), deeper);
            // The list is saved with the dialog, in its order.
            dialog.setDirectory(sub);
            app.save(dialog.grab().toImage(), "navigation");
        }
        // An empty starting folder asks for the last one used, which is "sub": the first dialog
        // moved there just before it ended.
        SequenceFileDialog next(gui, {}, true, Mode::eFileDialogModeOpen, std::string(), gui, true);
        next.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&next));
        EXPECT_EQ(next.currentDirectory().absolutePath(), sub) << "the last directory";
        EXPECT_TRUE(next.lookInComboBox()->history().contains(sub)) << "the last directory is a recent place";
        EXPECT_FALSE(next.lookInComboBox()->history().contains(QString()));
        bool listed = false;
        UrlModel* favorites = next.favoriteView()->urlModel();
        // Looks through all the rows, as the point is that the favourite was saved at all,
        // whatever its place.
        for (int r = 0; r < favorites->rowCount(); ++r) {
            listed = listed || favorites->index(r, 0).data(UrlModel::kUrlRole).toUrl().toLocalFile() == deeper;
        }
        EXPECT_TRUE(listed) << "the same favourites";
        EXPECT_TRUE(next.backButton()->isEnabled() == false) << "the back history starts empty";
        app.save(next.grab().toImage(), "next-dialog");
        // Above every folder there is no place to remember: the saved recent places keep theirs.
        ASSERT_TRUE(next.setDirectory(QString()));
        EXPECT_FALSE(next.history().contains(QString())) << next.history().join(", ").toStdString();
    });
    EXPECT_EQ(status, 0);
}

// The home key, the hidden files of the context menu, the filter presets and the arrow keys of the name field.
TEST(FileDialog, TheHomeKeyHiddenFilesFilterPresetsAndArrowKeysChangeWhatIsShown) {
    // One dialog is taken through the switches in turn. Each part puts back what it changed before
    // the next begins, so the full list is the starting point every time.
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        Gui* gui = app.firstInstance()->getGui();
        const Shots shots(program.home().path());
        QFile hidden(shots.dir + "/.hidden.txt");
        ASSERT_TRUE(hidden.open(QIODevice::WriteOnly));
        hidden.close();
        SequenceFileDialog dialog(gui, {}, false, Mode::eFileDialogModeOpen, shots.dir.toStdString(), gui, false);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        dialog.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        // The names sorted and joined into one text, so that a whole listing is compared at once
        // and a failure prints all of it.
        const auto listed = [&] {
            QStringList names = shownRows(dialog, 1);
            names.sort();
            return names.join(",").toStdString();
        };
        // This dialog does not group sequences, so the three frames are three rows and the list
        // has six names. The hidden file comes before them all when it is shown, because a dot
        // sorts before the letters.
        const std::string all = "img.0001.png,img.0002.png,img.0003.png,loop,notes.txt,sub";
        // The view changes some time after the request. The wait gives it up to three seconds, and
        // the comparison that follows decides and prints both texts when they differ.
        GuiApp::waitFor([&] { return listed() == all; }, 3000);
        EXPECT_EQ(listed(), all);

        // Hidden files come and go with the menu's switch.
        QAction* showHidden = nullptr;
        // The menu has no accessor for this entry, so it is found by its text among the dialog's
        // actions. A changed label has to be changed here too.
        for (QAction* action : dialog.findChildren<QAction*>())
            if (action->text() == "Show hidden files") showHidden = action;
        ASSERT_TRUE(showHidden);
        showHidden->trigger();
        EXPECT_TRUE(showHidden->isChecked());
        GuiApp::waitFor([&] { return listed() == ".hidden.txt," + all; }, 3000);
        EXPECT_EQ(listed(), ".hidden.txt," + all);
        showHidden->trigger();
        GuiApp::waitFor([&] { return listed() == all; }, 3000);
        EXPECT_EQ(listed(), all);

        // The presets: folders only, then everything; typed patterns keep the folders.
        dialog.starSlashFilterSlot();
        EXPECT_EQ(dialog.filterLineEdit()->text().toStdString(), "*/");
        GuiApp::waitFor([&] { return listed() == "loop,sub"; }, 3000);
        EXPECT_EQ(listed(), "loop,sub");
        dialog.emptyFilterSlot();
        GuiApp::waitFor([&] { return listed() == all; }, 3000);
        EXPECT_EQ(listed(), all);
        // Typed in capitals, the pattern still matches notes.txt, so case does not count. Both
        // folders stay in the list although neither ends in that extension, as otherwise a filter
        // would leave no way down.
        QTest::keyClicks(dialog.filterLineEdit(), "*.TXT");
        GuiApp::waitFor([&] { return listed() == "loop,notes.txt,sub"; }, 3000);
        EXPECT_EQ(listed(), "loop,notes.txt,sub");
        dialog.filterLineEdit()->clear();
        dialog.applyFilter(QString());
        GuiApp::waitFor([&] { return listed() == all; }, 3000);

        // Up and Down in the name field move the list's current row, whose path the field then shows.
        const QModelIndex first = dialog.fileView()->model()->index(0, 0, dialog.fileView()->rootIndex());
        const QModelIndex second = first.sibling(1, 0);
        const auto pathOf = [](const QModelIndex& index) {
            return index.data(FileSystemModel::eRoleFilePath).toString().toStdString();
        };
        dialog.selectionLineEdit()->setFocus();
        // The keys move on from the view's current row, so that has to be known: Down goes from
        // row 0 to row 1, and Up returns.
        dialog.fileView()->setCurrentIndex(first);
        QTest::keyClick(dialog.selectionLineEdit(), Qt::Key_Down);
        EXPECT_EQ(dialog.selectionLineEdit()->text().toStdString(), pathOf(second));
        QTest::keyClick(dialog.selectionLineEdit(), Qt::Key_Up);
        EXPECT_EQ(dialog.selectionLineEdit()->text().toStdString(), pathOf(first));

        // Control+Shift+H goes home.
        QTest::keyClick(&dialog, Qt::Key_H, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(dialog.currentDirectory().absolutePath(), QDir::homePath());
    });
    EXPECT_EQ(status, 0);
}

// Switching the grouping lists the folder shown again: no place of its own in the back history, also when the saved
// choice switches it before the dialog has gone anywhere.
TEST(FileDialog, ADialogOpensWithAnEmptyBackHistoryWhateverGroupingItRestores) {
    // Each case opens one dialog to save a grouping and a folder, then a second that restores
    // them. A restored grouping lists the folder once more, which must not be taken for a visit.
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        Gui* gui = app.firstInstance()->getGui();
        const Shots shots(program.home().path());
        const struct {
            const char* name;
            bool sequences;  // the dialog before saves this choice
            bool sequenceDialog;
        } cases[] = {
            {"single-file dialog after a sequence dialog", true, false},
            {"sequence dialog after the choice File:", false, true},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            {
                SequenceFileDialog before(gui, {}, true, Mode::eFileDialogModeOpen, shots.dir.toStdString(), gui,
                                          false);
                // Entry 0 groups sequences and entry 1 shows single files. The dialog ends with
                // this block, so its choice is saved before the next is made.
                before.sequenceComboBox()->setCurrentIndex(c.sequences ? 0 : 1);
            }
            SequenceFileDialog dialog(gui, {}, c.sequenceDialog, Mode::eFileDialogModeOpen, std::string(), gui, false);
            dialog.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
            EXPECT_EQ(dialog.currentDirectory().absolutePath().toStdString(), shots.dir.toStdString());
            EXPECT_FALSE(dialog.backButton()->isEnabled());
            // Clicking a disabled button does nothing in Qt, so the folder has to be the same
            // afterwards.
            dialog.backButton()->click();
            EXPECT_EQ(dialog.currentDirectory().absolutePath().toStdString(), shots.dir.toStdString());
            // The choice switched by the user lists the same folder: back still leads nowhere.
            dialog.sequenceComboBox()->setCurrentIndex(c.sequenceDialog ? 0 : 1);
            EXPECT_FALSE(dialog.backButton()->isEnabled());
        }
    });
    EXPECT_EQ(status, 0);
}

// An empty text names no folder (to QDir it is the program's working folder) and no file: Open, Save and Return on it
// leave the folder shown and its forward history, and choose nothing but the folder of a directory dialog.
TEST(FileDialog, AcceptingAnEmptyTextStaysInTheFolderShown) {
    // Tries the button and the Return key on an empty name field, in each mode listed. QDir takes
    // an empty path for the working folder, so a careless lookup would move the dialog there or
    // return that folder.
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        Gui* gui = app.firstInstance()->getGui();
        const Shots shots(program.home().path());
        const struct {
            Mode mode;
            bool returnKey;
            // Only the folder dialog accepts: for it an empty field still leaves the folder shown
            // as the answer, whereas open and save need a file.
            bool accepted;
        } cases[] = {
            {Mode::eFileDialogModeOpen, false, false}, {Mode::eFileDialogModeOpen, true, false},
            {Mode::eFileDialogModeSave, false, false}, {Mode::eFileDialogModeSave, true, false},
            {Mode::eFileDialogModeDir, true, true},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << "mode " << int(c.mode) << (c.returnKey ? ", Return" : ", button"));
            SequenceFileDialog dialog(gui, {"png"}, true, c.mode, shots.dir.toStdString(), gui, false);
            dialog.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
            // Into "sub" and back again leaves a place ahead in the history. A wrong move to any
            // other folder would drop it, which the forward button would show even if the folder
            // came out right.
            ASSERT_TRUE(dialog.setDirectory(shots.dir + "/sub"));
            dialog.backButton()->click();
            dialog.selectionLineEdit()->clear();
            if (c.returnKey) {
                // Sent to the dialog and not to the field, so this covers the key as the dialog
                // itself handles it.
                QTest::keyClick(&dialog, Qt::Key_Return);
            } else {
                dialog.acceptButton()->click();
            }
            EXPECT_EQ(dialog.currentDirectory().absolutePath().toStdString(), shots.dir.toStdString());
            EXPECT_TRUE(dialog.forwardButton()->isEnabled());
            EXPECT_EQ(dialog.result() == QDialog::Accepted, c.accepted);
            if (c.accepted) {
                EXPECT_EQ(dialog.selectedDirectory(), shots.dir.toStdString());
            }
        }
    });
    EXPECT_EQ(status, 0);
}

// "loop" links back to its own folder, so each step down shows the same content under a longer
// path. The dialog must follow as far as it is asked and no further by itself.
TEST(FileDialog, ALinkLoopInAListedFolderNeitherHangsNorCrashes) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        Gui* gui = app.firstInstance()->getGui();
        const Shots shots(program.home().path());
        SequenceFileDialog dialog(gui, {}, true, Mode::eFileDialogModeOpen, shots.dir.toStdString(), gui, false);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        EXPECT_TRUE(shownRows(dialog, 4).contains("loop"));
        QString into = shots.dir;
        // Six steps down; after the second, for instance, the path ends in "/loop/loop". The path
        // is compared as it was walked, with the links left in, and the four rows have to be
        // listed again each time.
        for (int i = 0; i < 6; ++i) {
            into += "/loop";
            const QModelIndex loop = rowNamed(dialog, "loop");
            ASSERT_TRUE(loop.isValid()) << i;
            dialog.enterDirectory(loop);
            EXPECT_EQ(dialog.currentDirectory().absolutePath(), into);
            EXPECT_EQ(shownRows(dialog, 4).size(), 4) << "the sequence, notes.txt, sub and loop";
        }
        app.save(dialog.grab().toImage(), "link-loop");

        // The same folder dropped on the main window: its image sequence, the loop walked once.
        std::vector<std::shared_ptr<FileSequences::SequenceFromFiles>> dropped;
        Gui::fileSequencesFromUrls({QUrl::fromLocalFile(shots.dir)}, &dropped);
        int images = 0;
        for (const auto& sequence : dropped) {
            // Counts frames and not sequences. The folder also gives sequences for notes.txt and
            // a.exr, which are passed over, and walking through the link a second time would raise
            // the three images to six or more.
            if (sequence->fileExtension() == "png") images += sequence->count();
        }
        EXPECT_EQ(images, 3);
    });
    EXPECT_EQ(status, 0);
}

// Each damaged state is put where the dialog reads its settings, and a new dialog must come up
// with its starting choices. The states are a count far too large in one of two places, and a good
// state cut in half.
TEST(FileDialog, ASavedStateThatIsCutShortOrClaimsHugeListsLeavesTheChoicesAsTheyStart) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        Gui* gui = app.firstInstance()->getGui();
        const Shots shots(program.home().path());
        QByteArray good;
        {
            SequenceFileDialog dialog(gui, {}, true, Mode::eFileDialogModeOpen, shots.dir.toStdString(), gui, false);
            good = dialog.saveState();
        }
        // A list whose count no settings file could hold: the favourites', then the history's.
        const auto huge = [&](int lists) {
            // Writes only the beginning of a saved state. With 1, the huge count stands where the
            // favourites begin. With 2, an empty list of favourites is written first, so the count
            // falls on the history. Nothing follows the count, so a reader that trusted it would
            // try to make room for entries that are not there.
            QByteArray state;
            QDataStream stream(&state, QIODevice::WriteOnly);
            // The stream version has to be the one that the dialog reads with, since Qt's encoding
            // of its types depends on it.
            stream.setVersion(QDataStream::Qt_5_15);
            stream << QByteArray();
            if (lists == 2) stream << QList<QUrl>();
            stream << quint32(0x7ffffff0u);
            return state;
        };
        for (const QByteArray& state : {huge(1), huge(2), good.left(good.size() / 2)}) {
            QSettings(QStringLiteral("Velka"), QStringLiteral("Ombrix")).setValue(QStringLiteral("FileDialog"), state);
            SequenceFileDialog dialog(gui, {}, true, Mode::eFileDialogModeOpen, shots.dir.toStdString(), gui, false);
            EXPECT_EQ(dialog.currentDirectory().absolutePath(), shots.dir);
            EXPECT_EQ(dialog.sequenceComboBox()->activeIndex(), 0);
        }
    });
    EXPECT_EQ(status, 0);
}

// A saved splitter whose two columns are both at zero, or were never laid out, would fold both away when restored:
// the file list would open with no width at all.
TEST(FileDialog, ASavedSplitterWithBothColumnsAtZeroGivesEachColumnItsPreferredWidth) {
    // Builds saved states by hand in which everything but the splitter is in order, so that the
    // widths seen afterwards come from the splitter alone.
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        Gui* gui = app.firstInstance()->getGui();
        const Shots shots(program.home().path());
        QByteArray header;
        {
            SequenceFileDialog dialog(gui, {}, true, Mode::eFileDialogModeOpen, shots.dir.toStdString(), gui, false);
            // Taken from a real dialog, because a made-up header state could be refused and the
            // rest of the state with it.
            header = dialog.fileView()->header()->saveState();
        }
        // A plain QSplitter with two empty widgets, which it owns and deletes. Setting both sizes
        // gives the folded state; leaving them unset gives the state of a splitter that was never
        // shown.
        const auto splitterState = [](bool laidOut) {
            QSplitter splitter;
            splitter.addWidget(new QWidget);
            splitter.addWidget(new QWidget);
            if (laidOut) splitter.setSizes({0, 0});
            return splitter.saveState();
        };
        for (const bool laidOut : {true, false}) {
            SCOPED_TRACE(laidOut ? "both at zero" : "never laid out");
            const QByteArray splitter = splitterState(laidOut);
            // Tells the two apart before the dialog is involved: sizes set to zero are read as 0
            // and 0, sizes never given as -1 and -1. Both have to be caught, as neither is a
            // usable width.
            EXPECT_EQ(FileDialogRules::savedSplitterSizes(splitter), laidOut ? QList<int>({0, 0}) : QList<int>({-1, -1}));
            QByteArray state;
            QDataStream stream(&state, QIODevice::WriteOnly);
            stream.setVersion(QDataStream::Qt_5_15);
            // The fields go out in the order in which they are read back: splitter, favourites,
            // history, folder, header, relative choice and grouping. The grouping is a 32-bit
            // number, so the type written here matters as much as the place.
            stream << splitter << QList<QUrl>() << QStringList() << shots.dir << header << QString("Absolute")
                   << qint32(0);
            QSettings(QStringLiteral("Velka"), QStringLiteral("Ombrix")).setValue(QStringLiteral("FileDialog"), state);
            SequenceFileDialog dialog(gui, {}, true, Mode::eFileDialogModeOpen, std::string(), gui, false);
            dialog.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
            EXPECT_EQ(dialog.currentDirectory().absolutePath(), shots.dir);
            auto* columns = dialog.findChild<QSplitter*>();
            ASSERT_TRUE(columns);
            const QList<int> sizes = columns->sizes();
            ASSERT_EQ(sizes.size(), 2);
            // Each column must get at least the width that its own content asks for; being above
            // zero would not be enough to read the list.
            EXPECT_GE(sizes[0], columns->widget(0)->sizeHint().width());
            EXPECT_GE(sizes[1], columns->widget(1)->sizeHint().width()) << "the file list";
            app.save(dialog.grab().toImage(), laidOut ? "splitter-both-zero" : "splitter-never-laid-out");
        }
        // Bytes that are no splitter state give an empty list, which a caller can tell from a pair
        // of sizes.
        EXPECT_TRUE(FileDialogRules::savedSplitterSizes(QByteArray("not a splitter")).isEmpty());
    });
    EXPECT_EQ(status, 0);
}

// "sub/x/y/z" loses one part at a time, z, then y, then x, until "sub" is reached, which exists.
// The relative path runs out of parts without meeting a folder, and the dialog then shows the
// root.
TEST(FileDialog, AStartingFolderThatCannotBeShownGivesWayToItsNearestAncestorOrTheRoot) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        Gui* gui = app.firstInstance()->getGui();
        const Shots shots(program.home().path());
        struct Case {
            QString start, shown;
        };
        // A relative folder, such as that of a file parameter's "plates/a.exr" in a project not saved yet, has no
        // ancestor that can be shown: walking up from it must still end.
        for (const Case& c : {Case{shots.dir + "/sub/x/y/z", shots.dir + "/sub"}, Case{"plates/a", QDir::rootPath()}}) {
            SequenceFileDialog dialog(gui, {}, false, Mode::eFileDialogModeOpen, c.start.toStdString(), gui, false);
            EXPECT_EQ(dialog.getModel()->rootPath().toStdString(), c.shown.toStdString()) << c.start.toStdString();
        }
    });
    EXPECT_EQ(status, 0);
}

/// The folder each kind of dialog opens in, given or left by the previous dialog, and kept while the folder changes.
TEST(FileDialog, EachKindOfDialogListsTheFolderItOpensIn) {
    // Three parts: each kind of dialog with a folder given, each again without one, and one dialog
    // whose folder changes while it is shown.
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        Gui* gui = app.firstInstance()->getGui();
        const Shots shots(program.home().path());
        struct Case {
            const char* name;
            bool sequences;
            Mode mode;
        };
        for (const Case& c : {Case{"open", false, Mode::eFileDialogModeOpen},
                              Case{"open sequences", true, Mode::eFileDialogModeOpen},
                              Case{"save", false, Mode::eFileDialogModeSave},
                              Case{"save sequences", true, Mode::eFileDialogModeSave}}) {
            SequenceFileDialog dialog(gui, {"png", "jpg"}, c.sequences, c.mode, shots.dir.toStdString(), gui, true);
            dialog.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
            const QStringList rows = shownRows(dialog, 2);
            // Asks the view which folder it lists, not the dialog which one it is in. The two are
            // kept apart, and a view left on another folder would not show in the dialog's own
            // answer.
            EXPECT_EQ(dialog.fileView()->rootIndex().data(FileSystemModel::eRoleFilePath).toString().toStdString(),
                      shots.dir.toStdString())
                << c.name;
            EXPECT_TRUE(rows.contains("sub")) << c.name << ": " << rows.join(", ").toStdString();
        }
        // Without a folder to start in, each opens where the last one was left.
        for (const Case& c : {Case{"open", false, Mode::eFileDialogModeOpen},
                              Case{"open sequences", true, Mode::eFileDialogModeOpen},
                              Case{"save", false, Mode::eFileDialogModeSave},
                              Case{"save sequences", true, Mode::eFileDialogModeSave}}) {
            // An empty starting folder this time; the dialog before it always ended in the shots
            // folder, so that is where each has to open.
            SequenceFileDialog dialog(gui, {"png", "jpg"}, c.sequences, c.mode, std::string(), gui, true);
            dialog.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
            const QStringList rows = shownRows(dialog, 2);
            EXPECT_EQ(dialog.fileView()->rootIndex().data(FileSystemModel::eRoleFilePath).toString().toStdString(),
                      shots.dir.toStdString())
                << c.name;
            EXPECT_TRUE(rows.contains("sub")) << c.name << ": " << rows.join(", ").toStdString();
        }

        // A file written into the folder shown, as a render does, lists it again: the view stays on the folder
        // meanwhile, rather than showing the computer's root until the listing comes back.
        QStringList shownAfterResets;
        SequenceFileDialog dialog(gui, {"png", "jpg"}, true, Mode::eFileDialogModeSave, shots.dir.toStdString(), gui,
                                  true);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        shownRows(dialog, 2);
        // Connected after the first listing is in, so that only later resets are noted. Qt calls
        // handlers in the order they were connected, so those the dialog connected earlier have
        // already run when this one looks. The list is declared before the dialog and outlives the
        // connection.
        QObject::connect(dialog.getModel(), &QAbstractItemModel::modelReset, &dialog, [&] {
            shownAfterResets << dialog.fileView()->rootIndex().data(FileSystemModel::eRoleFilePath).toString();
        });
        QFile written(shots.dir + "/render.0001.png");
        ASSERT_TRUE(written.open(QIODevice::WriteOnly));
        written.close();
        EXPECT_TRUE(GuiApp::waitFor([&] { return rowNamed(dialog, "render").isValid(); }));
        // Without this the loop below would pass on an empty list and prove nothing.
        EXPECT_FALSE(shownAfterResets.isEmpty()) << "the folder was not listed again";
        for (const QString& shown : shownAfterResets) EXPECT_EQ(shown.toStdString(), shots.dir.toStdString());
    });
    EXPECT_EQ(status, 0);
}

// The name typed lies in another folder than the one shown, and the window has to remember the
// folder of the file. Saving and loading remember their folders separately, so each is checked
// with its own.
TEST(FileDialog, ANameTypedWithItsFolderMakesThatFolderTheOneToComeBackTo) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        Gui* gui = app.firstInstance()->getGui();
        const Shots shots(program.home().path());
        // The dialog shows the shots folder; the name typed goes into one of its sub-folders.
        for (const bool save : {true, false}) {
            // The file to save does not exist, so no question about replacing it comes in between;
            // the file to open is the one that Shots made.
            const QString typed = shots.dir + (save ? "/sub/look.oxs" : "/sub/deeper/a.exr");
            // Queued before the dialog opens, since the call below returns only when the dialog
            // has ended. The timer fires inside the dialog's own event loop and finds it as the
            // active modal widget.
            QTimer::singleShot(0, [&] {
                auto* dialog = qobject_cast<SequenceFileDialog*>(QApplication::activeModalWidget());
                ASSERT_NE(dialog, nullptr);
                dialog->selectionLineEdit()->setText(typed);
                dialog->acceptButton()->click();
            });
            const std::string chosen =
                runSequenceFileDialog(gui, gui, save, false, {save ? "oxs" : "exr"}, shots.dir.toStdString(), false);
            EXPECT_EQ(chosen, typed.toStdString());
            // The two calls read what the window keeps; the expected value is the folder part of
            // the typed path, "sub" when saving and "sub/deeper" when loading.
            const QString remembered = save ? gui->getLastSaveProjectDirectory() : gui->getLastLoadProjectDirectory();
            EXPECT_EQ(remembered.toStdString(), QFileInfo(typed).absolutePath().toStdString()) << save;
        }
    });
    EXPECT_EQ(status, 0);
}

TEST(FileDialog, ATypedNameOpensTheFileOfTheFolderShown) {
    // One dialog is used for a series of typed names, and the folder that one name enters is where
    // the next is looked up.
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        Gui* gui = app.firstInstance()->getGui();
        const Shots shots(program.home().path());
        SequenceFileDialog dialog(gui, {}, false, Mode::eFileDialogModeOpen, shots.dir.toStdString(), gui, false);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        shownRows(dialog, 4);
        LineEdit* line = dialog.selectionLineEdit();
        line->setFocus();
        line->selectAll();
        QTest::keyClicks(line, "notes.txt");
        EXPECT_EQ(line->text(), "notes.txt") << "the typed text stays";
        dialog.acceptButton()->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.selectedFiles(), (shots.dir + "/notes.txt").toStdString());

        // A sub-folder's name is entered rather than chosen as the file; a name that no file has yet is still one
        // in the folder shown, whatever the program's working folder holds.
        const auto typeAndOpen = [&](const QString& name) {
            // Accepting hides the dialog and leaves its result set. Both are put back before each
            // name, or an earlier acceptance would pass for a new one.
            dialog.setResult(QDialog::Rejected);
            dialog.show();
            QApplication::setActiveWindow(&dialog);
            line->setFocus();
            line->selectAll();
            QTest::keyClicks(line, name);
            dialog.acceptButton()->click();
        };
        // Enters "sub", and the dialog stays there for the names that follow: "later.txt" becomes
        // sub/later.txt, "../notes.txt" becomes notes.txt of the shots folder, and the quoted name
        // is again one in "sub".
        typeAndOpen("sub");
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        EXPECT_EQ(dialog.currentDirectory().absolutePath().toStdString(), (shots.dir + "/sub").toStdString());
        typeAndOpen("later.txt");
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.selectedFiles(), (shots.dir + "/sub/later.txt").toStdString());
        // A name that goes up a folder is the file it names, without the "..".
        typeAndOpen("../notes.txt");
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.selectedFiles(), (shots.dir + "/notes.txt").toStdString());
        typeAndOpen("../later.txt");
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.selectedFiles(), (shots.dir + "/later.txt").toStdString());
        // One name in double quotes is that name, whether or not a row shows it.
        typeAndOpen("\"later.txt\"");
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.selectedFiles(), (shots.dir + "/sub/later.txt").toStdString());

        // Above every folder (the list of the computer's roots) a bare name names no place: the dialog stays.
        ASSERT_TRUE(dialog.setDirectory(QString()));
        // At the level of the roots there is no folder to put in front of the name, so it is
        // refused even though a file of that name was accepted before.
        typeAndOpen("notes.txt");
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        EXPECT_TRUE(dialog.isVisible());
    });
    EXPECT_EQ(status, 0);
}

TEST(FileDialog, ANameTypedWithATildeIsReturnedAsAPathInTheHomeFolder) {
    // The same leading tilde is tried in save mode, with and without an existing file, and in open
    // mode.
    GuiApp program;
    program.whenModal = [](QWidget*) {};  // the test answers its boxes itself
    const int status = program.run({}, [&](GuiApp& app) {
        Gui* gui = app.firstInstance()->getGui();
        const Shots shots(program.home().path());
        // The tilde stands for QDir::homePath. The program's home is the temporary one that holds
        // the shots folder, and the paths expected below rely on the two being the same.
        ASSERT_EQ(QDir::homePath(), QString::fromStdString(program.home().path()));
        // Each dialog shows the sub folder, so that the row of the file is not the one the typed name selects.
        const QString shown = shots.dir + "/sub";
        {
            SequenceFileDialog dialog(gui, {"exr", "txt"}, false, Mode::eFileDialogModeSave, shown.toStdString(), gui,
                                      false);
            dialog.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
            // The name has no extension, so it also gets the first of the dialog's types:
            // "~/shots/comp" comes back as comp.exr in the shots folder.
            dialog.selectionLineEdit()->setText("~/shots/comp");
            dialog.acceptButton()->click();
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
            EXPECT_EQ(dialog.filesToSave(), (shots.dir + "/comp.exr").toStdString());
            // The file that the name names is the one asked about.
            dialog.setResult(QDialog::Rejected);
            dialog.show();
            dialog.selectionLineEdit()->setText("~/shots/notes.txt");
            QString title, text;
            // Started before the click, because the question opens inside it. If the name were
            // looked up without expanding the tilde, no file would be found and no question asked.
            answerNextBox(QMessageBox::Yes, &title, &text);
            dialog.acceptButton()->click();
            EXPECT_EQ(title, "Existing file");
            EXPECT_EQ(dialog.filesToSave(), (shots.dir + "/notes.txt").toStdString());
        }
        SequenceFileDialog dialog(gui, {}, false, Mode::eFileDialogModeOpen, shown.toStdString(), gui, false);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        dialog.selectionLineEdit()->setText("~/shots/notes.txt");
        dialog.acceptButton()->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.selectedFiles(), (shots.dir + "/notes.txt").toStdString());
    });
    EXPECT_EQ(status, 0);
}

TEST(FileDialog, SaveEntersAFolderWithoutTakingItsNameForTheFile) {
    // The name field holds a path, and in save mode a folder in it must be told from a file: a
    // folder is entered and then ends in a slash, while a file's name is carried to the next
    // folder.
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        Gui* gui = app.firstInstance()->getGui();
        const Shots shots(program.home().path());
        SequenceFileDialog dialog(gui, {"exr"}, false, Mode::eFileDialogModeSave, shots.dir.toStdString(), gui, false);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        shownRows(dialog, 4);
        LineEdit* line = dialog.selectionLineEdit();
        // A folder row clicked, then Save: the folder is entered and no file name is made of it.
        selectRow(dialog, rowNamed(dialog, "sub"));
        ASSERT_EQ(line->text().toStdString(), (shots.dir + "/sub").toStdString());
        dialog.acceptButton()->click();
        EXPECT_EQ(dialog.currentDirectory().absolutePath().toStdString(), (shots.dir + "/sub").toStdString());
        // The closing slash marks a field that holds a folder and no file name yet. Without it,
        // the next Save could take "sub" for the name of a file.
        EXPECT_EQ(line->text().toStdString(), (shots.dir + "/sub/").toStdString());
        // The same with the folder's name typed and Return.
        ASSERT_TRUE(dialog.setDirectory(shots.dir));
        line->setFocus();
        line->setText("sub");
        QTest::keyClick(line, Qt::Key_Return);
        EXPECT_EQ(dialog.currentDirectory().absolutePath().toStdString(), (shots.dir + "/sub").toStdString());
        EXPECT_EQ(line->text().toStdString(), (shots.dir + "/sub/").toStdString());
        // A file's name goes along to the next folder.
        line->setText(shots.dir + "/sub/take.exr");
        // Leaving "sub" replaces the folder part alone, so take.exr goes along and now stands in
        // the shots folder.
        ASSERT_TRUE(dialog.setDirectory(shots.dir));
        EXPECT_EQ(line->text().toStdString(), (shots.dir + "/take.exr").toStdString());
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
    });
    EXPECT_EQ(status, 0);
}

TEST(FileDialog, SaveCompletesTheExtensionAndAsksBeforeReplacingEvenWithAProjectPath) {
    // Goes from plain names to names through a path variable. The existing shot.exr is the one
    // that brings up the question, and saving the project in the shots folder makes [Project] name
    // that folder.
    GuiApp program;
    program.whenModal = [](QWidget*) {};  // the test answers its boxes itself
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        Gui* gui = instance->getGui();
        const Shots shots(program.home().path());
        QFile existing(shots.dir + "/shot.exr");
        existing.open(QIODevice::WriteOnly);
        existing.close();
        ASSERT_TRUE(instance->getProject()->saveProject(shots.dir, "comp.oxp"));

        {
            SequenceFileDialog dialog(gui, {"exr", "jpg", "png"}, false, Mode::eFileDialogModeSave,
                                      shots.dir.toStdString(), gui, true);
            dialog.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
            EXPECT_EQ(dialog.fileTypeComboBox()->getCurrentIndexText(), "exr") << "without sequences, the first";
            // A sub-folder's name typed without its folder gets a name inside it when a file type is chosen.
            dialog.selectionLineEdit()->setText("sub");
            // "sub" is a folder of the one shown, so the new type must not turn it into "sub.png";
            // a file name is put inside it instead. The text stays relative, as it was typed.
            dialog.fileTypeComboBox()->setCurrentIndex(dialog.fileTypeComboBox()->itemIndex("png"));
            EXPECT_EQ(dialog.selectionLineEdit()->text().toStdString(), "sub/Untitled.png");
            // Back to exr, so that the name completed next gets that extension.
            dialog.fileTypeComboBox()->setCurrentIndex(0);
            dialog.selectionLineEdit()->setText(shots.dir + "/comp");
            dialog.acceptButton()->click();
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
            EXPECT_EQ(dialog.filesToSave(), (shots.dir + "/comp.exr").toStdString());
        }
        {
            // A name typed without its folder goes into the folder shown, and is asked about when a file there has it.
            SequenceFileDialog dialog(gui, {"exr", "jpg", "png"}, false, Mode::eFileDialogModeSave,
                                      shots.dir.toStdString(), gui, true);
            dialog.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
            dialog.selectionLineEdit()->setText("take2");
            dialog.acceptButton()->click();
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
            EXPECT_EQ(dialog.filesToSave(), (shots.dir + "/take2.exr").toStdString());
            dialog.setResult(QDialog::Rejected);
            dialog.show();
            dialog.selectionLineEdit()->setText("shot.exr");
            QString title, text;
            answerNextBox(QMessageBox::Yes, &title, &text);
            dialog.acceptButton()->click();
            EXPECT_EQ(title, "Existing file");
            EXPECT_EQ(dialog.filesToSave(), (shots.dir + "/shot.exr").toStdString());
            // A name typed in double quotes, as open mode takes its names, is that name: the quotes are no part of it.
            dialog.setResult(QDialog::Rejected);
            dialog.show();
            dialog.selectionLineEdit()->setText("\"shot.exr\"");
            // Emptied first, so that the title of the question before cannot be mistaken for a new
            // one.
            title.clear();
            answerNextBox(QMessageBox::Yes, &title, &text);
            dialog.acceptButton()->click();
            EXPECT_EQ(title, "Existing file");
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
            EXPECT_EQ(dialog.filesToSave(), (shots.dir + "/shot.exr").toStdString());

            // Above every folder (the list of the computer's roots) a bare name names no place: the dialog stays.
            dialog.setResult(QDialog::Rejected);
            dialog.show();
            ASSERT_TRUE(dialog.setDirectory(QString()));
            dialog.selectionLineEdit()->setText("loose");
            dialog.acceptButton()->click();
            EXPECT_TRUE(dialog.isVisible());
            EXPECT_EQ(dialog.result(), QDialog::Rejected);
        }
        SequenceFileDialog dialog(gui, {"exr", "jpg", "png"}, true, Mode::eFileDialogModeSave, "[Project]", gui, true);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        EXPECT_EQ(dialog.fileTypeComboBox()->getCurrentIndexText(), "jpg") << "with sequences, jpg";
        EXPECT_EQ(dialog.relativeComboBox()->getCurrentIndexText(), "Absolute") << "the previous dialog's choice";
        dialog.relativeComboBox()->setCurrentIndex(dialog.relativeComboBox()->itemIndex("[Project]"));
        EXPECT_EQ(dialog.selectionLineEdit()->text(), "[Project]/") << "the text follows the choice";
        dialog.selectionLineEdit()->setText("[Project]/shot.exr");
        QString title, text;
        // Answered with No first and then with Yes on the same dialog: the first must change
        // nothing, so that the second can still accept.
        answerNextBox(QMessageBox::No, &title, &text);
        dialog.acceptButton()->click();
        EXPECT_EQ(title, "Existing file");
        EXPECT_TRUE(text.contains(shots.dir + "/shot.exr")) << text.toStdString();
        EXPECT_TRUE(dialog.isVisible()) << "No keeps the dialog open";
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        answerNextBox(QMessageBox::Yes, &title, &text);
        dialog.acceptButton()->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.filesToSave(), "[Project]/shot.exr") << "the relative text is what is returned";

        // A script gives a path variable another folder while the dialog is open: a name typed through it is asked
        // about where the variable now leads, which is where it will be written.
        const KnobPathPtr paths = instance->getProject()->getEnvVarKnob();
        KnobTable::Table rows;
        paths->getTable(&rows);
        // A row of the table is a variable's name and its folder.
        rows.push_back({"Plates", shots.dir.toStdString()});
        paths->setTable(rows);
        // The file exists in "sub" and not in the shots folder. A question about it can therefore
        // come only from a lookup in the variable's new folder.
        QFile later(shots.dir + "/sub/take.exr");
        ASSERT_TRUE(later.open(QIODevice::WriteOnly));
        later.close();
        SequenceFileDialog plates(gui, {"exr"}, false, Mode::eFileDialogModeSave, shots.dir.toStdString(), gui, true);
        plates.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&plates));
        // The last cell of the last row is the folder of the variable added above. It is changed
        // after the dialog was made, so a folder remembered from the dialog's start would be out
        // of date.
        rows.back().back() = (shots.dir + "/sub").toStdString();
        paths->setTable(rows);
        plates.selectionLineEdit()->setText("[Plates]/take.exr");
        title.clear();
        answerNextBox(QMessageBox::No, &title, &text);
        plates.acceptButton()->click();
        EXPECT_EQ(title, "Existing file");
        EXPECT_TRUE(text.contains(shots.dir + "/sub/take.exr")) << text.toStdString();
        EXPECT_NE(plates.result(), QDialog::Accepted);
    });
    EXPECT_EQ(status, 0);
}

/// The superuser reads every folder: meanwhile the program runs as an ordinary user, and goes back after.
struct AsOrdinaryUser {
    // Sets the real and the effective user and keeps 0 as the saved one, which is what allows the
    // way back. `active` is true only when the program was the superuser's and the change worked.
    // For an ordinary user nothing is changed, as the folder permissions already apply.
    AsOrdinaryUser() : active(::geteuid() == 0 && ::setresuid(65534, 65534, 0) == 0) {}
    // Goes back at the end of the scope, also when an assertion leaves it early, so that the steps
    // after it again run as the user they began with.
    ~AsOrdinaryUser() {
        if (active) ::setresuid(0, 0, 0);
    }
    // Set once in the constructor, so the destructor undoes exactly what was done.
    const bool active;
};

// The folder's name is typed as soon as its dialog asks for it, and Return takes it.
TEST(FileDialog, TheNewFolderNameIsTypedStraightIntoItsField) {
    GuiApp program;
    program.whenModal = [](QWidget*) {};  // the test types the name itself
    const int status = program.run({}, [&](GuiApp& app) {
        Gui* gui = app.firstInstance()->getGui();
        const Shots shots(program.home().path());
        SequenceFileDialog dialog(gui, {}, false, Mode::eFileDialogModeSave, shots.dir.toStdString(), gui, false);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        // Ends up in the failure message: it tells whether the dialog never came, came with no
        // field focused, or had the focus on another widget.
        QString focused = "no dialog";
        auto* timer = new QTimer;
        QObject::connect(timer, &QTimer::timeout, [&, timer] {
            auto* ask = qobject_cast<Scripting::PyModalDialog*>(QApplication::activeModalWidget());
            if (!ask) return;
            timer->stop();
            timer->deleteLater();
            // The widget that has the focus without any click by the test is the one the user's
            // first key would reach.
            QWidget* field = ask->focusWidget();
            focused = field ? field->metaObject()->className() : "nothing";
            if (!qobject_cast<QLineEdit*>(field)) {
                // Ends the modal dialog before leaving. Otherwise the click that opened it would
                // never return and the test would hang in place of failing.
                ask->reject();
                return;
            }
            QTest::keyClicks(field, "renders");
            QTest::keyClick(field, Qt::Key_Return);
        });
        timer->start(50);
        // Blocks until the dialog has been answered by the timer, so the checks after it see the
        // finished result.
        dialog.newFolderButton()->click();
        EXPECT_TRUE(QDir(shots.dir + "/renders").exists()) << "the keys went to " << focused.toStdString();
        EXPECT_EQ(dialog.currentDirectory().absolutePath().toStdString(), (shots.dir + "/renders").toStdString());
    });
    EXPECT_EQ(status, 0);
}

TEST(FileDialog, ANewFolderTakesTheFirstFreeNameAndIsEntered) {
    // One dialog is asked for new folders again and again, with a free name to find, names to
    // refuse, a place with no folder, and a folder that may not be written in.
    GuiApp program;
    program.whenModal = [](QWidget*) {};  // the test answers the folder name itself
    const int status = program.run({}, [&](GuiApp& app) {
        Gui* gui = app.firstInstance()->getGui();
        const Shots shots(program.home().path());
        QDir().mkpath(shots.dir + "/plates");
        QDir().mkpath(shots.dir + "/plates2");
        SequenceFileDialog dialog(gui, {}, false, Mode::eFileDialogModeSave, shots.dir.toStdString(), gui, false);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        bool asked = false;
        // Starts a timer that fills in the name dialog, then presses the button that opens it. The
        // name is set on the dialog's parameter instead of being typed, as typing has its own
        // test. The timer and the text are captured by value, so the handler does not depend on
        // the locals of this call.
        const auto newFolder = [&](const QString& typed) {
            auto* timer = new QTimer;
            QObject::connect(timer, &QTimer::timeout, [&, timer, typed] {
                auto* ask = qobject_cast<Scripting::PyModalDialog*>(QApplication::activeModalWidget());
                if (!ask) return;
                timer->stop();
                timer->deleteLater();
                // Checked by its title, and reset by the caller before each use, so that a refused
                // name is known to have been refused after the question and not for want of it.
                asked = ask->windowTitle() == "New Folder";
                const auto name =
                    std::dynamic_pointer_cast<KnobString>(ask->getKnobsHolder()->getKnobByName("folderName"));
                if (name) name->setValue(typed.toStdString());
                app.save(ask->grab().toImage(), "new-folder");
                ask->accept();
            });
            timer->start(50);
            dialog.newFolderButton()->click();
        };
        // "plates" and "plates2" are there already, so the folder made is "plates3", and the
        // dialog moves into it.
        newFolder("plates");
        EXPECT_TRUE(asked);
        EXPECT_TRUE(QDir(shots.dir + "/plates3").exists());
        EXPECT_EQ(dialog.currentDirectory().absolutePath(), shots.dir + "/plates3");
        // A name that is no single folder's makes nothing, here or elsewhere, and the dialog stays where it was.
        for (const QString& typed : QStringList{"../outside", "a/b", shots.dir + "/absolute", ".."}) {
            asked = false;
            newFolder(typed);
            EXPECT_TRUE(asked) << typed.toStdString();
            EXPECT_EQ(dialog.currentDirectory().absolutePath(), shots.dir + "/plates3") << typed.toStdString();
        }
        EXPECT_FALSE(QDir(shots.dir + "/outside").exists());
        EXPECT_FALSE(QDir(shots.dir + "/plates3/a").exists());
        EXPECT_FALSE(QDir(shots.dir + "/absolute").exists());
        EXPECT_EQ(QDir(shots.dir + "/plates3").entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
        // Above every folder there is none to make one in: the button does not ask for a name that goes nowhere.
        ASSERT_TRUE(dialog.setDirectory(QString()));
        EXPECT_FALSE(dialog.newFolderButton()->isEnabled());
        ASSERT_TRUE(dialog.setDirectory(shots.dir));
        EXPECT_TRUE(dialog.newFolderButton()->isEnabled());
        // In a folder that cannot be written in, none is made, and the user is told.
        const QString readOnly = shots.dir + "/readonly";
        QDir().mkpath(readOnly);
        // Everyone may read and enter, nobody may write.
        const auto readable = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup |
                              QFile::ReadOther | QFile::ExeOther;
        // The home and the shots folder have to let other users through, or the ordinary user
        // could not even reach the folder under test and would fail for another reason.
        for (const QString& folder : {QString::fromStdString(program.home().path()), shots.dir}) {
            ASSERT_TRUE(QFile::setPermissions(folder, readable | QFile::WriteOwner));
        }
        ASSERT_TRUE(QFile::setPermissions(readOnly, readable));
        ASSERT_TRUE(dialog.setDirectory(readOnly));
        {
            const AsOrdinaryUser user;
            QString title, text;
            // Two timers wait at once here. The one for the name dialog goes first, as that opens
            // first; this one passes over it and answers the message that follows.
            answerNextBox(QMessageBox::Ok, &title, &text);
            newFolder("renders");
            EXPECT_EQ(title, "New Folder");
            EXPECT_TRUE(text.contains(readOnly + "/renders")) << text.toStdString();
        }
        EXPECT_FALSE(QDir(readOnly + "/renders").exists());
        EXPECT_EQ(dialog.currentDirectory().absolutePath(), readOnly);
    });
    EXPECT_EQ(status, 0);
}

TEST(FileDialog, AFolderThatCannotBeReadIsReportedAndNeitherEnteredNorChosen) {
    // The folder is visited and made a favourite while it can be read, and only then closed. After
    // that each way into it is tried: directly, by the name field, back, the recent places and the
    // favourites.
    GuiApp program;
    program.whenModal = [](QWidget*) {};  // the test answers its boxes itself
    const int status = program.run({}, [&](GuiApp& app) {
        Gui* gui = app.firstInstance()->getGui();
        const Shots shots(program.home().path());
        const QString locked = shots.dir + "/locked";
        QDir().mkpath(locked + "/inside");
        const auto open = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup |
                          QFile::ReadOther | QFile::ExeOther;
        for (const QString& folder : {QString::fromStdString(program.home().path()), shots.dir}) {
            ASSERT_TRUE(QFile::setPermissions(folder, open));
        }
        SequenceFileDialog dialog(gui, {}, false, Mode::eFileDialogModeDir, shots.dir.toStdString(), gui, false);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        // Entered and left again, so that the history has the folder one step behind the one
        // shown.
        ASSERT_TRUE(dialog.setDirectory(locked));
        dialog.addFavorite();
        ASSERT_TRUE(dialog.setDirectory(shots.dir));
        // Write permission alone is left, so that the folder can neither be listed nor entered by
        // an ordinary user.
        QFile::setPermissions(locked, QFile::WriteOwner);
        {
            const AsOrdinaryUser user;
            QString title, text;
            answerNextBox(QMessageBox::Ok, &title, &text);
            EXPECT_FALSE(dialog.setDirectory(locked));
            EXPECT_EQ(title, "Unreadable folder");
            EXPECT_TRUE(text.contains(locked)) << text.toStdString();
            EXPECT_EQ(dialog.currentDirectory().absolutePath(), shots.dir);
            // Open on it chooses neither it nor the folder shown.
            title.clear();
            dialog.selectionLineEdit()->setText(locked);
            answerNextBox(QMessageBox::Ok, &title, &text);
            dialog.acceptButton()->click();
            EXPECT_EQ(title, "Unreadable folder");
            EXPECT_TRUE(dialog.isVisible());
            EXPECT_NE(dialog.result(), QDialog::Accepted);
            // Going back to it stays put, at the same place in the history: once it can be read, back enters it.
            title.clear();
            answerNextBox(QMessageBox::Ok, &title, &text);
            dialog.backButton()->click();
            EXPECT_EQ(title, "Unreadable folder");
            EXPECT_EQ(dialog.currentDirectory().absolutePath(), shots.dir);
            // Picked among the recent places, it leaves the look-in box naming the folder shown.
            FileDialogComboBox* lookIn = dialog.lookInComboBox();
            dialog.setHistory({locked});
            // Opening the popup fills the box's list from the history, so the row for the folder
            // can be found only after it has been opened once.
            lookIn->showPopup();
            lookIn->hidePopup();
            const int row = lookIn->findText("locked");
            ASSERT_GE(row, 0);
            lookIn->setCurrentIndex(row);
            title.clear();
            answerNextBox(QMessageBox::Ok, &title, &text);
            // The handler is called directly, in place of the user's choice in the popup. The box
            // already names the closed folder at this point, so it has to be set back to "shots"
            // when the folder is refused.
            dialog.onLookingComboboxChanged(lookIn->currentText());
            EXPECT_EQ(title, "Unreadable folder");
            EXPECT_EQ(dialog.currentDirectory().absolutePath(), shots.dir);
            EXPECT_EQ(lookIn->currentText().toStdString(), "shots");
            // The same among the favourites: the favourite is not left selected.
            FavoriteView* favorites = dialog.favoriteView();
            // Finds a favourite's row by its address and gives an invalid index when it is not in
            // the list. It is looked up for each use, so that it holds even if the model has
            // changed in between.
            const auto favoriteRow = [&](const QString& path) {
                const std::vector<QUrl> urls = favorites->urlModel()->urls();
                const auto found = std::find(urls.begin(), urls.end(), QUrl::fromLocalFile(path));
                return found == urls.end() ? QModelIndex() : favorites->urlModel()->index(int(found - urls.begin()), 0);
            };
            ASSERT_TRUE(favoriteRow(locked).isValid());
            title.clear();
            answerNextBox(QMessageBox::Ok, &title, &text);
            favorites->clicked(favoriteRow(locked));
            EXPECT_EQ(title, "Unreadable folder");
            EXPECT_EQ(dialog.currentDirectory().absolutePath(), shots.dir);
            EXPECT_FALSE(favorites->selectionModel()->isSelected(favoriteRow(locked)));
        }
        ASSERT_TRUE(QFile::setPermissions(locked, open));
        // The refused step back left the history where it was, so the same button now enters the
        // folder.
        dialog.backButton()->click();
        EXPECT_EQ(dialog.currentDirectory().absolutePath(), locked);
    });
    EXPECT_EQ(status, 0);
}

// A folder taken away while the dialog shows it (or one of its parents): the dialog goes to the nearest folder still
// there, with its line and its result, rather than listing the computer's root while it returns the folder gone.
TEST(FileDialog, AFolderRemovedWhileShownGivesWayToItsNearestRemainingParent) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        Gui* gui = app.firstInstance()->getGui();
        const Shots shots(program.home().path());
        // The folder shown is sub/deeper in both cases. Removing it leaves "sub"; removing "sub"
        // takes both away and leaves the shots folder itself, written as an empty text.
        const struct {
            const char* removed;  // below the shots folder
            const char* left;
        } cases[] = {{"sub/deeper", "sub"}, {"sub", ""}};
        for (const auto& c : cases) {
            SCOPED_TRACE(c.removed);
            // The case before may have removed these folders, so they are made again each time.
            QDir().mkpath(shots.dir + "/sub/deeper");
            const QString shown = shots.dir + "/sub/deeper";
            const QString left = c.left[0] ? shots.dir + "/" + c.left : shots.dir;
            SequenceFileDialog dialog(gui, {}, false, Mode::eFileDialogModeDir, shown.toStdString(), gui, false);
            dialog.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
            ASSERT_EQ(dialog.currentDirectory().absolutePath(), shown);
            ASSERT_TRUE(QDir(shots.dir + "/" + c.removed).removeRecursively());
            EXPECT_TRUE(GuiApp::waitFor([&] { return dialog.currentDirectory().absolutePath() == left; }))
                << dialog.currentDirectory().absolutePath().toStdString();
            // Waited for separately: the dialog's folder and the root of its view may change at
            // different moments, and both have to arrive at the remaining folder.
            EXPECT_TRUE(GuiApp::waitFor([&] {
                return dialog.fileView()->rootIndex().data(FileSystemModel::eRoleFilePath).toString() == left;
            })) << dialog.fileView()->rootIndex().data(FileSystemModel::eRoleFilePath).toString().toStdString();
            EXPECT_EQ(dialog.selectionLineEdit()->text().toStdString(), (left + "/").toStdString());
            EXPECT_TRUE(dialog.backButton()->isEnabled()) << "back leads to the last folder shown before";
            dialog.acceptButton()->click();
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
            // The answer has to name the folder that is left. A path kept from before the removal
            // would give the caller a folder that no longer exists.
            EXPECT_EQ(dialog.selectedDirectory(), left.toStdString());
        }
    });
    EXPECT_EQ(status, 0);
}

// A variable may be given through another ("[Project]/shots") or have no folder yet: a path made relative to it is
// written from the folder it names, and one without a folder leaves the paths absolute, rather than either being
// written from the program's working folder.
TEST(FileDialog, ARelativeChoiceFollowsTheFolderItsVariableNamesAndNoneWithoutAFolder) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        Gui* gui = instance->getGui();
        const Shots shots(program.home().path());
        const ProjectPtr project = instance->getProject();
        // The project is saved in the home, one level above the shots folder, so [Project] alone
        // is the home and "[Project]/shots" is the folder of the images.
        ASSERT_TRUE(project->saveProject(QString::fromStdString(program.home().path()), "comp.oxp"));
        KnobTable::Table rows;
        project->getEnvVarKnob()->getTable(&rows);
        // A variable given through another: it has to be expanded twice before it can be compared
        // with a path.
        rows.push_back({"Shots", "[Project]/shots"});
        rows.push_back({"Unset", ""});
        // Values that name no folder of their own even once expanded: one that names itself, and a bare name.
        rows.push_back({"Loop", "[Loop]/x"});
        rows.push_back({"Bare", "plates"});
        project->getEnvVarKnob()->setTable(rows);
        const struct {
            const char* choice;
            Mode mode;
            std::string expected;
        } cases[] = {
            {"[Shots]", Mode::eFileDialogModeOpen, "[Shots]/img.####.png"},
            {"[Unset]", Mode::eFileDialogModeOpen, (shots.dir + "/img.####.png").toStdString()},
            {"[Loop]", Mode::eFileDialogModeOpen, (shots.dir + "/img.####.png").toStdString()},
            {"[Bare]", Mode::eFileDialogModeOpen, (shots.dir + "/img.####.png").toStdString()},
            {"[Shots]", Mode::eFileDialogModeDir, "[Shots]/sub"},
            {"[Unset]", Mode::eFileDialogModeDir, (shots.dir + "/sub").toStdString()},
            {"[Loop]", Mode::eFileDialogModeDir, (shots.dir + "/sub").toStdString()},
        };
        // The variable that leads to a folder shortens the path to its bracketed name; the others
        // leave the path absolute, both in the field and in the answer.
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.choice << " mode " << int(c.mode));
            // The folder dialog starts in "sub", so that something is left behind the variable to
            // be written: "[Shots]/sub".
            const QString start = c.mode == Mode::eFileDialogModeDir ? shots.dir + "/sub" : shots.dir;
            SequenceFileDialog dialog(gui, {"png"}, true, c.mode, start.toStdString(), gui, true);
            dialog.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
            const int choice = dialog.relativeComboBox()->itemIndex(c.choice);
            ASSERT_GE(choice, 0);
            dialog.relativeComboBox()->setCurrentIndex(choice);
            if (c.mode == Mode::eFileDialogModeOpen) {
                shownRows(dialog, 4);
                const QModelIndex sequence = rowNamed(dialog, "img.");
                ASSERT_TRUE(sequence.isValid());
                selectRow(dialog, sequence);
                EXPECT_EQ(dialog.selectionLineEdit()->text().toStdString(), c.expected);
                EXPECT_EQ(dialog.selectedFiles(), c.expected);
            } else {
                // The field closes a folder with a slash, the answer does not.
                EXPECT_EQ(dialog.selectionLineEdit()->text().toStdString(), c.expected + "/");
                EXPECT_EQ(dialog.selectedDirectory(), c.expected);
            }
        }

        // A name typed without its folder is one of the folder shown: made relative, it still names that file.
        SequenceFileDialog save(gui, {"exr"}, false, Mode::eFileDialogModeSave, (shots.dir + "/sub").toStdString(),
                                gui, true);
        save.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&save));
        // The dialog shows shots/sub and the project lies in the home, so the bare name must come
        // out as "[Project]/shots/sub/comp.exr". Written from the working folder it would name
        // another file.
        save.selectionLineEdit()->setText("comp.exr");
        save.relativeComboBox()->setCurrentIndex(save.relativeComboBox()->itemIndex("[Project]"));
        EXPECT_EQ(save.selectionLineEdit()->text().toStdString(), "[Project]/shots/sub/comp.exr");
        save.acceptButton()->click();
        EXPECT_EQ(save.result(), QDialog::Accepted);
        EXPECT_EQ(save.filesToSave(), "[Project]/shots/sub/comp.exr");
    });
    EXPECT_EQ(status, 0);
}

TEST(FileDialog, DirectoryModeAcceptsARelativeDirectory) {
    // The starting folder is given through the variable and has to come back through it, without
    // being turned into an absolute path on the way.
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        Gui* gui = instance->getGui();
        const Shots shots(program.home().path());
        ASSERT_TRUE(instance->getProject()->saveProject(shots.dir, "comp.oxp"));
        SequenceFileDialog dialog(gui, {}, false, Mode::eFileDialogModeDir, "[Project]/sub", gui, true);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        EXPECT_EQ(dialog.windowTitle(), "Select Directory");
        // A folder dialog has no file types to choose from and no filter, so these two accessors
        // give null there and must be checked before use.
        EXPECT_FALSE(dialog.fileTypeComboBox());
        EXPECT_FALSE(dialog.filterLineEdit());
        EXPECT_EQ(dialog.selectionLineEdit()->text(), "[Project]/sub/");
        dialog.acceptButton()->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.selectedDirectory(), "[Project]/sub");
        // Above every folder no directory is shown, whatever the choice of relative path: the line is empty, and
        // neither Open nor Return chooses one.
        dialog.setResult(QDialog::Rejected);
        dialog.show();
        // At the level of the roots the folder is empty. Joining it to the variable would give a
        // path that looks valid, so both the field and the answer have to be empty.
        ASSERT_TRUE(dialog.setDirectory(QString()));
        EXPECT_EQ(dialog.selectionLineEdit()->text().toStdString(), "");
        EXPECT_EQ(dialog.selectedDirectory(), "");
        dialog.acceptButton()->click();
        QTest::keyClick(dialog.selectionLineEdit(), Qt::Key_Return);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
    });
    EXPECT_EQ(status, 0);
}

TEST(FileDialog, ANewReadNodeAsksForItsFileInTheSequenceDialogAndCancelLeavesNoNode) {
    // Making the node opens the dialog and returns only when it has ended, so the timer is started
    // first. One turn chooses the images, the other cancels.
    GuiApp program;
    program.whenModal = [](QWidget*) {};  // the test answers the dialogs itself
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        const Shots shots(program.home().path());
        // Sets the folder in which the next sequence dialog opens, so that the images are in its
        // list.
        instance->getGui()->updateLastSequenceOpenedPath(shots.dir);
        for (const bool choose : {true, false}) {
            auto* timer = new QTimer;
            QObject::connect(timer, &QTimer::timeout, [&, timer] {
                auto* dialog = qobject_cast<SequenceFileDialog*>(QApplication::activeModalWidget());
                // Goes on waiting until the images are listed, also before a cancel. The timer
                // keeps running meanwhile, so nothing is lost by an early turn.
                if (!dialog || !rowNamed(*dialog, "img.").isValid()) return;
                timer->stop();
                timer->deleteLater();
                if (!choose) {
                    dialog->cancelButton()->click();
                    return;
                }
                selectRow(*dialog, rowNamed(*dialog, "img."));
                dialog->acceptButton()->click();
            });
            timer->start(50);
            // Counted before each turn, since the node made by the first turn stays in the
            // project.
            const std::size_t before = instance->getProject()->getNodes().size();
            CreateNodeArgs args(kPluginIdRead, instance->getProject());
            const NodePtr reader = instance->createNode(args);
            if (choose) {
                ASSERT_TRUE(reader);
                EXPECT_EQ(fileOf(reader), (shots.dir + "/img.####.png").toStdString());
            } else {
                EXPECT_FALSE(reader);
                EXPECT_EQ(instance->getProject()->getNodes().size(), before) << "a cancelled dialog makes no node";
            }
        }
    });
    EXPECT_EQ(status, 0);
}

TEST(FileDialog, TheReaderCommandOpensTheSequenceDialogAndReadsTheChosenPattern) {
    GuiApp program;
    program.whenModal = [](QWidget*) {};  // the test answers the dialog itself
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        Gui* gui = instance->getGui();
        const Shots shots(program.home().path());
        ASSERT_TRUE(instance->getProject()->saveProject(shots.dir, "comp.oxp"));
        gui->updateLastSequenceOpenedPath(shots.dir);
        // Set by the timer when the dialog is found, so a reader made without asking would fail
        // the test.
        bool seen = false;
        auto* timer = new QTimer;
        QObject::connect(timer, &QTimer::timeout, [&, timer] {
            auto* dialog = qobject_cast<SequenceFileDialog*>(QApplication::activeModalWidget());
            if (!dialog || !rowNamed(*dialog, "img.").isValid()) return;
            timer->stop();
            timer->deleteLater();
            seen = true;
            // Changed before the row is selected, so that the pattern is written relative to the
            // project from the start.
            dialog->relativeComboBox()->setCurrentIndex(dialog->relativeComboBox()->itemIndex("[Project]"));
            selectRow(*dialog, rowNamed(*dialog, "img."));
            app.save(dialog->grab().toImage(), "reader-dialog");
            dialog->acceptButton()->click();
        });
        timer->start(50);
        const NodePtr reader = gui->createReader();
        EXPECT_TRUE(seen);
        ASSERT_TRUE(reader);
        EXPECT_EQ(fileOf(reader), "[Project]/img.####.png");
        // The project's untouched range becomes the sequence's.
        double first = 0, last = 0;
        instance->getProject()->getFrameRange(&first, &last);
        // Frames 1 to 3 are those that Shots writes. Unlike the preview, a reader of the project
        // may set its range.
        EXPECT_EQ(first, 1);
        EXPECT_EQ(last, 3);
    });
    EXPECT_EQ(status, 0);
}

TEST(ToolButtons, ChildrenAreAddedOnceSortedByTextAndTriggeringCreatesTheVersionInTheLastGraph) {
    // A group button with three children is checked for its list and its menu together, as both
    // must hold the same entries in the same order.
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        QMenu menu;
        ToolButton group(instance, nullptr, "Other", 1, 0, "Other", QIcon(), QIcon());
        group.setMenu(&menu);
        group.setAction(menu.menuAction());
        std::vector<std::unique_ptr<ToolButton>> entries;
        std::vector<std::unique_ptr<QAction>> actions;
        // Added out of order, so that the list is right only if sorting has taken place.
        for (const char* text : {"b", "A", "a"}) {
            entries.push_back(std::make_unique<ToolButton>(instance, nullptr, kPluginIdDot, 1, 0, text, QIcon(), QIcon()));
            actions.push_back(std::make_unique<QAction>(QString(text), nullptr));
            entries.back()->setAction(actions.back().get());
            group.tryAddChild(entries.back().get());
        }
        // The first child a second time: neither the children nor the menu may gain an entry.
        group.tryAddChild(entries.front().get());
        EXPECT_EQ(group.getChildren().size(), 3u);
        EXPECT_EQ(menu.actions().size(), 3) << "one action per child";
        group.sortChildren();
        QStringList order;
        for (QAction* action : menu.actions()) order << action->text();
        EXPECT_EQ(order, (QStringList{"A", "a", "b"}));
        QStringList children;
        for (ToolButton* child : group.getChildren()) children << child->getLabel();
        EXPECT_EQ(children, order);

        QMenu untouched;
        QAction stays("z", nullptr);
        untouched.addAction(&stays);
        // A button with a menu and no children: sorting must not empty a menu that it did not
        // fill.
        ToolButton leaf(instance, nullptr, kPluginIdDot, 1, 0, "Dot", QIcon(), QIcon());
        leaf.setMenu(&untouched);
        leaf.sortChildren();
        EXPECT_EQ(untouched.actions().size(), 1);

        const std::size_t before = instance->getProject()->getNodes().size();
        // The test makes this connection itself; the action's trigger then goes to the entry for
        // "b", which creates its node.
        QObject::connect(actions[0].get(), &QAction::triggered, entries[0].get(), &ToolButton::onTriggered);
        actions[0]->trigger();
        const NodesList nodes = instance->getProject()->getNodes();
        // An assertion, since the last node of the list is read next and has to be the new one.
        ASSERT_EQ(nodes.size(), before + 1) << "in the graph selected last: the project's";
        EXPECT_EQ(nodes.back()->getPluginID(), kPluginIdDot);
        EXPECT_EQ(nodes.back()->getMajorVersion(), 1);
    });
    EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace Ombrix::Test

namespace Ombrix::Test {
namespace {

// The text on screen of each top-level row, in the model's order, so that a whole list can be
// compared in one check.
QStringList rowsOf(const QAbstractItemModel& model) {
    QStringList names;
    for (int r = 0; r < model.rowCount(); ++r) names << model.index(r, 0).data().toString();
    return names;
}

TEST(FileDialogLists, FavouritesDropAndMoveAndTheLookInListShowsAncestorsComputerAndRecentPlaces) {
    // The favourites' model is tried by itself first; the look-in list is then tried in a dialog
    // that shows "sub".
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        Gui* gui = app.firstInstance()->getGui();
        const Shots shots(program.home().path());
        const QString x = shots.dir + "/sub", y = shots.dir + "/sub/deeper", z = shots.dir;
        QFileSystemModel files;
        // The model is given the variable and its folder, which is why the shots folder appears as
        // "[Shots]" and the others by their own names.
        UrlModel favorites({{"Shots", z.toStdString()}}, nullptr);
        favorites.setFileSystemModel(&files);
        const auto url = [](const QString& path) { return QUrl::fromLocalFile(path); };
        // Five addresses give three rows: the second "sub" is a repeat, and notes.txt is no
        // folder.
        favorites.setUrls({url(x), url(y), url(z), url(x), url(shots.dir + "/notes.txt")});
        EXPECT_EQ(rowsOf(favorites), (QStringList{"sub", "deeper", "[Shots]"})) << "one row a folder, files left out";
        // A folder that is already there is neither added again nor moved.
        favorites.addUrls({url(x)}, -1, false);
        EXPECT_EQ(favorites.rowCount(), 3);
        // Dropping X between Y and Z gives Y, X, Z; dropping Z at the top gives Z, Y, X.
        favorites.addUrls({url(x)}, 2, true);
        EXPECT_EQ(rowsOf(favorites), (QStringList{"deeper", "sub", "[Shots]"}));
        // The closing slash makes the address differ as text, yet it is the same folder, so the
        // row moves to the top and no fourth appears.
        favorites.addUrls({url(z + "/")}, 0, true);
        EXPECT_EQ(rowsOf(favorites), (QStringList{"[Shots]", "deeper", "sub"}));

        SequenceFileDialog dialog(gui, {}, true, SequenceFileDialog::eFileDialogModeOpen, x.toStdString(), gui, false);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        const QStringList eight{"/a1", "/a2", "/a3", "/a4", "/a5", "/a6", "/a7", "/a8"};
        // A real saved state is taken apart and written again with another history, so the other
        // fields stay valid. They must be read and written in the same order and types.
        QByteArray state = dialog.saveState();
        {
            // The saved state with a history of eight folders: the look-in list keeps the last five.
            QDataStream in(&state, QIODevice::ReadOnly);
            in.setVersion(QDataStream::Qt_5_15);
            QByteArray splitter, header;
            QList<QUrl> urls;
            QStringList history;
            QString directory, relative;
            qint32 sequence;
            in >> splitter >> urls >> history >> directory >> header >> relative >> sequence;
            QByteArray changed;
            QDataStream out(&changed, QIODevice::WriteOnly);
            out.setVersion(QDataStream::Qt_5_15);
            out << splitter << urls << eight << directory << header << relative << sequence;
            bool restored = false;
            EXPECT_TRUE(dialog.restoreState(changed, false, &restored));
        }
        // Eight entries go in and the list keeps /a4 to /a8, so the newest stand at the end and
        // the oldest are dropped.
        EXPECT_EQ(dialog.lookInComboBox()->history(), eight.mid(3));
        EXPECT_EQ(shownRows(dialog, 1), (QStringList{"deeper"})) << "the choices restored, the folder is listed again";

        // One folder twice and one that is an ancestor of the folder shown. Under the header only
        // "deeper" remains, listed once.
        dialog.lookInComboBox()->setHistory({y, z, y});
        // Opening the popup builds the list, so the rows are read while it is open.
        dialog.lookInComboBox()->showPopup();
        const QStringList listed = rowsOf(*dialog.lookInComboBox()->model());
        app.save(dialog.grab().toImage(), "look-in-popup");
        dialog.lookInComboBox()->hidePopup();
        ASSERT_GE(listed.size(), 4) << listed.join(", ").toStdString();
        EXPECT_EQ(listed.front(), "sub");
        EXPECT_TRUE(listed.contains("Computer")) << listed.join(", ").toStdString();
        const int recent = listed.indexOf("Recent Places");
        ASSERT_GE(recent, 0) << listed.join(", ").toStdString();
        EXPECT_EQ(listed.mid(recent + 1), (QStringList{"deeper"})) << "the shots folder is an ancestor, listed above";
        // Recent places that are all ancestors leave no header with nothing under it.
        dialog.lookInComboBox()->setHistory({x, z});
        dialog.lookInComboBox()->showPopup();
        const QStringList ancestors = rowsOf(*dialog.lookInComboBox()->model());
        dialog.lookInComboBox()->hidePopup();
        EXPECT_FALSE(ancestors.contains("Recent Places")) << ancestors.join(", ").toStdString();
        EXPECT_EQ(ancestors.back(), "Computer") << ancestors.join(", ").toStdString();

        // The top level, where the roots are listed, is named in the box too.
        ASSERT_TRUE(dialog.setDirectory(QString()));
        EXPECT_EQ(dialog.lookInComboBox()->currentText(), "Computer");
        ASSERT_TRUE(dialog.setDirectory(x));
        EXPECT_EQ(dialog.lookInComboBox()->currentText(), "sub");
    });
    EXPECT_EQ(status, 0);
}


TEST(FileDialog, AnUnreadableFileInThePreviewOpensNoBox) {
    GuiApp program;
    QStringList boxes;
    // Notes every modal window that comes up and closes it, so that an unwanted box makes the test
    // fail at its end instead of blocking it. The list is declared before the program runs, as the
    // handler fills it during the run.
    program.whenModal = [&](QWidget* dialog) {
        auto* box = qobject_cast<QMessageBox*>(dialog);
        boxes << (box ? box->text() : QString(dialog->metaObject()->className()));
        dialog->close();
    };
    const int status = program.run({}, [&](GuiApp& app) {
        Gui* gui = app.firstInstance()->getGui();
        const Shots shots(program.home().path());
        QFile bad(shots.dir + "/bad.png");
        ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
        // The name ends in png, so the file passes as an image until its content is read.
        bad.write("not an image");
        bad.close();
        SequenceFileDialog dialog(gui, {"png"}, true, Mode::eFileDialogModeOpen, shots.dir.toStdString(), gui, true);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        // One row more than the usual four, for the bad file.
        shownRows(dialog, 5);
        dialog.previewButton()->click();
        const FileDialogPreviewProviderPtr preview = app.firstInstance()->getPreviewProvider();
        ASSERT_TRUE(preview && preview->viewerUI);
        // Browsing back and forth past the bad file: the preview says nothing in a box, and stops showing the image
        // that was selected before it.
        for (int pass = 0; pass < 2; ++pass) {
            selectRow(dialog, rowNamed(dialog, "img."));
            // The good image has to be seen first; otherwise its absence after the next selection
            // would mean nothing.
            EXPECT_TRUE(app.waitFor([&] {
                return hasColourNear(preview->viewerUI->grab().toImage(), QColor(220, 40, 30));
            }, 15000)) << pass;
            selectRow(dialog, rowNamed(dialog, "bad"));
            EXPECT_TRUE(app.waitFor([&] {
                return !hasColourNear(preview->viewerUI->grab().toImage(), QColor(220, 40, 30));
            }, 15000)) << pass;
            // The colour may be gone before the failed render has reported its error. Waiting for
            // the end gives a box the time to appear before the list of boxes is checked.
            previewRendered(app, preview);
        }
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join(" / ").toStdString();
        dialog.cancelButton()->click();
    });
    EXPECT_EQ(status, 0);
}


}  // namespace
}  // namespace Ombrix::Test

