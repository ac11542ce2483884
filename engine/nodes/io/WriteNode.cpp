/*
 * Chooses, creates and drives the writer plug-in that encodes for the Write node. The embedding
 * helper works by the rules given here and calls back to vet a plug-in, to learn where its node
 * belongs and to finish once it is in place. That last step rewires the inner graph, so the
 * group's ends must exist before a writer is restored or created. When a sequence starts, a
 * missing file name or writer stops it, and with read-back on the output is moved off the files
 * being written.
 */
#include "engine/nodes/io/WriteNode.h"

#include <cmath>
#include <stdexcept>

#include "engine/app/AppInstance.h"
#include "engine/app/AppManager.h"
#include "engine/app/CreateNodeArgs.h"
#include "engine/app/Settings.h"
#include "engine/base/math/Saturate.h"
#include "engine/base/threading/HandOver.h"
#include "engine/knobs/types/KnobBool.h"
#include "engine/knobs/types/KnobInt.h"
#include "engine/knobs/types/KnobOutputFile.h"
#include "engine/knobs/types/PageBuilder.h"
#include "engine/node/Node.h"
#include "engine/output/RenderEngine.h"

namespace Ombrix {
namespace {

constexpr char kRenderButton[] = "startRender";

BuiltinIdentity writeIdentity() {
    return {kPluginIdWrite, "Write",
            "Node used to write images or videos on disk. The image/video is identified by its filename and its "
            "extension. Given the extension, the Writer selected from the Preferences to encode that specific format "
            "will be used. ",
            kPluginGroupImage};
}

// Describes to the embedding helper how writers are chosen and presented. The entries in the
// parameter lists are script names, which have to match those of the plug-ins letter for letter.
// The frame range and its increment are carried over, so that a change of format does not lose
// them.
EmbeddingRules writerRules() {
    EmbeddingRules rules;
    rules.defaultPluginID = kPluginIdOfxWriteOIIO;
    rules.defaultNodeName = "defaultWriteNodeWriter";
    rules.nodeName = "internalEncoderNode";
    // clang-format off
    rules.savedGenericParams = {
        "OmbrixParamFormatChoice", "formatType", "OmbrixParamFormatSize", "OmbrixParamFormatPar", "frameRange",
        "firstFrame", "lastFrame", "inputPremult", "clipToProject", "OmbrixOfxParamProcessR", "OmbrixOfxParamProcessG",
        "OmbrixOfxParamProcessB", "OmbrixOfxParamProcessA", "ocioOutputSpaceSet", "ParamExistingInstance",
        "ocioConfigFile", "ocioInputSpace", "ocioInputSpaceIndex"};
    rules.otherGenericParams = {
        "filename", "clipInfo", "File Colorspace", "ocioOutputSpace", "ocioOutputSpaceIndex", "ocioHelp",
        "ocioHelpLooks", "ocioHelpDisplays", "Context"};
    // clang-format on
    rules.carriedParams = {"frameRange", "firstFrame", "lastFrame", "frameIncr"};
    rules.menu = {"encodingPluginChoice", WriteNode::tr("Encoder"),
                  WriteNode::tr("Select the internal encoder plug-in used for this file format. By default this uses "
                                "the plug-in selected for this file extension in the Preferences.")};
    rules.separator = {"encoderOptionsSeparator", WriteNode::tr("Encoder Options"),
                       WriteNode::tr("Below can be found parameters that are specific to the Writer plug-in.")};
    rules.pluginID = {"encodingPluginID", WriteNode::tr("PluginID"), {}};
    rules.anchorParam = "lastFrame";
    rules.defaultOptionHint =
        WriteNode::tr("Use the default plug-in chosen from the Preferences to write this file format");
    rules.pluginOptionHint = "Use %1 version %2.%3 to write this file format";
    // Both lookups ask the application when they are called, not when the rules are built, so a
    // preference changed later counts for the next choice.
    rules.preferredPlugin = [](const std::string& extension) {
        return appPTR->getWriterPluginIDForFileType(extension);
    };
    rules.rankedPlugins = [](const std::string& extension) {
        IOPluginSetForFormat writers;
        appPTR->getWritersForFormat(extension, &writers);
        return writers;
    };
    return rules;
}

}  // namespace

// The node passes itself twice: as the effect that holds the parameters, and as the owner whose
// private overrides the helper calls back.
WriteNode::WriteNode(const NodePtr& node) : NodeGroup(node, writeIdentity()), _writer(*this, *this, writerRules()) {}

// Goes by the embedded node and not by its effect, so the answer is right as soon as the node is
// set, before its effect is made.
bool WriteNode::isVideoWriter() const {
    const NodePtr writer = _writer.node();
    return writer && writer->getPluginID() == kPluginIdOfxWriteFFmpeg;
}

bool WriteNode::isViewAware() const {
    const EffectInstancePtr writer = _writer.effect();
    return writer && writer->isViewAware();
}

void WriteNode::getFrameRange(double* first, double* last) {
    if (const EffectInstancePtr writer = _writer.effect()) return writer->getFrameRange(first, last);
    NodeGroup::getFrameRange(first, last);
}

// The render engine renders the writer, so a rendering thread has its arguments on the writer and
// not on this group. The writer's time is used only where such arguments exist; elsewhere the
// group answers for itself. getCurrentView follows the same rule.
double WriteNode::getCurrentTime() const {
    const EffectInstancePtr writer = _writer.effect();
    return writer && writer->getParallelRenderArgsTLS() ? writer->getCurrentTime() : NodeGroup::getCurrentTime();
}

ViewIdx WriteNode::getCurrentView() const {
    const EffectInstancePtr writer = _writer.effect();
    return writer && writer->getParallelRenderArgsTLS() ? writer->getCurrentView() : NodeGroup::getCurrentView();
}

void WriteNode::initializeKnobs() {
    PageBuilder page(*this, kControlsPage, tr("Controls"));
    const KnobIntPtr increment = page.add<KnobInt>(
        "frameIncr", tr("Frame Increment"),
        tr("The number of frames the timeline should step before rendering the new frame. If 1, all frames will be "
           "rendered, if 2 only 1 frame out of 2, etc. This number cannot be less than 1."));
    // A step of zero would never get past the first frame.
    increment->setMinimum(1);
    increment->setDefaultValue(1);
    _readBack = page.add<KnobBool>(
        "readBack", tr("Read back file"),
        tr("When checked, the output of this node comes from reading the written file instead of the input node"),
        kKnobNoRender);
    _readBack->setDefaultValue(false);
    // Comes last because the helper is given both parameters, which must exist by then.
    _writer.createParams(page, {increment, _readBack});
}

void WriteNode::onKnobsAboutToBeLoaded(const NodeSerialization& serialization) {
    // Restoring can embed a writer, which is then connected to the group's input and output. Were
    // they missing, the connections would be skipped without an error.
    createGroupEnds();
    _writer.restore(serialization);
}

void WriteNode::onEffectCreated(bool mayCreateFileDialog, const CreateNodeArgs& args) {
    connect(getRenderEngine().get(), &RenderEngine::renderFinished, this, &WriteNode::onSequenceRenderFinished);
    // Does nothing if loading has already made the ends; a node that is not loaded gets them here,
    // before its writer.
    createGroupEnds();
    // The dialog's answer replaces the name in the arguments. It is empty when the preferences
    // turn the dialog off.
    _writer.finishCreation(mayCreateFileDialog ? askForFile() : EmbeddedPlugin::initialFileName(args), args);
    // Loading a value is no change that the node hears of.
    if (_readBack->getValue() && !readBackReader()) onReadBackChanged();
}

std::string WriteNode::askForFile() const {
    if (!appPTR->getCurrentSettings()->isFileDialogEnabledForNewWriters()) return {};
    const std::string fileName = getApp()->saveImageFileDialog();
    const std::string extension = fileExtension(fileName);
    // A name without an extension, such as the empty one, passes unchecked, as it says nothing
    // about the format. With an extension, a writer must be found, or the exception ends the
    // creation.
    if (!extension.empty() && _writer.wantedPluginID(fileName).empty()) {
        throw std::runtime_error(
            tr("No plugin capable of encoding %1 was found.").arg(QString::fromStdString(extension)).toStdString());
    }
    return fileName;
}

/// A plug-in that the registry knows as something else than a writer, or a Write node, which would embed another
/// without end, is refused. One that it does not know at all fails to be created.
bool WriteNode::canEncode(const std::string& pluginID) {
    if (pluginID == kPluginIdWrite) return false;
    const PluginsMap& plugins = appPTR->getPluginsList();
    const auto found = plugins.find(pluginID);
    // Only the last entry of the plug-in's set decides.
    return found == plugins.end() || found->second.empty() || (*found->second.rbegin())->isWriter();
}

// An empty result refuses the plug-in. An empty request becomes the default writer while a project
// is restored, so that its saved parameters have a plug-in to go to; otherwise it stays empty.
std::string WriteNode::pluginToEmbed(const std::string& wantedID, bool isRestoring) const {
    if (!canEncode(wantedID)) return {};
    return wantedID.empty() && isRestoring ? kPluginIdOfxWriteOIIO : wantedID;
}

NodeCollectionPtr WriteNode::embeddingCollection() {
    // Shares ownership with this effect but points to its collection part, so the inner nodes are
    // created inside the group and not beside it.
    return {shared_from_this(), this};
}

void WriteNode::onPluginEmbedded(bool isNew) {
    if (isNew) {
        const auto page = getKnobByNameAndType<KnobPage>(kControlsPage);
        if (const KnobIPtr button = getKnobByName(kRenderButton); button && page) {
            button->resetParent();
            page->addKnob(button);
        }
        getNode()->findPluginFormatKnobs();
        // The range that the former writer, the node or the project held was given back without the new writer
        // hearing of it; a project also keeps which rows were shown, which may not be what its range calls for.
        announceFrameRange();
    }
    // Also runs when the writer is not new, because the read-back reader is made for one file name
    // and has to be replaced along with it.
    connectInnerGraph();
}

void WriteNode::announceFrameRange() {
    const EffectInstancePtr writer = _writer.effect();
    const KnobIPtr range = writer ? writer->getKnobByName("frameRange") : nullptr;
    if (range) {
        // The reason marks the change as internal, not as a user's edit. The writer reacts to its
        // range as if it had just been set.
        writer->onKnobValueChanged_public(range.get(), eValueChangedReasonOmbrixInternalEdited, getCurrentTime(),
                                          ViewIdx(0), true);
    }
}

bool WriteNode::knobChanged(KnobI* knob, ValueChangedReasonEnum reason, ViewSpec view, double time,
                            bool originatedFromMainThread) {
    // This switch belongs to the node alone and does not reach the helper.
    if (knob == _readBack.get()) {
        onReadBackChanged();
        return true;
    }
    const bool handled = _writer.knobChanged(knob, reason, view, time, originatedFromMainThread);
    const std::string& name = knob->getName();
    // Comes after the helper has handled the change, since the copy asks the writer for its range.
    // If firstFrame goes from 1 to 10, the read-back reader then starts at 10 as well.
    if (name == "frameRange" || name == "firstFrame" || name == "lastFrame") copyFrameRangeToReader();
    return handled;
}

void WriteNode::onReadBackChanged() {
    clearPersistentMessage(false);
    // With read-back on, the render button is disabled; turning it off enables the button again.
    if (const KnobIPtr button = getKnobByName(kRenderButton)) button->setAllDimensionsEnabled(!_readBack->getValue());
    connectInnerGraph();
}

void WriteNode::onSequenceRenderStarted() {
    // Throws before anything is rewired, so a render that cannot start leaves the output as it
    // was.
    checkEncoderCreated();
    // Only the main thread rewires, and it may be waiting for this very render.
    if (_readBack->getValue()) QMetaObject::invokeMethod(this, handOver([this] { feedOutput(/*isWriting=*/true); }));
}

void WriteNode::checkEncoderCreated() {
    const auto file = std::dynamic_pointer_cast<KnobOutputFile>(_writer.fileParam());
    // Rounds to the nearest frame with halves going up, so 10.5 checks the name of frame 11. Only
    // view 0 is checked.
    const int frame = saturateToInt(std::floor(getCurrentTime() + 0.5));
    const QString fileName = file ? file->generateFileNameAtTime(frame, ViewIdx(0)) : QString();
    if (!fileName.isEmpty() && _writer.node()) return;

    const QString message =
        fileName.isEmpty()
            ? tr("Filename is empty.")
            : tr("Encoder was not created for %1. Check that the file exists and its format is supported.")
                  .arg(fileName);
    setPersistentMessage(eMessageTypeError, message.toStdString());
    throw std::runtime_error(message.toStdString());
}

}  // namespace Ombrix
