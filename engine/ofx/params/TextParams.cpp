/*
 * Carries texts between a plug-in and string knobs. TextParamAdapter unpacks the suite's variable
 * arguments and has the subclass's get fill a per-thread buffer, whose characters the plug-in then
 * receives. OfxStringInstance chooses the knob's class from the string mode and notes the choice
 * in _kind, which later decides how a value is read and whether it is a path to translate:
 * toStored on the way in, toPlugin on the way out. OfxCustomInstance passes its text unchanged and
 * ties the plug-in's interpolation callback to its own lifetime.
 */
#include "engine/ofx/params/TextParams.h"

#include <cmath>

#include "engine/app/AppInstance.h"
#include "engine/base/math/Saturate.h"
#include "engine/effect/EffectInstance.h"
#include "engine/knobs/types/KnobFile.h"
#include "engine/knobs/types/KnobOutputFile.h"
#include "engine/knobs/types/KnobPath.h"
#include "engine/knobs/types/KnobString.h"
#include "engine/ofx/params/CustomParamInterpolation.h"
#include "engine/project/Project.h"

namespace Ombrix {

template <typename Read>
OfxStatus TextParamAdapter::lendText(va_list args, Read read) {
    const char** place = va_arg(args, const char**);
    if (!place) return kOfxStatErrBadHandle;
    // Each thread has its own buffer, so a read on one thread leaves the characters lent to
    // another untouched.
    const std::shared_ptr<std::string> buffer = _lentText.getOrCreateTLSData();
    // The read comes before c_str(), since filling the string may move its characters and leave an
    // earlier pointer dangling.
    const OfxStatus status = read(*buffer);
    *place = buffer->c_str();
    return status;
}

OfxStatus TextParamAdapter::getV(va_list args) {
    return lendText(args, [&](std::string& buffer) { return get(buffer); });
}

OfxStatus TextParamAdapter::getV(OfxTime time, va_list args) {
    // NaN has no nearest frame, so it is refused before get converts the time.
    if (std::isnan(time)) return kOfxStatErrValue;
    return lendText(args, [&](std::string& buffer) { return get(time, buffer); });
}

OfxStatus TextParamAdapter::set(const char* value) {
    // Checked first, because building a std::string from a null pointer is undefined.
    if (!value) return kOfxStatFailed;
    return withKnob([&](KnobStringBase& knob) { knob.setValueFromPlugin(toStored(value), ViewSpec::current(), 0); },
                    kOfxStatOK);
}

OfxStatus TextParamAdapter::set(OfxTime time, const char* value) {
    if (!value) return kOfxStatFailed;
    return withKnob(
        [&](KnobStringBase& knob) { knob.setValueAtTimeFromPlugin(time, toStored(value), ViewSpec::current(), 0); },
        kOfxStatOK);
}

void TextParamAdapter::setDefault() {
    applyProperty([&](KnobStringBase& knob) { knob.setDefaultValueWithoutApplying(text(kOfxParamPropDefault)); });
}

// Tells the four key methods below whether to ask the base class. A missing knob and one that
// cannot animate count alike as having no keys.
bool TextParamAdapter::canHaveKeys() const {
    const KnobIPtr knob = getKnob();
    return knob && knob->canAnimate();
}

OfxStatus TextParamAdapter::getNumKeys(unsigned int& count) const {
    // Set before the test, so that the plug-in reads 0 along with kOfxStatOK when there can be no
    // keys.
    count = 0;
    return canHaveKeys() ? AnimatedParamAdapter::getNumKeys(count) : kOfxStatOK;
}

OfxStatus TextParamAdapter::getKeyTime(int nth, OfxTime& time) const {
    // Without keys no index is valid, hence an error here, whereas deleting all keys of such a
    // parameter succeeds with nothing to do.
    return canHaveKeys() ? AnimatedParamAdapter::getKeyTime(nth, time) : kOfxStatErrBadIndex;
}

OfxStatus TextParamAdapter::deleteKey(OfxTime time) {
    return canHaveKeys() ? AnimatedParamAdapter::deleteKey(time) : kOfxStatErrBadIndex;
}

OfxStatus TextParamAdapter::deleteAllKeys() {
    return canHaveKeys() ? AnimatedParamAdapter::deleteAllKeys() : kOfxStatOK;
}

OfxStringInstance::OfxStringInstance(const ParamSite& site) : TextParamAdapter(site) {
    const std::string& mode = text(kOfxParamPropStringMode);
    if (mode == kOfxParamStringIsFilePath) {
        bindFileKnob(site);
    } else if (mode == kOfxParamStringIsDirectoryPath) {
        // _kind has to be right before the default is stored at the end of the constructor, since
        // toStored consults it to tell a path from plain text.
        _kind = Kind::Directory;
        bindKnob<KnobPath>(site).setMultiPath(false);
    } else {
        bindTextKnob(site, mode);
    }

    // Even an empty default: a knob kept from the plug-in that this one replaces must not keep its text, as an
    // encoder's colour space would.
    withKnob([&](KnobStringBase& knob) { startAtDefault(knob, toStored(text(kOfxParamPropDefault))); });
}

void OfxStringInstance::bindFileKnob(const ParamSite& site) {
    // Only the parameters named "filename" and "proxy" of a reader or writer count as images and
    // get the sequence setup. Another file parameter, such as a lookup table's, does not.
    const bool isImage = (site.effect.isReader() || site.effect.isWriter()) &&
                         (getScriptName() == "filename" || getScriptName() == "proxy");
    if (flag(kOfxParamPropStringFilePathExists)) {
        _kind = Kind::InputFile;
        KnobFile& file = bindKnob<KnobFile>(site);
        if (isImage) file.setSequenceInput();
    } else {
        _kind = Kind::OutputFile;
        KnobOutputFile& file = bindKnob<KnobOutputFile>(site);
        isImage ? file.setSequenceOutput() : file.disableSequenceDialog();
    }
}

void OfxStringInstance::bindTextKnob(const ParamSite& site, const std::string& mode) {
    // A mode that none of these branches knows binds no knob, and the parameter then behaves as an
    // empty text.
    if (mode == kOfxParamStringIsSingleLine) {
        bindKnob<KnobString>(site);
    } else if (mode == kOfxParamStringIsLabel) {
        KnobString& label = bindKnob<KnobString>(site);
        label.setAllDimensionsEnabled(false);
        label.setAsLabel();
    } else if (mode == kOfxParamStringIsMultiLine || mode == kOfxParamStringIsRichTextFormat) {
        KnobString& lines = bindKnob<KnobString>(site);
        lines.setUsesRichText(mode == kOfxParamStringIsRichTextFormat);
        lines.setAsMultiLine();
    }
}

OfxStatus OfxStringInstance::get(std::string& value) {
    return withKnob(
        [&](const KnobStringBase& knob) {
            // A file's name depends on the frame and view, so even a read without a time resolves
            // it, at the knob's current ones. Text and directories take the plain value.
            const bool isFile = _kind == Kind::InputFile || _kind == Kind::OutputFile;
            value = toPlugin(isFile ? storedAt(knob, saturateToInt(knob.getCurrentTime()), knob.getCurrentView())
                                    : knob.getValue());
        },
        kOfxStatOK);
}

OfxStatus OfxStringInstance::get(OfxTime time, std::string& value) {
    return withKnob(
        [&](const KnobStringBase& knob) {
            // Rounds to the nearest frame with halves going up: 1.4 gives 1, 1.5 gives 2 and -0.5
            // gives 0.
            value = toPlugin(storedAt(knob, saturateToInt(std::floor(time + 0.5)), ViewSpec::current()));
        },
        kOfxStatOK);
}

std::string OfxStringInstance::storedAt(const KnobStringBase& knob, int frame, ViewSpec view) const {
    // The casts are unchecked and rely on bindFileKnob, which sets _kind together with the
    // matching knob class. A new kind of file needs both.
    switch (_kind) {
        case Kind::InputFile:
            return static_cast<const KnobFile&>(knob).getFileName(frame, view);
        case Kind::OutputFile:
            return static_cast<const KnobOutputFile&>(knob).generateFileNameAtTime(frame, view).toStdString();
        default:
            return knob.getValueAtTime(frame, 0, view);
    }
}

std::string OfxStringInstance::toStored(std::string value) const {
    // Without a project the path is kept as it came.
    if (const ProjectPtr project = projectOfPaths()) project->simplifyPath(value);
    return value;
}

std::string OfxStringInstance::toPlugin(std::string value) const {
    // An empty value stays empty, so that "no file" is not turned into a path.
    if (const ProjectPtr project = value.empty() ? nullptr : projectOfPaths()) project->canonicalizePath(value);
    return value;
}

ProjectPtr OfxStringInstance::projectOfPaths() const {
    // Plain text ends the chain at once, so a text that merely looks like a path is left alone.
    // Each later link may be null too, and the result is then null.
    const KnobIPtr knob = _kind == Kind::Text ? nullptr : getKnob();
    const KnobHolder* holder = knob ? knob->getHolder() : nullptr;
    const AppInstancePtr app = holder ? holder->getApp() : nullptr;
    return app ? app->getProject() : nullptr;
}

OfxCustomInstance::OfxCustomInstance(const ParamSite& site) : TextParamAdapter(site) {
    KnobString& knob = bindKnob<KnobString>(site);
    knob.setAsCustom();
    startAtDefault(knob, text(kOfxParamPropDefault));
    // The callback is optional; without one the knob's interpolation is left as it is.
    if (void* callback = _properties.getPointerProperty(kOfxParamPropCustomCallbackV1)) {
        knob.setCustomInterpolation(
            makeCustomParamInterpolation(knob, reinterpret_cast<OfxCustomParamInterpFuncV1*>(callback),
                                         reinterpret_cast<OfxParamSetHandle>(getHandle())));
    }
}

// The knob may outlive the plug-in's instance, and must then no longer call it.
OfxCustomInstance::~OfxCustomInstance() {
    // The cast holds because the constructor binds a KnobString and no other class.
    withKnob([](KnobStringBase& knob) { static_cast<KnobString&>(knob).setCustomInterpolation({}); });
}

OfxStatus OfxCustomInstance::get(std::string& value) {
    return withKnob([&](const KnobStringBase& knob) { value = knob.getValue(); }, kOfxStatOK);
}

OfxStatus OfxCustomInstance::get(OfxTime time, std::string& value) {
    // The time goes on unrounded, unlike in OfxStringInstance, so a read at 1.5 can fall between
    // two keys and be interpolated there.
    return withKnob([&](const KnobStringBase& knob) { value = knob.getValueAtTime(time); }, kOfxStatOK);
}

}  // namespace Ombrix
