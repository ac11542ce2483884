/*
 * Reads images and movies through a decoder node kept inside this one. The node itself supplies
 * the rules, the choice of file at creation and the File Info button, while its EmbeddedPlugin
 * member creates, swaps and destroys the decoder. Parameter changes come in through knobChanged()
 * and go on to that member, except for the button. The member calls back twice per embedding:
 * pluginToEmbed() limits the choice to bundled readers, and onPluginEmbedded() then adjusts what
 * the page shows. initializeKnobs() has to run before a reader is embedded, as the choice reads
 * the parameters made there.
 */
#include "engine/nodes/io/ReadNode.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <algorithm>
#include <stdexcept>

#include "engine/app/AppInstance.h"
#include "engine/app/AppManager.h"
#include "engine/app/CreateNodeArgs.h"
#include "engine/app/Dialogs.h"
#include "engine/knobs/types/KnobButton.h"
#include "engine/knobs/types/KnobSeparator.h"
#include "engine/knobs/types/PageBuilder.h"
#include "engine/node/Node.h"
#include "engine/project/Project.h"

namespace Ombrix {
namespace {

constexpr char kShowMetadataParam[] = "showMetadata";
constexpr int kProbeTimeoutMs = 30000;

BuiltinIdentity readIdentity() {
    return {kPluginIdRead, "Read",
            "Node used to read images or videos from disk. The image/video is identified by its filename and its "
            "extension. Given the extension, the Reader selected from the Preferences to decode that specific format "
            "will be used. ",
            kPluginGroupImage};
}

// The rules leave carriedParams empty, so no value is carried from one reader to a different one.
EmbeddingRules readerRules() {
    EmbeddingRules rules;
    rules.defaultPluginID = kPluginIdOfxReadOIIO;
    rules.defaultNodeName = "defaultReadNodeReader";
    rules.nodeName = "internalDecoderNode";
    // clang-format off
    rules.savedGenericParams = {
        "onMissingFrame", "frameMode", "before", "after", "filePremult", "outputPremult", "outputComponents",
        "frameRate", "customFps", "ocioInputSpaceSet", "ParamExistingInstance", "ocioConfigFile", "ocioOutputSpace",
        "ocioOutputSpaceIndex"};
    // These stay on the node without a saved copy. replacePlugin() puts saved values back after it
    // has set the file name, so a saved "filename" could overwrite the new one with the old.
    rules.otherGenericParams = {
        "filename", "proxy", "proxyThreshold", "originalProxyScale", "customProxyScale", "timeOffset", "startingTime",
        "originalFrameRange", "firstFrame", "lastFrame", "timeDomainUserEdited", "File Colorspace", "ocioInputSpace",
        "ocioInputSpaceIndex", "ocioHelp", "ocioHelpLooks", "ocioHelpDisplays", "Context"};
    // clang-format on
    rules.menu = {"decodingPluginChoice", ReadNode::tr("Decoder"),
                  ReadNode::tr("Select the internal decoder plug-in used for this file format. By default this uses "
                               "the plug-in selected for this file extension in the Preferences of Ombrix")};
    rules.separator = {"decoderOptionsSeparator", ReadNode::tr("Decoder Options"),
                       ReadNode::tr("Below can be found parameters that are specific to the Reader plug-in.")};
    rules.pluginID = {"decodingPluginID", ReadNode::tr("PluginID"), {}};
    // This one is also in savedGenericParams, so it stays when a reader goes and placeOwnParams()
    // can still find it.
    rules.anchorParam = "customFps";
    rules.defaultOptionHint =
        ReadNode::tr("Use the default plug-in chosen from the Preferences to read this file format");
    rules.pluginOptionHint = "Use %1 version %2.%3 to read this file format";
    rules.preferredPlugin = [](const std::string& extension) {
        return appPTR->getReaderPluginIDForFileType(extension);
    };
    rules.rankedPlugins = [](const std::string& extension) {
        IOPluginSetForFormat readers;
        appPTR->getReadersForFormat(extension, &readers);
        return readers;
    };
    return rules;
}

QString ffprobeProgramPath() {
    return QCoreApplication::applicationDirPath() + "/ffprobe";
}

/// What the probe program says about the streams of a movie, errors first.
std::string probeStreams(const std::string& path) {
    if (!QFile::exists(ffprobeProgramPath())) {
        throw std::runtime_error(ReadNode::tr("Error: ffprobe binary not available").toStdString());
    }
    QProcess probe;
    // The path is passed as an argument of its own, not through a shell, so spaces in it need no
    // quoting.
    probe.start(ffprobeProgramPath(), {"-show_streams", QString::fromStdString(path)});
    // Blocks the caller for up to 30 seconds. After that, the output that has arrived so far is
    // returned, and the destructor of QProcess ends the program.
    probe.waitForFinished(kProbeTimeoutMs);
    const QByteArray errors = probe.readAllStandardError();
    return (errors + probe.readAllStandardOutput()).toStdString();
}

}  // namespace

// The node is handed over both as the effect and as the owner. It is still under construction
// here, which is fine because the constructor of EmbeddedPlugin only stores the references.
ReadNode::ReadNode(const NodePtr& node) : BuiltinEffect(node, readIdentity()), _reader(*this, *this, readerRules()) {
    setSupportsRenderScaleMaybe(eSupportsNo);
}

bool ReadNode::isVideoReader() const {
    const NodePtr reader = _reader.node();
    return reader && reader->getPluginID() == kPluginIdOfxReadFFmpeg;
}

void ReadNode::initializeKnobs() {
    PageBuilder page(*this, kControlsPage, tr("Controls"));
    _fileInfo =
        page.add<KnobButton>("fileInfo", tr("File Info..."), tr("Press to display informations about the file"));
    // As the first of the own parameters, the button lands right behind the anchor, ahead of the
    // decoder menu.
    _reader.createParams(page, {_fileInfo});
}

void ReadNode::onEffectCreated(bool mayCreateFileDialog, const CreateNodeArgs& args) {
    // The dialog needs a user in front of it, so a background run takes the name from the
    // arguments. askForFile() may throw, and does so before anything is embedded.
    const bool asksUser = mayCreateFileDialog && !getApp()->isBackground();
    _reader.finishCreation(asksUser ? askForFile() : EmbeddedPlugin::initialFileName(args), args);
}

std::string ReadNode::askForFile() const {
    const std::string fileName = getApp()->openImageFileDialog();
    // An error without a text cancels the node's creation quietly.
    if (fileName.empty()) throw std::runtime_error("");

    // Checked before embedding, because pluginToEmbed() would quietly turn an unsuitable reader
    // into none and leave a node that cannot decode the file.
    const std::string id = _reader.wantedPluginID(fileName);
    if (isBundled(id)) return fileName;
    // Two cases are told apart: no reader at all, as "clip.xyz" might give, where the text names
    // the extension "xyz", and a reader that exists but is not bundled, where it names the
    // plug-in.
    const QString refusal =
        id.empty()
            ? tr("Could not find a decoder to read %1 file format").arg(QString::fromStdString(fileExtension(fileName)))
            : tr("%1 is not a bundled reader, please create it from the Image->Readers menu or with the tab menu in "
                 "the Nodegraph")
                  .arg(QString::fromStdString(id));
    throw std::runtime_error(refusal.toStdString());
}

bool ReadNode::isBundled(const std::string& pluginID) const {
    return isBundledReader(pluginID, getApp()->wasProjectCreatedWithLowerCaseIDs());
}

std::string ReadNode::pluginToEmbed(const std::string& wantedID, bool /*isRestoring*/) const {
    // The empty string makes EmbeddedPlugin do without a reader and borrow the default parameters.
    // A restored node is held to the same rule.
    return isBundled(wantedID) ? wantedID : std::string();
}

void ReadNode::onPluginEmbedded(bool /*isNew*/) {
    // Goes first because it hides the reader's metadata button, which would otherwise count as a
    // visible parameter below the separator.
    refreshFileInfoVisibility();
    refreshSeparatorVisibility();
}

/// The separator only stands above visible parameters of the reader.
void ReadNode::refreshSeparatorVisibility() const {
    const KnobIPtr separator = _reader.separator();
    const auto page = std::dynamic_pointer_cast<KnobPage>(separator->getParentKnob());
    // Without a reader, placeOwnParams() has already hidden the separator.
    if (!page || !_reader.node()) return;

    const KnobsVec children = page->getChildren();
    // The page is the separator's parent, so the inner search finds it and stepping one further
    // stays within the list. Followed by the hidden identifier and then another separator, it is
    // hidden; followed by a visible parameter, it is shown.
    const auto next = std::find_if(std::find(children.begin(), children.end(), separator) + 1, children.end(),
                                   [](const KnobIPtr& knob) { return !knob->getIsSecret(); });
    separator->setSecret(next == children.end() || std::dynamic_pointer_cast<KnobSeparator>(*next));
}

void ReadNode::refreshFileInfoVisibility() const {
    const KnobIPtr showMetadata = getKnobByName(kShowMetadataParam);
    // The reader's own button is hidden because File Info stands in for it and triggers it.
    if (showMetadata) showMetadata->setSecret(true);
    // The button needs something to show: either the reader's metadata button, or a movie reader
    // with the probe program at hand. Without that program, probeStreams() would throw.
    _fileInfo->setSecret(!showMetadata && !(isVideoReader() && QFile::exists(ffprobeProgramPath())));
}

bool ReadNode::knobChanged(KnobI* knob, ValueChangedReasonEnum reason, ViewSpec view, double time,
                           bool originatedFromMainThread) {
    if (knob == _fileInfo.get()) return showFileInfo();
    return _reader.knobChanged(knob, reason, view, time, originatedFromMainThread);
}

bool ReadNode::showFileInfo() const {
    const NodePtr reader = _reader.node();
    // False reports the press as not handled, as there is no reader to ask.
    if (!reader) return false;

    if (const KnobIPtr showMetadata = reader->getKnobByName(kShowMetadataParam)) {
        if (const auto button = std::dynamic_pointer_cast<KnobButton>(showMetadata)) button->trigger();
    } else if (isVideoReader()) {
        std::string path = _reader.fileName();
        // Rewrites the path in place, so the probe gets the canonical form and not the text as
        // typed in the parameter.
        getApp()->getProject()->canonicalizePath(path);
        Dialogs::informationDialog(getNode()->getLabel(), probeStreams(path));
    }
    return true;
}

}  // namespace Ombrix
