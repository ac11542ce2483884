// A reader's file that changes on disk, as its file widget notices it in the real window.

#include <gmock/gmock.h>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <chrono>
#include <filesystem>

#include "engine/app/CreateNodeArgs.h"
#include "engine/app/Settings.h"
#include "engine/base/time/TimeLine.h"
#include "engine/effect/EffectInstance.h"
#include "engine/knobs/types/KnobBool.h"
#include "engine/knobs/types/KnobFile.h"
#include "engine/knobs/value/Knob.h"
#include "engine/node/Node.h"
#include "engine/knobs/types/KnobPath.h"
#include "engine/project/Project.h"
#include "gui/app/GuiAppInstance.h"
#include "gui/app/GuiApplicationManager.h"
#include "gui/knobs/KnobGuiFile.h"
#include "gui/knobs/KnobGuiString.h"
#include "gui/nodegraph/NodeGui.h"
#include "gui/panel/DockablePanel.h"
#include "tests/gui/support/GuiApp.h"
#include "tests/gui/support/ReaderFiles.h"

namespace Ombrix::Test {
namespace {

TEST(InputFile, AChangeOnDiskIsToldOnceWithAnErrorOnTheReaderAndNotAtAllWithThePreferenceOff) {
    GuiApp program;
    const QString path = QString::fromStdString(program.home().file("plate.png"));
    ASSERT_TRUE(QImage(8, 8, QImage::Format_RGB32).save(path));
    const int status = program.run({path}, [&](GuiApp& app) {
        // The program opened the image with a reader.
        NodePtr reader;
        for (const NodePtr& node : app.firstInstance()->getProject()->getNodes()) {
            if (node->getNodeGui() && node->getEffectInstance() && node->getEffectInstance()->isReader()) reader = node;
        }
        ASSERT_TRUE(reader);
        const KnobIPtr file = reader->getKnobByName("filename");
        ASSERT_TRUE(file);
        std::dynamic_pointer_cast<Knob<std::string>>(file)->setValue(path.toStdString());
        const auto item = std::dynamic_pointer_cast<NodeGui>(reader->getNodeGui());
        ASSERT_TRUE(item);
        item->ensurePanelCreated();
        const auto widget = std::dynamic_pointer_cast<KnobGuiFile>(item->getSettingsPanel()->getKnobGui(file));
        ASSERT_TRUE(widget);

        EXPECT_FALSE(widget->checkFileModificationAndWarn(1, true)) << "the panel noted the file as it is";
        // The tool tip tells the file's date on a line of its own, whatever help the parameter has.
        for (const char* help : {"The image to read.", ""}) {
            file->setHintToolTip(help);
            widget->updateGUI(0);
            QTextDocument tip;
            tip.setHtml(widget->lineEdit()->toolTip());
            EXPECT_THAT(tip.toPlainText().toStdString(), testing::HasSubstr("\nLast modified: ")) << help;
        }
        touchFile(path, 60);
        EXPECT_TRUE(widget->checkFileModificationAndWarn(1, true));
        QString message;
        int type = 0;
        reader->getPersistentMessage(&message, &type, false);
        EXPECT_THAT(message.toStdString(), testing::HasSubstr("has changed on disk"));
        EXPECT_FALSE(widget->checkFileModificationAndWarn(1, true)) << "the new date is noted";

        const auto warn = std::dynamic_pointer_cast<KnobBool>(
            app.manager().getCurrentSettings()->getKnobByName("warnOnExternalChange"));
        ASSERT_TRUE(warn);
        warn->setValue(false);
        touchFile(path, 120);
        EXPECT_FALSE(widget->checkFileModificationAndWarn(1, true));

        // The file dialog opens where a path written from a project path variable points.
        const QString folder = QFileInfo(path).absolutePath();
        const KnobPathPtr variables = app.firstInstance()->getProject()->getEnvVarKnob();
        KnobTable::Table table;
        variables->getTable(&table);
        table.push_back({"Plates", folder.toStdString()});
        variables->setTable(table);
        std::dynamic_pointer_cast<Knob<std::string>>(file)->setValue("[Plates]/plate.png");
        QString start;
        KnobGuiFileField::setFileDialogForTests([&start](const QString& from, bool, bool, QString*) {
            start = from;
            return false;
        });
        widget->open_file();
        KnobGuiFileField::setFileDialogForTests(nullptr);
        EXPECT_EQ(start.toStdString(), (folder + "/").toStdString());

        // A date noted before the preference went off does not stay in the tool tip. The reader may make its rows
        // again for another file.
        warn->setValue(true);
        std::dynamic_pointer_cast<Knob<std::string>>(file)->setValue(path.toStdString());
        const auto shown = std::dynamic_pointer_cast<KnobGuiFile>(item->getSettingsPanel()->getKnobGui(file));
        ASSERT_TRUE(shown && shown->lineEdit());
        shown->updateGUI(0);
        ASSERT_THAT(shown->lineEdit()->toolTip().toStdString(), testing::HasSubstr("Last modified"));
        warn->setValue(false);
        shown->updateGUI(0);
        EXPECT_THAT(shown->lineEdit()->toolTip().toStdString(), testing::Not(testing::HasSubstr("Last modified")));

        // A name that comes to a folder names no file: no date, and no change when the folder's content changes.
        warn->setValue(true);
        std::dynamic_pointer_cast<Knob<std::string>>(file)->setValue("[Plates]/");
        const auto atFolder = std::dynamic_pointer_cast<KnobGuiFile>(item->getSettingsPanel()->getKnobGui(file));
        ASSERT_TRUE(atFolder && atFolder->lineEdit());
        atFolder->updateGUI(0);
        EXPECT_THAT(atFolder->lineEdit()->toolTip().toStdString(), testing::Not(testing::HasSubstr("Last modified")));
        EXPECT_FALSE(atFolder->checkFileModificationAndWarn(1, true));
        ASSERT_TRUE(QImage(8, 8, QImage::Format_RGB32).save(folder + "/another.png"));
        // A new file gives the folder a later date, however coarse the file system's clock.
        std::filesystem::last_write_time(folder.toStdString(),
                                         std::filesystem::file_time_type::clock::now() + std::chrono::seconds(60));
        EXPECT_FALSE(atFolder->checkFileModificationAndWarn(1, true));
    });
    EXPECT_EQ(status, 0);
}

/// A reader whose panel was never opened, as every reader of a project just opened, has no file widget: the program
/// watches its file all the same, so that playback does not go on with the old file's images.
TEST(InputFile, AChangeOnDiskOfAReaderWithoutPanelStopsThePlayback) {
    GuiApp program;
    const QString path = QString::fromStdString(program.home().file("plate.png"));
    ASSERT_TRUE(QImage(8, 8, QImage::Format_RGB32).save(path));
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        const NodePtr reader = makeReaderWithoutPanel(app, instance, path);
        ASSERT_TRUE(reader);
        const auto item = std::dynamic_pointer_cast<NodeGui>(reader->getNodeGui());
        ASSERT_TRUE(item);
        ASSERT_EQ(item->getSettingsPanel(), nullptr) << "no panel, so no file widget";
        const auto message = [&reader] { return readerMessage(reader).toStdString(); };

        EXPECT_FALSE(instance->checkAllReadersModificationDate(true)) << "the first check notes the date";
        touchFile(path, 60);
        EXPECT_TRUE(instance->checkAllReadersModificationDate(true));
        EXPECT_THAT(message(), testing::HasSubstr("has changed on disk"));
        EXPECT_FALSE(instance->checkAllReadersModificationDate(true)) << "the new date is noted: the next play starts";

        // The node's preview, which renders the old file again, leaves the error: only reloading the file ends it.
        std::vector<unsigned int> pixels(64 * 64);
        int width = 64, height = 64;
        EXPECT_TRUE(reader->makePreviewImage(0, &width, &height, pixels.data()));
        // And the one that the preview thread may render meanwhile: the thread renders in order, so once the first
        // preview after a request of ours has landed, every earlier request has been rendered.
        QSignalSpy previews(item.get(), &NodeGui::previewImageComputed);
        app.settle();
        app.manager().appendTaskToPreviewThread(item, 0);
        ASSERT_TRUE(app.waitFor([&] { return previews.count() > 0; })) << "the preview thread renders the reader";
        EXPECT_THAT(message(), testing::HasSubstr("has changed on disk"));
        const auto file = std::dynamic_pointer_cast<KnobFile>(reader->getKnobByName("filename"));
        ASSERT_TRUE(file);
        file->reloadFile();
        EXPECT_EQ(message(), "");

        // A click on the time line checks as a play does.
        touchFile(path, 120);
        instance->getTimeLine()->onFrameChanged(instance->getTimeLine()->currentFrame() + 1);
        EXPECT_THAT(message(), testing::HasSubstr("has changed on disk"));

        // So does a jump to the next or previous key, which steps the time line as playback does.
        for (const int frame : {5, 12}) instance->addKeyframeIndicator(frame);
        const struct {
            bool next;
            int frame;
        } jumps[] = {{true, 5}, {true, 12}, {false, 5}};
        int seconds = 180;
        for (const auto& jump : jumps) {
            reloadThenChangeOnDisk(reader, file, path, seconds += 60);
            jump.next ? instance->goToNextKeyframe() : instance->goToPreviousKeyframe();
            ASSERT_EQ(instance->getTimeLine()->currentFrame(), jump.frame);
            EXPECT_THAT(message(), testing::HasSubstr("has changed on disk")) << "a jump to frame " << jump.frame;
        }
        instance->removeAllKeyframesIndicators();
    });
    EXPECT_EQ(status, 0);
}

