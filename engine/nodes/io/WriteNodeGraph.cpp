// The graph inside a Write node: the input feeds the writer, and the output shows the writer or the files read back.

#include "engine/app/AppInstance.h"
#include "engine/app/AppManager.h"
#include "engine/app/CreateNodeArgs.h"
#include "engine/base/math/Saturate.h"
#include "engine/knobs/types/KnobBool.h"
#include "engine/knobs/types/KnobInt.h"
#include "engine/node/Node.h"
#include "engine/nodes/io/WriteNode.h"

namespace Ombrix {
namespace {

// Connects input 0, and leaves it alone if it already has that source. A null on either side does
// nothing, so this can never disconnect an input.
void feed(const NodePtr& node, const NodePtr& source) {
    if (node && source && node->getRealGuiInput(0) != source) node->replaceInput(source, 0);
}

}  // namespace

// Returns an owning pointer, so a caller can go on using the node after the lock is released. It
// is null once the node is gone.
NodePtr WriteNode::readBackReader() const {
    const std::lock_guard lock(_readBackMutex);
    return _readBackReader.lock();
}

// The swap and the return of the old reader happen under one lock, so two callers cannot both
// receive the same reader to destroy.
NodePtr WriteNode::setReadBackReader(const NodePtr& reader) {
    const std::lock_guard lock(_readBackMutex);
    return std::exchange(_readBackReader, reader).lock();
}

// Creates only the ends that are missing, since both loading and the end of creation call this.
void WriteNode::createGroupEnds() {
    const auto create = [this](const char* pluginID, const std::string& name) {
        CreateNodeArgs args = innerNodeArgs(pluginID, embeddingCollection(), name);
        return getApp()->createNode(args);
    };
    if (_groupOutput.expired()) _groupOutput = create(kPluginIdOutput, {});
    if (_groupInput.expired()) _groupInput = create(kPluginIdInput, "Source");
}

// The output comes last, because it may have to show the reader that the step before has just
// made.
void WriteNode::connectInnerGraph() {
    feed(_writer.node(), _groupInput.lock());
    replaceReadBackReader();
    feedOutput(/*isWriting=*/false);
}

void WriteNode::feedOutput(bool isWriting) {
    // With read-back off the source is the writer. With it on, it is the reader, or nothing while
    // files are being written. Where this gives null, the group's input is shown instead, so the
    // nodes downstream still get an image.
    NodePtr source = _readBack->getValue() ? (isWriting ? nullptr : readBackReader()) : _writer.node();
    feed(_groupOutput.lock(), source ? source : _groupInput.lock());
}

void WriteNode::replaceReadBackReader() {
    // The old reader is withdrawn before it is destroyed, so other threads no longer find it, and
    // the output is moved to the input first. Nothing reconnects by itself here.
    if (const NodePtr previous = setReadBackReader(nullptr)) {
        feed(_groupOutput.lock(), _groupInput.lock());
        previous->destroyNode(/*blockingDestroy=*/true, /*autoReconnect=*/false);
    }
    const NodePtr writer = _writer.node();
    const NodePtr reader = writer && _readBack->getValue() ? createReadBackReader() : nullptr;
    if (!reader) return;

    // Has to precede copyFrameRangeToReader, which fetches the reader from this field.
    setReadBackReader(reader);
    feed(reader, _groupInput.lock());
    copyFrameRangeToReader();
    const KnobIPtr writtenSpace = writer->getKnobByName("ocioOutputSpace");
    const KnobIPtr readSpace = reader->getKnobByName("ocioInputSpace");
    // A link and not a copy: if the written colour space changes later, the files are still read
    // in the space they are written in.
    if (writtenSpace && readSpace) readSpace->slaveTo(0, writtenSpace, 0);
}

NodePtr WriteNode::createReadBackReader() {
    const std::string fileName = _writer.fileName();
    const std::string readerID = appPTR->getReaderPluginIDForFileType(fileExtension(fileName));
    // No reader for the extension is not an error: the output then falls back to the group's
    // input.
    if (readerID.empty()) return nullptr;

    CreateNodeArgs args = innerNodeArgs(readerID, embeddingCollection(), "internalDecoderNode");
    args.addInitialParamValue("filename", fileName);
    return getApp()->createNode(args);
}

void WriteNode::copyFrameRangeToReader() const {
    const NodePtr reader = readBackReader();
    const EffectInstancePtr readerEffect = reader ? reader->getEffectInstance() : nullptr;
    const EffectInstancePtr writer = _writer.effect();
    if (!readerEffect || !writer) return;

    double firstTime = 1;
    double lastTime = 1;
    // Skips the cache, as this often runs right after the range has changed. Values beyond the
    // range of int are clamped: 1e12 becomes the largest int.
    writer->getFrameRange_public(writer->getHash(), &firstTime, &lastTime, /*byPassCache=*/true);
    const int first = saturateToInt(firstTime);
    const int last = saturateToInt(lastTime);
    const auto param = [&](const char* name) { return readerEffect->getKnobByNameAndType<KnobInt>(name); };
    if (const KnobIntPtr range = param("originalFrameRange")) {
        range->setValues(first, last, ViewSpec::all(), eValueChangedReasonOmbrixInternalEdited);
    }
    if (const KnobIntPtr firstFrame = param("firstFrame")) firstFrame->setValue(first);
    if (const KnobIntPtr lastFrame = param("lastFrame")) lastFrame->setValue(last);
}

void WriteNode::onSequenceRenderFinished() {
    const NodePtr reader = readBackReader();
    if (!reader) return;
    // The files are no longer those that it may have cached.
    reader->purgeAllInstancesCaches();
    // No parameter has changed, only the files, so the reader's age is raised by hand to mark its
    // earlier results as outdated.
    reader->incrementKnobsAge();
    feedOutput(/*isWriting=*/false);
}

}  // namespace Ombrix
