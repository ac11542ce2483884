// The installed tree runs on its own, wherever it is moved to: the renderer, and the windowed program in background
// mode, find their bundled plug-ins beside them.

#include <QProcess>
#include <QProcessEnvironment>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <gmock/gmock.h>

#include "tests/e2e/RendererProcess.h"
#include "tests/support/TempDir.h"

namespace Ombrix::Test {
namespace {

TEST(InstalledTree, RendersWithItsBundledPlugInsAfterBeingMoved) {
    const TempDir dir;
    ASSERT_TRUE(shell(std::string(OMBRIX_CMAKE) + " --install " + OMBRIX_BUILD_DIR + " --prefix " + dir.file("first")));
    std::filesystem::rename(dir.file("first"), dir.file("moved"));

    // A constant from one bundle, written by the other.
    const std::string image = dir.file("out/constant.0001.exr");
    const std::string script = dir.write("script.py",
                                         "c = app.createNode('kelvo.openfx.ConstantPlugin')\n"
                                         "c.getParam('color').set(0.25, 0.5, 0.75, 1)\n"
                                         "w = app.createWriter('" + dir.file("out/constant.####.exr") + "')\n"
                                         "w.connectInput(0, c)\n");
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", QString::fromStdString(dir.path()));
    environment.remove("OFX_PLUGIN_PATH");
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    // The installed windowed program in background mode when the test runs against it.
    const bool windowed = std::getenv("OMBRIX_E2E_GUI_PROGRAM");
    process.start(QString::fromStdString(dir.file(windowed ? "moved/bin/Ombrix" : "moved/bin/OmbrixRenderer")),
                  (windowed ? QStringList{"-b"} : QStringList{}) +
                      QStringList{"--no-settings", "-w", "Write1", "1-1", QString::fromStdString(script)});
    ASSERT_TRUE(process.waitForFinished(120000));
    const std::string output = process.readAll().toStdString();
    ASSERT_EQ(process.exitCode(), 0) << output;
    EXPECT_TRUE(shell("oiiotool " + image + " --pattern constant:color=0.25,0.5,0.75,1 1920x1080 4 --fail 0.001 --diff"))
        << output;
}

}  // namespace
}  // namespace Ombrix::Test