/// Whatever frame of a sequence the viewer shows from the cache, a change of its file since it was shown is caught:
/// frames that playback went through, the frame a new reader showed at once, and frames shown before the panel opened.
TEST(InputFile, AChangeOfAnyFrameOfASequenceThatWasShownIsCaught) {
    GuiApp program;
    for (int frame = 1; frame <= 3; ++frame) {
        const QString name = QString::fromStdString(program.home().file("plate." + std::to_string(frame) + ".png"));
        ASSERT_TRUE(QImage(8, 8, QImage::Format_RGB32).save(name));
    }
    const QString folder = QFileInfo(QString::fromStdString(program.home().file("plate.1.png"))).absolutePath();
    const auto plate = [&folder](int frame) { return folder + QString("/plate.%1.png").arg(frame); };
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        const TimeLinePtr timeline = instance->getTimeLine();
        timeline->seekFrame(1, false, nullptr, eTimelineChangeReasonOtherSeek);
        const NodePtr reader = makeReaderWithoutPanel(app, instance, folder + "/plate.#.png");
        ASSERT_TRUE(reader);
        const auto file = std::dynamic_pointer_cast<KnobFile>(reader->getKnobByName("filename"));
        ASSERT_TRUE(file && file->isSequenceInput());
        const auto reload = [&] {
            file->reloadFile();
            EXPECT_FALSE(instance->checkAllReadersModificationDate(true));
        };

        touchFile(plate(1), 60);
        EXPECT_TRUE(instance->checkAllReadersModificationDate(true)) << "the frame the new reader showed";
        reload();

        // Playback checks nothing as it goes; the frames it showed are caught when played again.
        timeline->seekFrame(2, false, nullptr, eTimelineChangeReasonPlaybackSeek);
        timeline->seekFrame(3, false, nullptr, eTimelineChangeReasonPlaybackSeek);
        touchFile(plate(2), 120);
        timeline->seekFrame(2, false, nullptr, eTimelineChangeReasonPlaybackSeek);
        EXPECT_TRUE(instance->checkAllReadersModificationDate(true)) << "a frame that playback showed";
        reload();

        // The panel, opened at frame 3, knows that frame only; frame 2 was shown before.
        timeline->seekFrame(3, false, nullptr, eTimelineChangeReasonPlaybackSeek);
        const auto item = std::dynamic_pointer_cast<NodeGui>(reader->getNodeGui());
        ASSERT_TRUE(item);
        item->ensurePanelCreated();
        ASSERT_TRUE(std::dynamic_pointer_cast<KnobGuiFile>(file->getKnobGuiPointer()));
        touchFile(plate(2), 180);
        timeline->seekFrame(2, false, nullptr, eTimelineChangeReasonPlaybackSeek);
        EXPECT_TRUE(instance->checkAllReadersModificationDate(true)) << "a frame shown before the panel opened";
        reload();

        // A '%' that opens no field is a character of the name: that file is watched as any other.
        const QString graded = folder + "/grade 50%_off.png";
        ASSERT_TRUE(QImage(8, 8, QImage::Format_RGB32).save(graded));
        file->setValue(graded.toStdString());
        timeline->seekFrame(1, false, nullptr, eTimelineChangeReasonPlaybackSeek);
        EXPECT_FALSE(instance->checkAllReadersModificationDate(true));
        touchFile(graded, 240);
        EXPECT_TRUE(instance->checkAllReadersModificationDate(true));
    });
    EXPECT_EQ(status, 0);
}

/// A project opened shows its readers' files at once: a change before any check is caught all the same.
TEST(InputFile, AChangeAfterTheProjectOpenedIsCaught) {
    GuiApp program;
    const QString path = QString::fromStdString(program.home().file("plate.png"));
    ASSERT_TRUE(QImage(8, 8, QImage::Format_RGB32).save(path));
    const QString folder = QFileInfo(path).absolutePath();
    ASSERT_EQ(program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        ASSERT_TRUE(makeReaderWithoutPanel(app, instance, path));
        ASSERT_TRUE(instance->getProject()->saveProject(folder + '/', "comp.oxp"));
    }), 0);
    const int status = program.run({folder + "/comp.oxp"}, [&](GuiApp& app) {
        touchFile(path, 60);
        EXPECT_TRUE(app.firstInstance()->checkAllReadersModificationDate(true));
    });
    EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace Ombrix::Test
