#pragma once

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QString>

#include "engine/app/CreateNodeArgs.h"
#include "engine/knobs/types/KnobFile.h"
#include "engine/node/Node.h"
#include "gui/app/GuiAppInstance.h"
#include "gui/app/GuiApplicationManager.h"
#include "tests/gui/support/GuiApp.h"

namespace Ombrix::Test {

/// A reader of `fileName` (a PNG file or sequence) made as a script makes it: no panel opened, connected to nothing.
inline NodePtr makeReaderWithoutPanel(GuiApp& app, const GuiAppInstancePtr& instance, const QString& fileName) {
    CreateNodeArgs args(app.manager().getReaderPluginIDForFileType("png"), instance->getProject());
    args.addInitialParamValue<std::string>("filename", fileName.toStdString());
    args.setProperty<bool>(kCreateNodeArgsPropSettingsOpened, false);
    args.setProperty<bool>(kCreateNodeArgsPropAutoConnect, false);
    return instance->createNode(args);
}

/// The persistent message that `reader` shows ("" when none), e.g. its "has changed on disk" error.
inline QString readerMessage(const NodePtr& reader) {
    QString text;
    int type = 0;
    reader->getPersistentMessage(&text, &type, false);
    return text;
}

/// Gives the file at `path` the modification date of `seconds` from now.
inline void touchFile(const QString& path, int seconds) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(seconds), QFileDevice::FileModificationTime));
}

/// Reloads the reader's file, which ends its changed-on-disk error, then dates the file `seconds` from now: the next
/// check of the readers' files finds it changed.
inline void reloadThenChangeOnDisk(const NodePtr& reader, const KnobFilePtr& file, const QString& path, int seconds) {
    file->reloadFile();
    ASSERT_TRUE(readerMessage(reader).isEmpty());
    touchFile(path, seconds);
}

}  // namespace Ombrix::Test
