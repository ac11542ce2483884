/*
 * Follows OpenFX plug-ins from their bundles into the application's registry: how they are grouped
 * and labelled, which of them are registered, and how the cache file spares describing them again.
 * The grouping and status tests call plain functions and need no application. The others run after
 * the fixture has started one with the probe bundles on the plug-in path, and the cache test
 * restarts it several times, looking each plug-in up afresh.
 */
#include <QDir>
#include <QFileInfo>
#include <fstream>
#include <sstream>

#include "engine/app/plugins/Plugin.h"
#include "engine/ofx/effect/AbstractOfxEffectInstance.h"
#include "engine/ofx/host/OfxHost.h"
#include "engine/ofx/host/PluginLoading.h"
#include "hostsupport/effect/ImageEffectPlugin.h"
#include "hostsupport/loading/PluginCache.h"
#include "tests/engine/ofx/OfxFixture.h"

namespace Ombrix::Test {
namespace {

using OfxLoading = OfxTest;

// Binary mode keeps the bytes as they are, so two versions of a file can be compared exactly. A
// file that cannot be opened reads as empty.
std::string contentsOf(const QString& path) {
    std::ifstream file(path.toStdString(), std::ios::binary);
    std::ostringstream contents;
    contents << file.rdbuf();
    return contents.str();
}

TEST(OfxGrouping, FilesSomeMakersPlugInsTheirOwnWay) {
    struct Case {
        const char* id;
        const char* grouping;
        QStringList levels;
    };
    // Some identifiers override the declared grouping, and their case matters: tuttle.colorCube
    // goes to Other but tuttle.colorcube to Image. Elsewhere both kinds of slash separate levels.
    // A doubled slash leaves an empty level, and an empty grouping is one empty level, not an
    // empty list.
    const Case cases[] = {
        {"com.genarts.sapphire.Blur", "Sapphire Blurs", {"Sapphire", "Sapphire Blurs"}},
        {"com.genarts.sapphire.Blur", "Sapphire/Blurs", {"Sapphire", "Blurs"}},
        {"com.FXHOME.HitFilm.Glow", "Light - Glow", {"Light", "Glow"}},
        {"uk.co.thefoundry.keylight.keylight", "Whatever", {"Keyer"}},
        {"tuttle.jpegreader", "Mine", {"Image", "Readers"}},
        {"tuttle.colorCube", "Mine", {"Other"}},
        {"tuttle.colorcube", "Mine", {"Image"}},
        {"some.Plugin", "A\\B//C", {"A", "B", "", "C"}},
        {"some.Plugin", "", {""}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AbstractOfxEffectInstance::makePluginGrouping(c.id, c.grouping), c.levels)
            << c.id << " " << c.grouping;
    }
    // The second argument wins if it is not empty, then the first, and the third is the last
    // resort.
    EXPECT_EQ(AbstractOfxEffectInstance::makePluginLabel("", "", "Long"), "Long");
    EXPECT_EQ(AbstractOfxEffectInstance::makePluginLabel("Short", "", "Long"), "Short");
    EXPECT_EQ(AbstractOfxEffectInstance::makePluginLabel("Short", "Label", "Long"), "Label");
}

/// The status line shown while a plug-in loads names it as it is written, whatever its characters.
TEST(OfxLoadingStatus, NamesThePlugInAndItsVersionAsWritten) {
    EXPECT_EQ(ofxLoadingStatusText("net.sf.Blur", 2, 1), "OpenFX: loading net.sf.Blur v2.1");
    // The identifier holds %1 and %2 as plain text. Chained QString::arg() calls would take them
    // for places to fill and put the version numbers there.
    EXPECT_EQ(ofxLoadingStatusText("net.sf.100%1%2", 3, 0), "OpenFX: loading net.sf.100%1%2 v3.0");
    EXPECT_EQ(ofxLoadingStatusText("fr.été.Flou", 1, 4), QString::fromUtf8("OpenFX: loading fr.été.Flou v1.4"));
}

TEST_F(OfxLoading, RegistersThePlugInsThatDescribeThemselvesAndNotTheOthers) {
    const Plugin* gain = appPTR->getPluginBinary(kProbeGainId, -1, -1, false);
    ASSERT_TRUE(gain);
    EXPECT_EQ(gain->getPluginLabel(), "Gain");
    EXPECT_EQ(gain->getGrouping(), QStringList{"Probe"});
    const QString resources = QString::fromStdString(probeFolder()) + "/Probe.ofx.bundle/Contents/Resources/";
    EXPECT_EQ(gain->getResourcesPath(), resources);
    // The plug-in's icon is named after its identifier, the group's after the grouping.
    EXPECT_EQ(gain->getIconFilePath(), resources + kProbeGainId + ".png");
    EXPECT_EQ(gain->getGroupIconFilePath(), QStringList{resources + "Probe.png"});
    // One faulty plug-in does not cost the others: this one is registered although the ones below
    // are not.
    EXPECT_TRUE(appPTR->getPluginBinary("ombrix.faulty.Sound", -1, -1, false));
    for (const char* failed : {"ombrix.faulty.FailsLoad", "ombrix.faulty.ThrowsInLoad", "ombrix.faulty.FailsDescribe",
                               "ombrix.faulty.OutOfMemory"}) {
        // Looking up a plug-in that was not registered throws; it does not return null.
        EXPECT_THROW(appPTR->getPluginBinary(failed, -1, -1, false), std::invalid_argument) << failed;
    }
}

TEST_F(OfxLoading, TheCacheFileSparesTheNextStartAndAFailedWriteLeavesNoTrace) {
    const QString path = OfxHost::getOFXCacheFilePath();
    EXPECT_TRUE(path.endsWith("/OFXLoadCache/OFXCache_2.3.14_Release_0.xml"));
    // The start made by the fixture has already written the file; the steps below all build on it.
    ASSERT_TRUE(QFileInfo::exists(path));
    const std::string written = contentsOf(path);
    EXPECT_NE(written.find(kProbeGainId), std::string::npos);

    // Nothing changed: the file is not written again, and the plug-ins are all there.
    const QDateTime modified = QFileInfo(path).lastModified();
    ASSERT_TRUE(restart({"--no-settings"}));
    // An equal time shows that the start read the cache and found no reason to write it.
    EXPECT_EQ(QFileInfo(path).lastModified(), modified);
    EXPECT_TRUE(appPTR->getPluginBinary(kProbeScriptedId, -1, -1, false));

    // A file cut short, as a killed start leaves it, costs only the descriptions it lost.
    for (const std::size_t kept : {written.size() / 2, std::size_t(0)}) {
        {
            // The inner block closes the stream, so the shortened file is on disk before the
            // application restarts. The second round leaves it with no bytes at all.
            std::ofstream cut(path.toStdString(), std::ios::binary | std::ios::trunc);
            cut << written.substr(0, kept);
        }
        ASSERT_TRUE(restart({"--no-settings"})) << kept;
        for (const char* id : {kProbeGainId, kProbeScriptedId}) {
            const Plugin* plugin = appPTR->getPluginBinary(id, -1, -1, false);
            // Both plug-ins must be back, whichever half of the file held their descriptions.
            EXPECT_TRUE(plugin && plugin->getOfxPlugin()) << id << " after " << kept;
        }
        // The rewritten file matches byte for byte, so writing the same plug-ins twice has to give
        // the same text in the same order.
        EXPECT_EQ(contentsOf(path), written) << "the file is whole again after " << kept;
    }

    // A write that cannot replace the file reports the failure and leaves the place as it was.
    const QString directory = OfxHost::getOFXCacheDirPath();
    ASSERT_TRUE(QFile::remove(path));
    // A directory that is not empty now stands under the file's name, and no file can be renamed
    // over it.
    ASSERT_TRUE(QDir().mkpath(path + "/occupied"));
    OfxHost::writeOFXCache();
    EXPECT_TRUE(QFileInfo::exists(path + "/occupied"));
    // The obstacle is a directory and so is not listed; a regular file here would be a remnant of
    // the failed write.
    EXPECT_EQ(QDir(directory).entryList(QDir::Files), QStringList()) << "no temporary file is left behind";

    OfxHost::clearPluginsLoadedCache();
    // Clearing removes the whole cache folder, including the directory that stood in the way.
    EXPECT_FALSE(QFileInfo::exists(directory));
}

TEST_F(OfxLoading, ASecondLoadingSequenceSearchesTheSameFolders) {
    // Kept as a copy, to be compared after the second loading. Folders added once more would make
    // the list longer.
    const std::list<std::string> path = OFX::Host::PluginCache::getPluginCache()->getPluginPath();
    appPTR->getOFXHost()->loadOFXPlugins(nullptr, nullptr);
    EXPECT_EQ(OFX::Host::PluginCache::getPluginCache()->getPluginPath(), path);
    EXPECT_TRUE(appPTR->getPluginBinary(kProbeGainId, -1, -1, false)->getOfxPlugin());
}

TEST_F(OfxLoading, FilesReadersAndWritersByLowerCaseExtensionAndScore) {
    PluginDescription reader;
    reader.id = "a.Reader";
    reader.isReader = true;
    // The variants are copies that differ from the reader in identifier and one flag.
    PluginDescription deprecated = reader;
    deprecated.id = "b.Reader";
    deprecated.isDeprecated = true;
    PluginDescription both = reader;
    both.id = "c.Both";
    both.isWriter = true;

    // Filled in by hand, so no bundle is involved. All three plug-ins are filed with this one
    // descriptor and its evaluation of 50.
    OFX::Host::ImageEffect::Descriptor descriptor("", nullptr);
    descriptor.getProps().setStringProperty(kTuttleOfxImageEffectPropSupportedExtensions, "EXR", 0);
    descriptor.getProps().setStringProperty(kTuttleOfxImageEffectPropSupportedExtensions, "tif", 1);
    descriptor.getProps().setDoubleProperty(kTuttleOfxImageEffectPropEvaluation, 50);

    IOPluginsMap readers;
    IOPluginsMap writers;
    for (const PluginDescription* plugin : {&reader, &deprecated, &both}) {
        addToIOTables(*plugin, descriptor, &readers, &writers);
    }
    // Declared as EXR, filed as exr: a lookup has to use lower case.
    ASSERT_EQ(readers.count("exr"), 1u);
    // Of two with the same score only the first is kept; a reader that also writes is a reader.
    ASSERT_EQ(readers["exr"].size(), 1u);
    EXPECT_EQ(readers["exr"].begin()->pluginID, "a.Reader");
    // c.Both sets both flags, yet nothing reaches the writers' table.
    EXPECT_TRUE(writers.empty());
}

TEST_F(OfxLoading, ViewerShortcutsNeedListsOfOneLength) {
    OFX::Host::ImageEffect::Descriptor descriptor("", nullptr);
    OFX::Host::Property::Set& props = descriptor.getProps();
    // Each shortcut is spread over parallel lists, and index 0 of the name, the symbol and the
    // five modifier flags describes the same one.
    props.setStringProperty(kOmbrixOfxImageEffectPropInViewerContextDefaultShortcuts, "grab", 0);
    props.setIntProperty(kOmbrixOfxImageEffectPropInViewerContextShortcutSymbol, 0x61, 0);
    for (const char* flag : {kOmbrixOfxImageEffectPropInViewerContextShortcutHasControlModifier,
                             kOmbrixOfxImageEffectPropInViewerContextShortcutHasMetaModifier,
                             kOmbrixOfxImageEffectPropInViewerContextShortcutHasKeypadModifier}) {
        props.setIntProperty(flag, 0, 0);
    }
    props.setIntProperty(kOmbrixOfxImageEffectPropInViewerContextShortcutHasShiftModifier, 1, 0);
    // A list that is absent has length 0 against 1 for the rest. The entries can then not be
    // matched up, so no shortcut is given at all.
    EXPECT_TRUE(ofxViewerShortcuts(descriptor, "p").empty()) << "the Alt list is missing";

    props.setIntProperty(kOmbrixOfxImageEffectPropInViewerContextShortcutHasAltModifier, 1, 0);
    const auto shortcuts = ofxViewerShortcuts(descriptor, "p");
    ASSERT_EQ(shortcuts.size(), 1u);
    EXPECT_EQ(shortcuts.front().actionID, "grab");
    EXPECT_EQ(shortcuts.front().key, 0x61);
    // Only the flags set to 1 contribute; Control, Meta and keypad were given as 0 and add
    // nothing.
    EXPECT_EQ(shortcuts.front().modifiers, static_cast<int>(Qt::ShiftModifier | Qt::AltModifier));
}

}  // namespace
}  // namespace Ombrix::Test
