// What the engine gives a plug-in's instance: the project, the time line, messages, progress, memory, clips and
// parameters.

#include "engine/ofx/effect/OfxImageEffectInstance.h"

#include <QDateTime>
#include <cmath>
#include <limits>

#include "engine/app/AppInstance.h"
#include "engine/app/AppManager.h"
#include "engine/app/Dialogs.h"
#include "engine/base/system/MemoryInfo.h"
#include "engine/base/time/TimeLine.h"
#include "engine/image/Image.h"
#include "engine/node/Node.h"
#include "engine/ofx/clip/OfxClipInstance.h"
#include "engine/ofx/effect/OfxEffectInstance.h"
#include "engine/ofx/host/OfxHost.h"
#include "engine/ofx/host/OfxMemory.h"
#include "engine/ofx/host/PluginMessage.h"
#include "engine/ofx/params/ParamCreation.h"
#include "engine/project/Project.h"
#include "engine/viewer/ViewerInstance.h"
#include "hostsupport/effect/ImageEffectPlugin.h"

namespace Ombrix {
namespace {

using OFX::Host::Property::eDouble;
using OFX::Host::Property::eInt;

// Answers what a plug-in asks of its host while one of its actions runs: project geometry, time
// line, messages, progress, memory, clips and parameters. The instance holds its effect weakly, so
// methods lock it first and fall back to a neutral value or a failure status when it is gone.
// Through the effect they reach the node and the application, either of which may also be absent.
// Calls into the plug-in pass through mainEntry, which marks the thread as this instance's action
// caller for their duration.
struct CursorName {
    const char* name;
    CursorEnum cursor;
};

// Searched from the top by exact, case-sensitive comparison. The names are literals, so the
// pointers stay valid for the whole run.
constexpr CursorName kCursors[] = {
    {"OmbrixOfxDefaultCursor", eCursorDefault},     {"kOmbrixOfxBlankCursor", eCursorBlank},
    {"OmbrixOfxArrowCursor", eCursorArrow},         {"OmbrixOfxUpArrowCursor", eCursorUpArrow},
    {"OmbrixOfxCrossCursor", eCursorCross},         {"OmbrixOfxIBeamCursor", eCursorIBeam},
    {"OmbrixOfxWaitCursor", eCursorWait},           {"OmbrixOfxBusyCursor", eCursorBusy},
    {"OmbrixOfxForbiddenCursor", eCursorForbidden}, {"OmbrixOfxPointingHandCursor", eCursorPointingHand},
    {"OmbrixOfxWhatsThisCursor", eCursorWhatsThis}, {"OmbrixOfxSizeVerCursor", eCursorSizeVer},
    {"OmbrixOfxSizeHorCursor", eCursorSizeHor},     {"OmbrixOfxSizeBDiagCursor", eCursorSizeBDiag},
    {"OmbrixOfxSizeFDiagCursor", eCursorSizeFDiag}, {"OmbrixOfxSizeAllCursor", eCursorSizeAll},
    {"OmbrixOfxSplitVCursor", eCursorSplitV},       {"OmbrixOfxSplitHCursor", eCursorSplitH},
    {"OmbrixOfxOpenHandCursor", eCursorOpenHand},   {"OmbrixOfxClosedHandCursor", eCursorClosedHand},
};

// Kept as a std::string with static lifetime because getDefaultOutputFielding returns a reference
// to it. A temporary made from the macro would dangle.
const std::string kFieldNone = kOfxFieldNone;

/// Marks the calling thread as running an action of the instance.
class ActionCaller {
public:
    // The mark is undone in the destructor, so it is also lifted when the action leaves by an
    // exception.
    explicit ActionCaller(OfxImageEffectInstance* instance) { OfxHost::setThreadAsActionCaller(instance, true); }
    ~ActionCaller() { OfxHost::setThreadAsActionCaller(nullptr, false); }
    ActionCaller(const ActionCaller&) = delete;
    ActionCaller& operator=(const ActionCaller&) = delete;
};

}  // namespace

OfxImageEffectInstance::OfxImageEffectInstance(OFX::Host::ImageEffect::ImageEffectPlugin* plugin,
                                               OFX::Host::ImageEffect::Descriptor& descriptor,
                                               const std::string& context, bool interactive)
    : Instance(plugin, descriptor, context, interactive) {
    // Reads of this property are routed to this object, so its dimension follows the effect's
    // current user planes and not a stored value.
    getProps().setGetHook(kOmbrixOfxExtraCreatedPlanes, this);
}

OfxImageEffectInstance::OfxImageEffectInstance(const OfxImageEffectInstance& other) : Instance(other) {}

// Null when the effect is gone. The lock keeps the effect alive for the length of the call, not
// afterwards.
NodePtr OfxImageEffectInstance::getNode() const {
    const std::shared_ptr<OfxEffectInstance> effect = _effect.lock();
    return effect ? effect->getNode() : nullptr;
}

AppInstancePtr OfxImageEffectInstance::getApp() const {
    const std::shared_ptr<OfxEffectInstance> effect = _effect.lock();
    return effect ? effect->getApp() : nullptr;
}

// Without an application or a project the result is a default-constructed Format, and the size,
// offset, extent and pixel aspect ratio methods are then computed from that.
Format OfxImageEffectInstance::getProjectFormat() const {
    Format format;
    const AppInstancePtr app = getApp();
    if (app && app->getProject()) app->getProject()->getProjectDefaultFormat(&format);
    return format;
}

OfxStatus OfxImageEffectInstance::mainEntry(const char* action, const void* handle, OFX::Host::Property::Set* inArgs,
                                            OFX::Host::Property::Set* outArgs) {
    // Must be in place before the plug-in is entered, as host functions it calls on this thread
    // may need to know which instance is acting.
    const ActionCaller caller(this);
    return Instance::mainEntry(action, handle, inArgs, outArgs);
}

const std::string& OfxImageEffectInstance::getDefaultOutputFielding() const {
    return kFieldNone;
}

// An unknown name returns false and leaves *cursor as it was.
bool OfxImageEffectInstance::ofxCursorToOmbrixCursor(const std::string& name, CursorEnum* cursor) {
    for (const CursorName& entry : kCursors) {
        if (name == entry.name) {
            *cursor = entry.cursor;
            return true;
        }
    }
    return false;
}

const OFX::Host::Property::PropSpecs& OfxImageEffectInstance::getOfxParamOverlayInteractDescProps() {
    // Each row gives the name, type, dimension and default value. The table is built on the first
    // call, and the reference stays valid for later ones.
    static const OFX::Host::Property::PropSpecs specs = {
        {kOfxParamPropInteractSize, eInt, 2, "0"},
        {kOfxParamPropInteractSizeAspect, eDouble, 1, "1"},
        {kOfxParamPropInteractMinimumSize, eDouble, 2, "10"},
        {kOfxParamPropInteractPreferedSize, eInt, 2, "10"},
    };
    return specs;
}

// Clips, planes and memory

std::unique_ptr<OFX::Host::ImageEffect::ClipInstance> OfxImageEffectInstance::newClipInstance(
    Instance* /*instance*/, OFX::Host::ImageEffect::ClipDescriptor* descriptor, int /*index*/) {
    return std::make_unique<OfxClipInstance>(_effect.lock(), this, descriptor);
}

// The output and optional clips are not looked at, so an effect without mandatory inputs gives
// true.
bool OfxImageEffectInstance::areAllNonOptionalClipsConnected() const {
    for (const auto& [name, clip] : getClips()) {
        if (!clip->isOutput() && !clip->isOptional() && !clip->getConnected()) return false;
    }
    return true;
}

// Appends to the list without clearing it, and entries already there count towards the result, so
// callers should pass an empty one.
bool OfxImageEffectInstance::getInputsHoldingTransform(std::list<int>* inputs) const {
    if (!inputs) return false;
    for (const auto& [name, clip] : getClips()) {
        if (!clip->canTransform()) continue;
        // An output clip that can transform ends the search with false. Inputs met before it may
        // already be in the list, which therefore has meaning only when the result is true.
        if (clip->isOutput()) return false;
        if (auto* ours = dynamic_cast<OfxClipInstance*>(clip)) inputs->push_back(ours->getInputNb());
    }
    return !inputs->empty();
}

bool OfxImageEffectInstance::isInAnalysis() const {
    return getProps().getIntProperty(kOfxImageEffectPropInAnalysis) == 1;
}

const std::vector<std::string>& OfxImageEffectInstance::getUserCreatedPlanes() const {
    // The return type is a reference, so the answer for a missing effect must outlive the call.
    // The other reference, into the effect, is good only as long as the effect lives.
    static const std::vector<std::string> none;
    const std::shared_ptr<OfxEffectInstance> effect = _effect.lock();
    return effect ? effect->getUserPlanes() : none;
}

int OfxImageEffectInstance::getDimension(const std::string& name) const {
    if (name != kOmbrixOfxExtraCreatedPlanes) return Instance::getDimension(name);
    if (_effect.expired()) return 0;
    try {
        return static_cast<int>(getUserCreatedPlanes().size());
    } catch (...) {
        // Whatever went wrong is turned into the property layer's own exception, which carries an
        // OFX status. runRegionOfDefinitionAction, for one, handles that type.
        throw OFX::Host::Property::Exception(kOfxStatErrUnknown);
    }
}

std::unique_ptr<OFX::Host::Memory::Instance> OfxImageEffectInstance::newMemoryInstance(size_t byteCount) {
    const std::shared_ptr<OfxEffectInstance> effect = _effect.lock();
    auto memory = std::make_unique<OfxMemory>(effect);
    const bool allocated = memory->alloc(byteCount);
    // A request for 0 bytes may rightly give a null pointer, so the pointer is tested for larger
    // sizes alone. The memory object itself is returned in either case, after the user has been
    // told of a failure.
    if (!allocated || (byteCount > 0 && !memory->getPtr())) {
        const NodePtr node = getNode();
        Dialogs::errorDialog(tr("Out of memory").toStdString(),
                             tr("%1 failed to allocate memory (%2).")
                                 .arg(QString::fromStdString(node ? node->getLabel_mt_safe() : std::string()))
                                 .arg(printAsRAM(byteCount))
                                 .toStdString());
    }
    return memory;
}

// Parameters

std::unique_ptr<OFX::Host::Param::Instance> OfxImageEffectInstance::newParam(const std::string& /*name*/,
                                                                             OFX::Host::Param::Descriptor& descriptor) {
    const std::shared_ptr<OfxEffectInstance> effect = _effect.lock();
    // A parameter is created for a live effect, and a null result would have to be handled by the
    // caller, so this throws.
    if (!effect) throw std::runtime_error("The effect of the parameter is gone.");
    return createOfxParam(effect, *this, descriptor);
}

void OfxImageEffectInstance::addParamsToTheirParents() {
    if (const std::shared_ptr<OfxEffectInstance> effect = _effect.lock()) layOutOfxParams(*effect, *this);
}

// Puts parameter changes up to the matching editEnd into one group. While a Python group is being
// created the edit level is left alone, here and in editEnd alike.
OfxStatus OfxImageEffectInstance::editBegin(const std::string& /*name*/) {
    const std::shared_ptr<OfxEffectInstance> effect = _effect.lock();
    const AppInstancePtr app = getApp();
    if (effect && !(app && app->isCreatingPythonGroup())) {
        effect->setMultipleParamsEditLevel(KnobHolder::eMultipleParamsEditNewCommand);
    }
    return kOfxStatOK;
}

OfxStatus OfxImageEffectInstance::editEnd() {
    const std::shared_ptr<OfxEffectInstance> effect = _effect.lock();
    const AppInstancePtr app = getApp();
    if (effect && !(app && app->isCreatingPythonGroup())) {
        effect->setMultipleParamsEditLevel(KnobHolder::eMultipleParamsEditNone);
    }
    return kOfxStatOK;
}

// The project and its time line

void OfxImageEffectInstance::getProjectSize(double& x, double& y) const {
    const Format format = getProjectFormat();
    const RectD canonical = format.toCanonicalFormat();
    x = canonical.width();
    y = canonical.height();
}

void OfxImageEffectInstance::getProjectOffset(double& x, double& y) const {
    const RectD canonical = getProjectFormat().toCanonicalFormat();
    x = canonical.x1;
    y = canonical.y1;
}

// The extent is the top right corner, not the size. The two agree only when the offset is zero.
void OfxImageEffectInstance::getProjectExtent(double& x, double& y) const {
    const RectD canonical = getProjectFormat().toCanonicalFormat();
    x = canonical.x2;
    y = canonical.y2;
}

double OfxImageEffectInstance::getProjectPixelAspectRatio() const {
    return getProjectFormat().getPixelAspectRatio();
}

// Counts frames with both ends included. The node's own lifetime, when active, takes precedence
// over the project's range.
double OfxImageEffectInstance::getEffectDuration() const {
    const NodePtr node = getNode();
    if (!node) return 0;
    int firstFrame = 0;
    int lastFrame = 0;
    double duration = 0;
    if (node->isLifetimeActivated(&firstFrame, &lastFrame)) {
        duration = lastFrame - firstFrame;
    } else if (const AppInstancePtr app = getApp(); app && app->getProject()) {
        double first = 0;
        double last = 0;
        app->getProject()->getFrameRange(&first, &last);
        duration = last - first;
    }
    // Frames 1 to 100 differ by 99, and the added 1 makes 100. A reversed range such as 10 to 5
    // would give -4 and is raised to 1, which is also the result without a project.
    return std::max(duration + 1, 1.);
}

double OfxImageEffectInstance::getFrameRate() const {
    const AppInstancePtr app = getApp();
    // 24 frames per second stands in when there is no application to ask.
    return app ? app->getProjectFrameRate() : 24.;
}

OfxStatus OfxImageEffectInstance::getViewCount(int* count) const {
    const AppInstancePtr app = getApp();
    *count = app && app->getProject() ? app->getProject()->getProjectViewsCount() : 1;
    return kOfxStatOK;
}

OfxStatus OfxImageEffectInstance::getViewName(int index, const char** name) const {
    // The plug-in gets a bare pointer, so something must own the characters after the return. The
    // list belongs to the thread and is shared by all instances on it: a pointer holds until a
    // call on that thread finds different names.
    thread_local std::vector<std::string> names;
    static const char empty[] = "";
    const AppInstancePtr app = getApp();
    std::vector<std::string> current =
        app && app->getProject() ? app->getProject()->getProjectViewNames() : std::vector<std::string>();
    // Names handed out earlier stay readable for as long as the views stay the same.
    if (current != names) names = std::move(current);
    // An empty list also ends here, since 0 is then already out of range. *name is set to a
    // readable string even for a bad index.
    if (index < 0 || index >= static_cast<int>(names.size())) {
        *name = empty;
        return kOfxStatErrBadIndex;
    }
    *name = names[index].c_str();
    return kOfxStatOK;
}

double OfxImageEffectInstance::getFrameRecursive() const {
    const std::shared_ptr<OfxEffectInstance> effect = _effect.lock();
    return effect ? effect->getCurrentTime() : 0.;
}

void OfxImageEffectInstance::getRenderScaleRecursive(double& x, double& y) const {
    // The scale at which the first viewer downstream shows the node; full scale when none does.
    std::list<ViewerInstance*> viewers;
    if (const NodePtr node = getNode()) node->hasViewersConnected(&viewers);
    x = y = viewers.empty() ? 1. : Image::getScaleFromMipMapLevel(viewers.front()->getMipMapLevel());
}

double OfxImageEffectInstance::timeLineGetTime() {
    const AppInstancePtr app = getApp();
    const TimeLinePtr timeLine = app ? app->getTimeLine() : nullptr;
    return timeLine ? static_cast<double>(timeLine->currentFrame()) : 0.;
}

// The range test below is a negated less-than, so a NaN is turned away along with infinities. It
// also keeps the later cast to SequenceTime within range, where it would otherwise be undefined.
void OfxImageEffectInstance::timeLineGotoTime(double time) {
    // A time beyond every frame (an infinity, say) names none to go to.
    if (!(std::fabs(time) < static_cast<double>(std::numeric_limits<SequenceTime>::max()))) return;
    const std::shared_ptr<OfxEffectInstance> effect = _effect.lock();
    if (!effect) return;
    // The thread's own render time moves first, so what this thread asks after the jump refers to
    // the new time, even when there is no time line to seek.
    effect->updateThreadLocalRenderTime(time);
    effect->checkIfOverlayRedrawNeeded();
    const AppInstancePtr app = getApp();
    if (const TimeLinePtr timeLine = app ? app->getTimeLine() : nullptr) {
        // Truncation goes towards zero: 12.9 seeks frame 12 and -3.7 seeks frame -3. The effect
        // itself was given the untruncated time.
        timeLine->seekFrame(static_cast<SequenceTime>(std::trunc(time)), false, nullptr,
                            eTimelineChangeReasonOtherSeek);
    }
}

void OfxImageEffectInstance::timeLineGetBounds(double& first, double& last) {
    // Without an application both bounds keep the values the caller passed in.
    if (const AppInstancePtr app = getApp()) app->getFrameRange(&first, &last);
}

// The user

int OfxImageEffectInstance::abort() {
    // An effect that is gone reports no abort.
    const std::shared_ptr<OfxEffectInstance> effect = _effect.lock();
    return effect && effect->aborted() ? 1 : 0;
}

OfxStatus OfxImageEffectInstance::vmessage(const char* type, const char* /*id*/, const char* format, va_list args) {
    const std::string text = formatPluginMessage(format, args);
    const std::shared_ptr<OfxEffectInstance> effect = _effect.lock();
    if (!effect) return kOfxStatFailed;
    // A string_view must not be built from a null pointer, hence the replacement. A null or
    // unknown type matches none of the kinds and ends in the default reply.
    const std::string_view kind = type ? type : "";
    if (kind == kOfxMessageLog) {
        const NodePtr node = getNode();
        // The entry takes the node's colour when getColor gives one; colorSet records whether it
        // did.
        LogEntry::LogEntryColor colour;
        if (node) colour.colorSet = node->getColor(&colour.r, &colour.g, &colour.b);
        if (appPTR) {
            appPTR->writeToErrorLog_mt_safe(QString::fromStdString(node ? node->getLabel_mt_safe() : std::string()),
                                            QDateTime::currentDateTime(), QString::fromUtf8(text.c_str()), false,
                                            colour);
        }
    } else if (kind == kOfxMessageFatal || kind == kOfxMessageError) {
        effect->message(eMessageTypeError, text);
    } else if (kind == kOfxMessageWarning) {
        effect->message(eMessageTypeWarning, text);
    } else if (kind == kOfxMessageMessage) {
        effect->message(eMessageTypeInfo, text);
    } else if (kind == kOfxMessageQuestion) {
        // The one kind whose answer matters: the user's choice becomes the yes or no status. The
        // others end in the default reply.
        return effect->message(eMessageTypeQuestion, text) ? kOfxStatReplyYes : kOfxStatReplyNo;
    }
    return kOfxStatReplyDefault;
}

OfxStatus OfxImageEffectInstance::setPersistentMessage(const char* type, const char* /*id*/, const char* format,
                                                       va_list args) {
    const std::string text = formatPluginMessage(format, args);
    const std::shared_ptr<OfxEffectInstance> effect = _effect.lock();
    // Reports success when the effect is gone, unlike vmessage and clearPersistentMessage, which
    // report failure.
    if (!effect) return kOfxStatOK;
    const std::string_view kind = type ? type : "";
    if (kind == kOfxMessageError) {
        effect->setPersistentMessage(eMessageTypeError, text);
    } else if (kind == kOfxMessageWarning) {
        effect->setPersistentMessage(eMessageTypeWarning, text);
    } else if (kind == kOfxMessageMessage) {
        effect->setPersistentMessage(eMessageTypeInfo, text);
    }
    // A message of any other type is dropped, and the plug-in is still told that all went well.
    return kOfxStatOK;
}

OfxStatus OfxImageEffectInstance::clearPersistentMessage() {
    const std::shared_ptr<OfxEffectInstance> effect = _effect.lock();
    if (!effect) return kOfxStatFailed;
    effect->clearPersistentMessage(false);
    return kOfxStatOK;
}

void OfxImageEffectInstance::progressStart(const std::string& message, const std::string& messageId) {
    if (const AppInstancePtr app = getApp()) app->progressStart(getNode(), message, messageId, true);
}

void OfxImageEffectInstance::progressEnd() {
    if (const AppInstancePtr app = getApp()) app->progressEnd(getNode());
}

bool OfxImageEffectInstance::progressUpdate(double fraction) {
    const AppInstancePtr app = getApp();
    // True tells the plug-in to go on. With no application there is nobody to cancel, so the work
    // continues.
    return !app || app->progressUpdate(getNode(), fraction);
}

// The descriptor

OFX::Host::Param::Descriptor* OfxImageEffectDescriptor::paramDefine(const char* type, const char* name) {
    OFX::Host::Param::Descriptor* descriptor = Descriptor::paramDefine(type, name);
    // The base class may return null for a definition it refuses. That null is passed on to the
    // caller, and the host's extra properties are added to real descriptors alone.
    if (descriptor) {
        // Both overlay handle properties start at 0, so a parameter has no host handle until
        // something sets them.
        descriptor->getProperties().addProperties({
            {kOfxParamPropHasHostOverlayHandle, eInt, 1, "0"},
            {kOfxParamPropUseHostOverlayHandle, eInt, 1, "0"},
        });
    }
    return descriptor;
}

}  // namespace Ombrix
