// The actions of a Read node, which are its reader's. They go to the reader's own operations, since the Read node
// memoises the answers. Any thread.

#include <cmath>

#include "engine/base/math/Saturate.h"
#include "engine/knobs/types/KnobFile.h"
#include "engine/nodes/io/ReadNode.h"

namespace Ombrix {

// Asks the reader a question that takes no arguments, or gives the fallback when there is no
// reader. A call through a pointer to member is still virtual, so the reader's own override
// answers. The local shared pointer keeps the reader alive until it has answered, even if the node
// drops it in the meantime.
template <typename Answer>
Answer ReadNode::ask(Answer (EffectInstance::*question)() const, Answer withoutReader) const {
    const EffectInstancePtr reader = _reader.effect();
    return reader ? ((*reader).*question)() : withoutReader;
}

// Without a reader, renders may overlap freely, as each one only posts a message and fails.
RenderSafetyEnum ReadNode::renderThreadSafety() const {
    return ask(&EffectInstance::renderThreadSafety, eRenderSafetyFullySafe);
}

SequentialPreferenceEnum ReadNode::getSequentialPreference() const {
    return ask(&EffectInstance::getSequentialPreference, eSequentialPreferenceNotSequential);
}

bool ReadNode::supportsTiles() const {
    return ask(&EffectInstance::supportsTiles, false);
}

bool ReadNode::supportsMultiResolution() const {
    return ask(&EffectInstance::supportsMultiResolution, true);
}

bool ReadNode::supportsMultipleClipDepths() const {
    return ask(&EffectInstance::supportsMultipleClipDepths, false);
}

bool ReadNode::isMultiPlanar() const {
    return ask(&EffectInstance::isMultiPlanar, false);
}

PassThroughEnum ReadNode::isPassThroughForNonRenderedPlanes() const {
    return ask(&EffectInstance::isPassThroughForNonRenderedPlanes, ePassThroughPassNonRenderedPlanes);
}

bool ReadNode::isViewAware() const {
    return ask(&EffectInstance::isViewAware, false);
}

ViewInvarianceEnum ReadNode::isViewInvariant() const {
    return ask(&EffectInstance::isViewInvariant, eViewInvarianceAllViewsDiffer);
}

// Adds to the list without clearing it. RGBA here and float in addSupportedBitDepth give a node
// without a reader one entry in each list.
void ReadNode::addAcceptedComponents(int inputNb, PlaneList* planes) {
    if (const EffectInstancePtr reader = _reader.effect()) return reader->addAcceptedComponents(inputNb, planes);
    planes->push_back(ImagePlaneDesc::getRGBAComponents());
}

void ReadNode::addSupportedBitDepth(std::list<ImageBitDepthEnum>* depths) const {
    if (const EffectInstancePtr reader = _reader.effect()) return reader->addSupportedBitDepth(depths);
    depths->push_back(eImageBitDepthFloat);
}

// Without a reader this succeeds and leaves the metadata as the caller filled them in. A node that
// has no file yet therefore reports no error until its region or its image is asked for.
StatusEnum ReadNode::getPreferredMetadata(NodeMetadata& metadata) {
    const EffectInstancePtr reader = _reader.effect();
    return reader ? reader->getPreferredMetadata(metadata) : eStatusOK;
}

void ReadNode::onMetadataRefreshed(const NodeMetadata& metadata) {
    const EffectInstancePtr reader = _reader.effect();
    if (!reader) return;
    // The reader receives the metadata before the notification, so that its handler runs with the
    // values that the Read node settled on.
    reader->setMetadataInternal(metadata);
    reader->onMetadataRefreshed(metadata);
}

void ReadNode::onInputChanged(int inputNb) {
    if (const EffectInstancePtr reader = _reader.effect()) reader->onInputChanged(inputNb);
}

void ReadNode::purgeCaches() {
    if (const EffectInstancePtr reader = _reader.effect()) reader->purgeCaches();
}

// Checks a frame before the reader is asked for its region or its pixels. The check is made for
// one time and view, since the name can differ between frames and views. A null result means that
// the message is already posted, so callers just return a failed status.
EffectInstancePtr ReadNode::readerFor(double time, ViewIdx view) {
    const auto file = std::dynamic_pointer_cast<KnobFile>(_reader.fileParam());
    // The name is looked up for the nearest whole frame, halves going up: 12.4 gives 12, 12.5
    // gives 13 and -0.5 gives 0. Without a file parameter the name counts as empty.
    const std::string fileName = file ? file->getFileName(saturateToInt(std::floor(time + 0.5)), view) : std::string();
    EffectInstancePtr reader = _reader.effect();
    if (reader && !fileName.empty()) return reader;

    // The empty name is reported first, even if the reader is missing too: without a file there is
    // no format to find a reader for.
    const QString message =
        fileName.empty() ? tr("Filename empty")
                         : tr("Decoder was not created for %1, check that the file exists and its format is supported.")
                               .arg(QString::fromStdString(fileName));
    setPersistentMessage(eMessageTypeError, message.toStdString());
    return nullptr;
}

StatusEnum ReadNode::getRegionOfDefinition(std::uint64_t hash, double time, const RenderScale& scale, ViewIdx view,
                                           RectD* rod) {
    const EffectInstancePtr reader = readerFor(time, view);
    return reader ? reader->getRegionOfDefinition(hash, time, scale, view, rod) : eStatusFailed;
}

void ReadNode::getRegionsOfInterest(double time, const RenderScale& scale, const RectD& outputRoD,
                                    const RectD& renderWindow, ViewIdx view, InputRoIMap* regions) {
    if (const EffectInstancePtr reader = _reader.effect()) {
        reader->getRegionsOfInterest(time, scale, outputRoD, renderWindow, view, regions);
    }
}

NeededFramesMap ReadNode::getFramesNeeded(double time, ViewIdx view) {
    const EffectInstancePtr reader = _reader.effect();
    return reader ? reader->getFramesNeeded(time, view) : NeededFramesMap();
}

// Both ends are set even without a reader, so the caller gets a valid range of the single frame 1.
void ReadNode::getFrameRange(double* first, double* last) {
    if (const EffectInstancePtr reader = _reader.effect()) return reader->getFrameRange(first, last);
    *first = *last = 1;
}

void ReadNode::getComponentsNeededAndProduced(double time, ViewIdx view, NeededComponentsMap* planes,
                                              double* passThroughTime, ViewIdx* passThroughView,
                                              int* passThroughInputNb) {
    if (const EffectInstancePtr reader = _reader.effect()) {
        reader->getComponentsNeededAndProduced(time, view, planes, passThroughTime, passThroughView,
                                               passThroughInputNb);
    }
}

// Needs only a reader and posts no message. The file name is checked frame by frame in render.
StatusEnum ReadNode::beginSequenceRender(const SequenceRenderArgs& args) {
    const EffectInstancePtr reader = _reader.effect();
    return reader ? reader->beginSequenceRender(args) : eStatusFailed;
}

StatusEnum ReadNode::endSequenceRender(const SequenceRenderArgs& args) {
    const EffectInstancePtr reader = _reader.effect();
    return reader ? reader->endSequenceRender(args) : eStatusFailed;
}

StatusEnum ReadNode::render(const RenderActionArgs& args) {
    const EffectInstancePtr reader = readerFor(args.time, args.view);
    return reader ? reader->render(args) : eStatusFailed;
}

}  // namespace Ombrix
