/*
 * Implements the function tables that a plug-in fetches from the host, along with the property,
 * parameter and clip types behind them. Handles are plain object addresses, cast back on entry, so
 * an object must stay where it is while a plug-in holds its handle. fetchSuite is the plug-in's
 * way in: it maps a suite name and version to a constant table of functions that read and write
 * the effect's own data. Fetched images go into a mutex-guarded registry until released, and a
 * counter on the effect tracks how many are out. Parameters have no animation, while threads and
 * mutexes are real.
 */
#include "tests/plugins/bundles/FakeHostSuites.h"

#include <cmath>
#include <cstdarg>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace Ombrix::Test {

// The size of the vector that the type selects. At most one of the four holds values, since the
// setters either clear the property first or refuse to change the type of one that is not empty.
int FakeProperty::dimension() const {
    switch (type) {
        case 's':
            return int(strings.size());
        case 'i':
            return int(ints.size());
        case 'd':
            return int(doubles.size());
        default:
            return int(pointers.size());
    }
}

// Throws std::out_of_range for an absent name, so a test fails loudly, but gives an empty string
// for another type or an index past the end.
std::string FakePropertySet::getString(const std::string& name, int index) const {
    const auto& p = props.at(name);
    return p.type == 's' && index < int(p.strings.size()) ? p.strings[index] : std::string();
}

// Unlike getString, an absent name yields an empty list instead of throwing.
std::vector<std::string> FakePropertySet::getStrings(const std::string& name) const {
    auto it = props.find(name);
    return it == props.end() ? std::vector<std::string>{} : it->second.strings;
}

// Has no type check because another type leaves ints empty and so reads as 0. A property holding
// the double 3.0 gives 0 here, not 3.
int FakePropertySet::getInt(const std::string& name, int index) const {
    const auto& p = props.at(name);
    return index < int(p.ints.size()) ? p.ints[index] : 0;
}

double FakePropertySet::getDouble(const std::string& name, int index) const {
    const auto& p = props.at(name);
    return index < int(p.doubles.size()) ? p.doubles[index] : 0;
}

std::vector<double> FakePropertySet::getDoubles(const std::string& name) const {
    return props.at(name).doubles;
}

// The test's setters replace the whole property, type included, whereas the suite's setters reject
// a type change. Assigning {} first empties the vector of the former type.
void FakePropertySet::set(const std::string& name, const std::vector<std::string>& values) {
    auto& p = props[name];
    p = {};
    p.type = 's';
    p.strings = values;
}

void FakePropertySet::set(const std::string& name, const std::vector<int>& values) {
    auto& p = props[name];
    p = {};
    p.type = 'i';
    p.ints = values;
}

void FakePropertySet::set(const std::string& name, const std::vector<double>& values) {
    auto& p = props[name];
    p = {};
    p.type = 'd';
    p.doubles = values;
}

void FakePropertySet::setPointer(const std::string& name, void* value) {
    auto& p = props[name];
    p = {};
    p.type = 'p';
    p.pointers = {value};
}

// The number of components passed through the variable arguments when a value is read or written.
// Pages, groups and push buttons have 0, which getValues turns into an error; types not listed,
// such as a plain double, a choice or a string, count as 1.
int FakeParam::dimension() const {
    if (type == kOfxParamTypeDouble2D || type == kOfxParamTypeInteger2D) return 2;
    if (type == kOfxParamTypeDouble3D || type == kOfxParamTypeInteger3D || type == kOfxParamTypeRGB) return 3;
    if (type == kOfxParamTypeRGBA) return 4;
    if (type == kOfxParamTypePage || type == kOfxParamTypeGroup || type == kOfxParamTypePushButton) return 0;
    return 1;
}

FakeParam* FakeEffect::param(const std::string& name) {
    auto it = params.find(name);
    return it == params.end() ? nullptr : it->second.get();
}

FakeClip* FakeEffect::clip(const std::string& name) {
    auto it = clips.find(name);
    return it == clips.end() ? nullptr : it->second.get();
}

namespace {

// These casts undo the handle() methods and check nothing: a handle of another kind would be read
// as the wrong object. Callers that accept a null handle have to test it before using the result.
FakePropertySet* set(OfxPropertySetHandle h) {
    return reinterpret_cast<FakePropertySet*>(h);
}
FakeEffect* effect(OfxImageEffectHandle h) {
    return reinterpret_cast<FakeEffect*>(h);
}
FakeClip* clip(OfxImageClipHandle h) {
    return reinterpret_cast<FakeClip*>(h);
}
FakeParam* param(OfxParamHandle h) {
    return reinterpret_cast<FakeParam*>(h);
}
// A parameter set handle is the effect that owns it.
FakeEffect* paramSet(OfxParamSetHandle h) {
    return reinterpret_cast<FakeEffect*>(h);
}

// Properties: writing creates, reading an absent name or a wrong type fails.
template <class T>
std::vector<T>& values(FakeProperty& p);
// Each specialisation picks a vector by the C++ type alone, without looking at the property's type
// tag. Callers compare the tag with typeOf first.
template <>
std::vector<std::string>& values(FakeProperty& p) {
    return p.strings;
}
template <>
std::vector<int>& values(FakeProperty& p) {
    return p.ints;
}
template <>
std::vector<double>& values(FakeProperty& p) {
    return p.doubles;
}
template <>
std::vector<void*>& values(FakeProperty& p) {
    return p.pointers;
}

template <class T>
char typeOf();
template <>
char typeOf<std::string>() {
    return 's';
}
template <>
char typeOf<int>() {
    return 'i';
}
template <>
char typeOf<double>() {
    return 'd';
}
template <>
char typeOf<void*>() {
    return 'p';
}

// Writes one element and creates the property if needed. An empty property takes on the type of
// the first write; one that has values of another type returns kOfxStatErrValue and keeps them.
template <class T>
OfxStatus setOne(OfxPropertySetHandle h, const char* name, int index, const T& value) {
    if (!h || !name || index < 0) return kOfxStatErrBadHandle;
    auto& p = set(h)->props[name];
    if (p.dimension() == 0 || p.type != typeOf<T>()) {
        if (p.dimension() != 0 && p.type != typeOf<T>()) return kOfxStatErrValue;
        p.type = typeOf<T>();
    }
    auto& v = values<T>(p);
    // Only grows, filling the gap with default values: writing 7 at index 2 of an empty int
    // property gives {0, 0, 7}. Writing index 0 of a longer property leaves the rest in place.
    if (int(v.size()) <= index) v.resize(index + 1);
    v[index] = value;
    return kOfxStatOK;
}

// Replaces the whole list, so two values written over four leave a dimension of 2, where setOne
// would keep four. A count of 0 empties the property but still sets its type.
template <class T, class In>
OfxStatus setMany(OfxPropertySetHandle h, const char* name, int count, In in) {
    if (!h || !name || count < 0) return kOfxStatErrBadHandle;
    auto& p = set(h)->props[name];
    if (p.dimension() != 0 && p.type != typeOf<T>()) return kOfxStatErrValue;
    p.type = typeOf<T>();
    auto& v = values<T>(p);
    v.assign(size_t(count), T{});
    for (int i = 0; i < count; ++i) v[i] = in[i];
    return kOfxStatOK;
}

// Looks a property up for reading without creating it, and explains a null result through status:
// bad handle, unknown name or wrong type.
template <class T>
FakeProperty* find(OfxPropertySetHandle h, const char* name, OfxStatus& status) {
    status = kOfxStatOK;
    if (!h || !name) {
        status = kOfxStatErrBadHandle;
        return nullptr;
    }
    auto& props = set(h)->props;
    auto it = props.find(name);
    if (it == props.end()) {
        status = kOfxStatErrUnknown;
        return nullptr;
    }
    // An empty property passes whatever its type, since it has no values to misread; getOne then
    // reports kOfxStatErrBadIndex.
    if (it->second.type != typeOf<T>() && it->second.dimension() != 0) {
        status = kOfxStatErrValue;
        return nullptr;
    }
    return &it->second;
}

OfxStatus propSetPointer(OfxPropertySetHandle h, const char* n, int i, void* v) {
    return setOne<void*>(h, n, i, v);
}
OfxStatus propSetString(OfxPropertySetHandle h, const char* n, int i, const char* v) {
    // A null string is stored as an empty one, because constructing std::string from null is
    // undefined behaviour.
    return setOne<std::string>(h, n, i, v ? v : "");
}
OfxStatus propSetDouble(OfxPropertySetHandle h, const char* n, int i, double v) {
    return setOne<double>(h, n, i, v);
}
OfxStatus propSetInt(OfxPropertySetHandle h, const char* n, int i, int v) {
    return setOne<int>(h, n, i, v);
}
OfxStatus propSetPointerN(OfxPropertySetHandle h, const char* n, int c, void* const* v) {
    return setMany<void*>(h, n, c, v);
}
OfxStatus propSetStringN(OfxPropertySetHandle h, const char* n, int c, const char* const* v) {
    return setMany<std::string>(h, n, c, v);
}
OfxStatus propSetDoubleN(OfxPropertySetHandle h, const char* n, int c, const double* v) {
    return setMany<double>(h, n, c, v);
}
OfxStatus propSetIntN(OfxPropertySetHandle h, const char* n, int c, const int* v) {
    return setMany<int>(h, n, c, v);
}

template <class T, class Out>
OfxStatus getOne(OfxPropertySetHandle h, const char* name, int index, Out* out) {
    OfxStatus status;
    FakeProperty* p = find<T>(h, name, status);
    if (!p) return status;
    auto& v = values<T>(*p);
    if (index < 0 || index >= int(v.size())) return kOfxStatErrBadIndex;
    // Strings are handed out as a pointer into the property's own storage, valid until that
    // property is changed or destroyed. The branch must be if constexpr, as a std::string cannot
    // be assigned to a char* and the other branch would not compile for it.
    if constexpr (std::is_same_v<T, std::string>)
        *out = const_cast<char*>(v[index].c_str());
    else
        *out = v[index];
    return kOfxStatOK;
}

OfxStatus propGetPointer(OfxPropertySetHandle h, const char* n, int i, void** v) {
    return getOne<void*>(h, n, i, v);
}
OfxStatus propGetString(OfxPropertySetHandle h, const char* n, int i, char** v) {
    return getOne<std::string>(h, n, i, v);
}
OfxStatus propGetDouble(OfxPropertySetHandle h, const char* n, int i, double* v) {
    return getOne<double>(h, n, i, v);
}
OfxStatus propGetInt(OfxPropertySetHandle h, const char* n, int i, int* v) {
    return getOne<int>(h, n, i, v);
}

// Reads element by element and stops at the first failure. Asking for 4 of a property with 2
// values fills two outputs and then returns kOfxStatErrBadIndex. A count of 0 succeeds without
// looking the name up.
template <class T, class Out>
OfxStatus getMany(OfxPropertySetHandle h, const char* name, int count, Out* out) {
    for (int i = 0; i < count; ++i)
        if (OfxStatus s = getOne<T>(h, name, i, out + i); s != kOfxStatOK) return s;
    return kOfxStatOK;
}
OfxStatus propGetPointerN(OfxPropertySetHandle h, const char* n, int c, void** v) {
    return getMany<void*>(h, n, c, v);
}
OfxStatus propGetStringN(OfxPropertySetHandle h, const char* n, int c, char** v) {
    return getMany<std::string>(h, n, c, v);
}
OfxStatus propGetDoubleN(OfxPropertySetHandle h, const char* n, int c, double* v) {
    return getMany<double>(h, n, c, v);
}
OfxStatus propGetIntN(OfxPropertySetHandle h, const char* n, int c, int* v) {
    return getMany<int>(h, n, c, v);
}
// Drops the values but keeps the name and type, so the property still exists with dimension 0. It
// does not bring back an earlier default.
OfxStatus propReset(OfxPropertySetHandle h, const char* name) {
    if (!h || !name) return kOfxStatErrBadHandle;
    auto& props = set(h)->props;
    auto it = props.find(name);
    if (it == props.end()) return kOfxStatErrUnknown;
    const char type = it->second.type;
    it->second = {};
    it->second.type = type;
    return kOfxStatOK;
}
OfxStatus propGetDimension(OfxPropertySetHandle h, const char* name, int* count) {
    if (!h || !name) return kOfxStatErrBadHandle;
    auto& props = set(h)->props;
    auto it = props.find(name);
    if (it == props.end()) return kOfxStatErrUnknown;
    *count = it->second.dimension();
    return kOfxStatOK;
}

// Filled by position, so the order must match the suite's declaration in the OpenFX headers.
const OfxPropertySuiteV1 kPropertySuite = {
    propSetPointer,  propSetString,  propSetDouble,  propSetInt,    propSetPointerN, propSetStringN,
    propSetDoubleN,  propSetIntN,    propGetPointer, propGetString, propGetDouble,   propGetInt,
    propGetPointerN, propGetStringN, propGetDoubleN, propGetIntN,   propReset,       propGetDimension};

// The image-effect suite. Every image handed out is kept here until it is released.
std::mutex gImagesMutex;
// Keyed by the address of the image's property set, which is the handle the plug-in got. The
// effect is stored alongside so that a release, which receives only that handle, can lower the
// right counter. Access goes through gImagesMutex, since plug-in threads may fetch at the same
// time.
std::map<OfxPropertySetHandle, std::pair<FakeEffect*, std::unique_ptr<FakeImage>>> gImages;

OfxStatus getPropertySet(OfxImageEffectHandle e, OfxPropertySetHandle* p) {
    if (!e) return kOfxStatErrBadHandle;
    *p = effect(e)->props.handle();
    return kOfxStatOK;
}
OfxStatus getParamSet(OfxImageEffectHandle e, OfxParamSetHandle* p) {
    if (!e) return kOfxStatErrBadHandle;
    *p = reinterpret_cast<OfxParamSetHandle>(effect(e));
    return kOfxStatOK;
}
// Defining a name again returns the existing clip and does not add it to the order list a second
// time. paramDefine, by contrast, refuses a duplicate.
OfxStatus clipDefine(OfxImageEffectHandle e, const char* name, OfxPropertySetHandle* p) {
    FakeEffect* fx = effect(e);
    auto& c = fx->clips[name];
    if (!c) {
        c = std::make_unique<FakeClip>();
        c->name = name;
        c->effect = fx;
        c->props.set(kOfxPropName, std::vector<std::string>{name});
        fx->clipOrder.push_back(name);
    }
    *p = c->props.handle();
    return kOfxStatOK;
}
OfxStatus clipGetHandle(OfxImageEffectHandle e, const char* name, OfxImageClipHandle* c, OfxPropertySetHandle* p) {
    FakeClip* found = effect(e)->clip(name);
    if (!found) return kOfxStatErrBadHandle;
    *c = found->handle();
    if (p) *p = found->props.handle();
    return kOfxStatOK;
}
OfxStatus clipGetPropertySet(OfxImageClipHandle c, OfxPropertySetHandle* p) {
    *p = clip(c)->props.handle();
    return kOfxStatOK;
}

}  // namespace

// Describes pixels that the caller owns: only the pointer is stored, so the buffer must not be
// freed or resized while the image is in use. Region of definition and bounds are the same, and
// the format is fixed as premultiplied float RGBA; callers with something else overwrite those
// properties afterwards.
void describeImage(FakeImage& image, const OfxRectI& bounds, void* data, int rowBytes, double scale) {
    image.props.setPointer(kOfxImagePropData, data);
    image.props.set(kOfxImagePropBounds, std::vector<int>{bounds.x1, bounds.y1, bounds.x2, bounds.y2});
    image.props.set(kOfxImagePropRegionOfDefinition, std::vector<int>{bounds.x1, bounds.y1, bounds.x2, bounds.y2});
    image.props.set(kOfxImagePropRowBytes, std::vector<int>{rowBytes});
    image.props.set(kOfxImageEffectPropPixelDepth, std::vector<std::string>{kOfxBitDepthFloat});
    image.props.set(kOfxImageEffectPropComponents, std::vector<std::string>{kOfxImageComponentRGBA});
    image.props.set(kOfxImageEffectPropPreMultiplication, std::vector<std::string>{kOfxImageAlphaPremultiplied});
    image.props.set(kOfxImageEffectPropRenderScale, std::vector<double>{scale, scale});
    image.props.set(kOfxImagePropPixelAspectRatio, std::vector<double>{1.0});
    image.props.set(kOfxImagePropField, std::vector<std::string>{kOfxFieldNone});
}

namespace {

// Hands out a new property set for each fetch, while the pixels stay with the effect's output or
// the test's source. The requested region is ignored and the whole image is returned. Failures
// return before anything is registered, so they leave neither a live image nor a fetch time.
OfxStatus clipGetImage(OfxImageClipHandle c, OfxTime time, const OfxRectD*, OfxPropertySetHandle* out) {
    FakeClip* fc = clip(c);
    FakeEffect* fx = fc->effect;
    auto image = std::make_unique<FakeImage>();
    if (fc->name == kOfxImageEffectOutputClipName) {
        if (!fx->output) return kOfxStatFailed;
        // The copied properties include the data pointer, so what the plug-in writes lands in the
        // effect's output, and releasing the image does not free those pixels.
        image->props = fx->output->props;
    } else {
        // Like a host, no image for an input that has no pixels.
        if (!fc->source || fc->source->bounds.x2 <= fc->source->bounds.x1 ||
            fc->source->bounds.y2 <= fc->source->bounds.y1)
            return kOfxStatFailed;
        const OfxRectI& b = fc->source->bounds;
        // Inputs are described at scale 1 whatever the render scale. For bounds of 10 to 74 in x,
        // a row is 64 * 16 = 1024 bytes.
        describeImage(*image, b, fc->source->rgba.data(), (b.x2 - b.x1) * 16, 1);
        // Takes the premultiplication from the clip, so a test that changes it there sees it on
        // the image in place of the default from describeImage.
        image->props.props[kOfxImageEffectPropPreMultiplication] =
            fc->props.props[kOfxImageEffectPropPreMultiplication];
        if (fc->source->matrix.size() == 9) image->props.set(kFnOfxPropMatrix2D, fc->source->matrix);
    }
    // The lock also covers the source's list of fetch times, which several render threads may
    // extend at once.
    std::lock_guard<std::mutex> lock(gImagesMutex);
    if (fc->source) fc->source->fetchTimes.push_back(time);
    *out = image->props.handle();
    ++fx->liveImageCount;
    gImages[*out] = {fx, std::move(image)};
    return kOfxStatOK;
}
// A handle that is not registered, such as one already released, gives kOfxStatErrBadHandle and
// leaves the counter alone.
OfxStatus clipReleaseImage(OfxPropertySetHandle p) {
    std::lock_guard<std::mutex> lock(gImagesMutex);
    auto it = gImages.find(p);
    if (it == gImages.end()) return kOfxStatErrBadHandle;
    // Must precede the erase, which destroys the entry holding the effect pointer.
    --it->second.first->liveImageCount;
    gImages.erase(it);
    return kOfxStatOK;
}
// A clip without a source reports an empty region with kOfxStatOK, although fetching an image from
// it fails.
OfxStatus clipGetRegionOfDefinition(OfxImageClipHandle c, OfxTime, OfxRectD* rod) {
    FakeClip* fc = clip(c);
    *rod = fc->source ? fc->source->rod : OfxRectD{0, 0, 0, 0};
    return kOfxStatOK;
}
// Counts each poll, so a test can check that a render asks at all, and answers with the flag the
// test sets. Both are atomic because render threads may call this while the test thread changes
// the flag.
int abortQuery(OfxImageEffectHandle e) {
    ++effect(e)->abortPolls;
    return effect(e)->abortRequested.load() ? 1 : 0;
}
OfxStatus imageMemoryAlloc(OfxImageEffectHandle, size_t bytes, OfxImageMemoryHandle* m) {
    *m = reinterpret_cast<OfxImageMemoryHandle>(new std::vector<char>(bytes));
    return kOfxStatOK;
}
OfxStatus imageMemoryFree(OfxImageMemoryHandle m) {
    delete reinterpret_cast<std::vector<char>*>(m);
    return kOfxStatOK;
}
OfxStatus imageMemoryLock(OfxImageMemoryHandle m, void** data) {
    *data = reinterpret_cast<std::vector<char>*>(m)->data();
    return kOfxStatOK;
}
OfxStatus imageMemoryUnlock(OfxImageMemoryHandle) {
    return kOfxStatOK;
}

const OfxImageEffectSuiteV1 kEffectSuite = {
    getPropertySet,     getParamSet,      clipDefine,       clipGetHandle,
    clipGetPropertySet, clipGetImage,     clipReleaseImage, clipGetRegionOfDefinition,
    abortQuery,         imageMemoryAlloc, imageMemoryFree,  imageMemoryLock,
    imageMemoryUnlock};

// Parameters.
OfxStatus paramDefine(OfxParamSetHandle ps, const char* type, const char* name, OfxPropertySetHandle* p) {
    FakeEffect* fx = paramSet(ps);
    // A second definition under the same name fails and leaves the first as it was.
    if (fx->param(name)) return kOfxStatErrExists;
    auto made = std::make_unique<FakeParam>();
    made->type = type;
    made->name = name;
    made->props.set(kOfxParamPropType, std::vector<std::string>{type});
    made->props.set(kOfxPropName, std::vector<std::string>{name});
    // Taken before the move below, after which made is null. The handle stays valid because the
    // parameter lives on the heap and only its ownership passes to the map.
    if (p) *p = made->props.handle();
    fx->params[name] = std::move(made);
    fx->paramOrder.push_back(name);
    return kOfxStatOK;
}
OfxStatus paramGetHandle(OfxParamSetHandle ps, const char* name, OfxParamHandle* h, OfxPropertySetHandle* p) {
    FakeParam* found = paramSet(ps)->param(name);
    if (!found) return kOfxStatErrUnknown;
    *h = found->handle();
    if (p) *p = found->props.handle();
    return kOfxStatOK;
}
OfxStatus paramSetGetPropertySet(OfxParamSetHandle ps, OfxPropertySetHandle* p) {
    *p = paramSet(ps)->paramSetProps.handle();
    return kOfxStatOK;
}
OfxStatus paramGetPropertySet(OfxParamHandle h, OfxPropertySetHandle* p) {
    *p = param(h)->props.handle();
    return kOfxStatOK;
}

// Decides whether a component crosses the variable arguments as int or double. Booleans and
// choices travel as int, though they are stored as doubles like the rest.
bool isIntegral(const std::string& type) {
    return type == kOfxParamTypeInteger || type == kOfxParamTypeInteger2D || type == kOfxParamTypeInteger3D ||
           type == kOfxParamTypeBoolean || type == kOfxParamTypeChoice;
}

// The text handed out by a host that resolves file names; valid until the thread's next read.
thread_local std::string tResolved;

// Reads into the pointers the plug-in passed, one per component, or a single const char** for
// strings. Without a resolver the string points into the parameter's text and is valid until that
// text changes. The default time of 1 is what paramGetValue uses, matching the time that getTime
// reports.
OfxStatus getValues(FakeParam* p, va_list args, double time = 1) {
    if (p->type == kOfxParamTypeString || p->type == kOfxParamTypeStrChoice) {
        if (p->resolveFrame) {
            // Rounds to the nearest frame with halves going up: 1.4 gives 1, and 2.5 gives 3.
            // Being thread-local, the buffer is not overwritten by another thread's read.
            tResolved = p->resolveFrame(p->text, int(std::floor(time + 0.5)));
            *va_arg(args, const char**) = tResolved.c_str();
        } else {
            *va_arg(args, const char**) = p->text.c_str();
        }
        return kOfxStatOK;
    }
    const int n = p->dimension();
    if (n == 0) return kOfxStatErrBadHandle;
    for (int i = 0; i < n; ++i) {
        // Components with no stored value read as 0, so a parameter without a default is still
        // readable.
        const double v = i < int(p->values.size()) ? p->values[i] : 0;
        // The pointer type has to match what the plug-in passed, since va_arg cannot check it;
        // writing a double through an int* would overrun the caller's variable. The conversion
        // truncates, so 2.7 reads as 2.
        if (isIntegral(p->type))
            *va_arg(args, int*) = int(v);
        else
            *va_arg(args, double*) = v;
    }
    return kOfxStatOK;
}

OfxStatus setValues(FakeParam* p, va_list args) {
    if (p->type == kOfxParamTypeString || p->type == kOfxParamTypeStrChoice) {
        const char* text = va_arg(args, const char*);
        p->text = text ? text : "";
        return kOfxStatOK;
    }
    const int n = p->dimension();
    p->values.resize(n);
    // Values come by value here, not by pointer as in getValues. Reading them as double also
    // covers a float argument, which C promotes to double in a variable argument list.
    for (int i = 0; i < n; ++i) p->values[i] = isIntegral(p->type) ? va_arg(args, int) : va_arg(args, double);
    return kOfxStatOK;
}

OfxStatus paramGetValue(OfxParamHandle h, ...) {
    va_list args;
    va_start(args, h);
    const OfxStatus s = getValues(param(h), args);
    va_end(args);
    return s;
}
OfxStatus paramGetValueAtTime(OfxParamHandle h, OfxTime time, ...) {
    va_list args;
    va_start(args, time);
    const OfxStatus s = getValues(param(h), args, time);
    va_end(args);
    return s;
}
OfxStatus paramSetValue(OfxParamHandle h, ...) {
    va_list args;
    va_start(args, h);
    const OfxStatus s = setValues(param(h), args);
    va_end(args);
    return s;
}
// Parameters hold a single constant value, so derivatives, integrals and setting at a time are
// unsupported. The key functions below agree with that: the count is 0, and lookups by index or
// time fail.
OfxStatus paramGetDerivative(OfxParamHandle, OfxTime, ...) {
    return kOfxStatErrUnsupported;
}
OfxStatus paramGetIntegral(OfxParamHandle, OfxTime, OfxTime, ...) {
    return kOfxStatErrUnsupported;
}
OfxStatus paramSetValueAtTime(OfxParamHandle, OfxTime, ...) {
    return kOfxStatErrUnsupported;
}
OfxStatus paramGetNumKeys(OfxParamHandle, unsigned int* count) {
    *count = 0;
    return kOfxStatOK;
}
OfxStatus paramGetKeyTime(OfxParamHandle, unsigned int, OfxTime*) {
    return kOfxStatErrBadIndex;
}
OfxStatus paramGetKeyIndex(OfxParamHandle, OfxTime, int, int*) {
    return kOfxStatFailed;
}
OfxStatus paramDeleteKey(OfxParamHandle, OfxTime) {
    return kOfxStatErrBadIndex;
}
OfxStatus paramDeleteAllKeys(OfxParamHandle) {
    return kOfxStatOK;
}
OfxStatus paramCopy(OfxParamHandle, OfxParamHandle, OfxTime, const OfxRangeD*) {
    return kOfxStatErrUnsupported;
}
OfxStatus paramEditBegin(OfxParamSetHandle, const char*) {
    return kOfxStatOK;
}
OfxStatus paramEditEnd(OfxParamSetHandle) {
    return kOfxStatOK;
}

// Several entries, such as paramGetValue and paramSetValue, have the same signature, so swapping
// them here would still compile and then misread the arguments.
const OfxParameterSuiteV1 kParameterSuite = {paramDefine,         paramGetHandle,   paramSetGetPropertySet,
                                             paramGetPropertySet, paramGetValue,    paramGetValueAtTime,
                                             paramGetDerivative,  paramGetIntegral, paramSetValue,
                                             paramSetValueAtTime, paramGetNumKeys,  paramGetKeyTime,
                                             paramGetKeyIndex,    paramDeleteKey,   paramDeleteAllKeys,
                                             paramCopy,           paramEditBegin,   paramEditEnd};

OfxStatus memoryAlloc(void*, size_t bytes, void** data) {
    *data = ::operator new(bytes, std::nothrow);
    return *data ? kOfxStatOK : kOfxStatErrMemory;
}
OfxStatus memoryFree(void* data) {
    ::operator delete(data);
    return kOfxStatOK;
}
const OfxMemorySuiteV1 kMemorySuite = {memoryAlloc, memoryFree};

// Threads: real ones, so that races in a plug-in show up.
std::atomic<unsigned int> gThreadCount{4};
// Each thread has its own copy. The defaults describe a thread that the suite did not start: not
// spawned, index 0.
thread_local bool tSpawned = false;
thread_local unsigned int tIndex = 0;

// Runs the function once per index: a count of 4 starts three threads for 1 to 3 and runs 0 on the
// calling thread. The count is used as given, not limited to the reported number of CPUs.
OfxStatus multiThread(OfxThreadFunctionV1* function, unsigned int count, void* arg) {
    if (count == 0) return kOfxStatErrValue;
    std::vector<std::thread> threads;
    for (unsigned int i = 1; i < count; ++i)
        threads.emplace_back([=] {
            // Set before the function runs, so that it can ask for its index and whether it is on
            // a spawned thread.
            tSpawned = true;
            tIndex = i;
            function(i, count, arg);
        });
    function(0, count, arg);
    // Joining before the return means arg may point to the caller's stack.
    for (auto& t : threads) t.join();
    return kOfxStatOK;
}
OfxStatus multiThreadNumCPUs(unsigned int* count) {
    *count = gThreadCount;
    return kOfxStatOK;
}
OfxStatus multiThreadIndex(unsigned int* index) {
    *index = tIndex;
    return kOfxStatOK;
}
int multiThreadIsSpawnedThread() {
    return tSpawned;
}
// A recursive mutex lets the thread that holds it lock again without deadlock; each lock then
// needs its own unlock. The initial lock count argument is ignored, so the mutex starts unlocked.
OfxStatus mutexCreate(OfxMutexHandle* m, int) {
    *m = reinterpret_cast<OfxMutexHandle>(new std::recursive_mutex);
    return kOfxStatOK;
}
OfxStatus mutexDestroy(OfxMutexHandle m) {
    delete reinterpret_cast<std::recursive_mutex*>(m);
    return kOfxStatOK;
}
OfxStatus mutexLock(OfxMutexHandle m) {
    reinterpret_cast<std::recursive_mutex*>(m)->lock();
    return kOfxStatOK;
}
OfxStatus mutexUnLock(OfxMutexHandle m) {
    reinterpret_cast<std::recursive_mutex*>(m)->unlock();
    return kOfxStatOK;
}
// A mutex held by another thread gives kOfxStatFailed at once instead of waiting.
OfxStatus mutexTryLock(OfxMutexHandle m) {
    return reinterpret_cast<std::recursive_mutex*>(m)->try_lock() ? kOfxStatOK : kOfxStatFailed;
}
// Lock, unlock, try-lock and destroy share one signature, so the compiler would not notice a wrong
// order here.
const OfxMultiThreadSuiteV1 kThreadSuite = {
    multiThread, multiThreadNumCPUs, multiThreadIndex, multiThreadIsSpawnedThread, mutexCreate, mutexDestroy,
    mutexLock,   mutexUnLock,        mutexTryLock};

// Common end of both message functions, which differ only in the persistent flag. Text is cut to
// 4095 characters plus the terminator. A message without an effect handle is accepted but not
// logged, and the lock allows several render threads to post to one effect.
OfxStatus record(void* handle, const char* type, bool persistent, const char* format, va_list args) {
    char text[4096];
    std::vsnprintf(text, sizeof text, format, args);
    if (!handle) return kOfxStatOK;
    auto* fx = static_cast<FakeEffect*>(handle);
    std::lock_guard<std::mutex> lock(fx->mutex);
    fx->messages.push_back({type, text, persistent});
    return kOfxStatOK;
}
OfxStatus message(void* handle, const char* type, const char*, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const OfxStatus s = record(handle, type, false, format, args);
    va_end(args);
    return s;
}
OfxStatus persistentMessage(void* handle, const char* type, const char*, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const OfxStatus s = record(handle, type, true, format, args);
    va_end(args);
    return s;
}
// Leaves the log untouched, so a persistent message posted earlier is still listed after the
// plug-in clears it.
OfxStatus clearPersistentMessage(void*) {
    return kOfxStatOK;
}
const OfxMessageSuiteV2 kMessageSuite = {message, persistentMessage, clearPersistentMessage};

OfxStatus clipGetImagePlane2(OfxImageClipHandle c, OfxTime time, int, const char* plane, const OfxRectD* region,
                             OfxPropertySetHandle* out) {
    FakeClip* fc = clip(c);
    // Input clips ignore the plane name and give their one RGBA source; the colour plane of the
    // output takes the same path. Only other output planes are looked up by name, and one that
    // renderPlanes did not prepare fails.
    if (fc->name != kOfxImageEffectOutputClipName || std::string(plane) == kFnOfxImagePlaneColour)
        return clipGetImage(c, time, region, out);
    FakeEffect* fx = fc->effect;
    auto found = fx->planeOutputs.find(plane);
    if (found == fx->planeOutputs.end()) return kOfxStatFailed;
    auto image = std::make_unique<FakeImage>();
    // As in clipGetImage, only properties are copied, so the plug-in writes straight into the
    // plane's buffer.
    image->props = found->second->props;
    std::lock_guard<std::mutex> lock(gImagesMutex);
    *out = image->props.handle();
    ++fx->liveImageCount;
    gImages[*out] = {fx, std::move(image)};
    return kOfxStatOK;
}
OfxStatus clipGetRegionOfDefinition2(OfxImageClipHandle c, OfxTime time, int, OfxRectD* rod) {
    return clipGetRegionOfDefinition(c, time, rod);
}
OfxStatus getViewName(OfxImageEffectHandle, int, const char** name) {
    *name = "Main";
    return kOfxStatOK;
}
OfxStatus getViewCount(OfxImageEffectHandle, int* count) {
    *count = 1;
    return kOfxStatOK;
}
const FnOfxImageEffectPlaneSuiteV2 kPlaneSuite = {clipGetImagePlane2, clipGetRegionOfDefinition2, getViewName,
                                                  getViewCount};

// The project's frame range is 1 to 50.
OfxStatus getTime(void*, double* time) {
    *time = 1;
    return kOfxStatOK;
}
// Accepted without effect: getTime goes on reporting 1.
OfxStatus gotoTime(void*, double) {
    return kOfxStatOK;
}
OfxStatus getTimeBounds(void*, double* first, double* last) {
    *first = 1;
    *last = 50;
    return kOfxStatOK;
}
const OfxTimeLineSuiteV1 kTimeLineSuite = {getTime, gotoTime, getTimeBounds};

FakePropertySet gHostProps;

// Name and version must both match, otherwise the plug-in gets null, as from a host without that
// suite. The tables are constants with static lifetime, so plug-ins may keep the pointers.
const void* fetchSuite(OfxPropertySetHandle, const char* name, int version) {
    const std::string n = name;
    if (n == kOfxPropertySuite && version == 1) return &kPropertySuite;
    if (n == kOfxImageEffectSuite && version == 1) return &kEffectSuite;
    if (n == kOfxParameterSuite && version == 1) return &kParameterSuite;
    if (n == kOfxMemorySuite && version == 1) return &kMemorySuite;
    // Tested at the moment of the fetch, so changing the count later does not take away a suite
    // that a plug-in already holds; it only alters the CPU number reported.
    if (n == kOfxMultiThreadSuite && version == 1) return gThreadCount > 1 ? &kThreadSuite : nullptr;
    // One table serves both versions, because version 2 of the message suite begins with the
    // single function of version 1.
    if (n == kOfxMessageSuite && (version == 1 || version == 2)) return &kMessageSuite;
    if (n == kFnOfxImageEffectPlaneSuite && version == 2) return &kPlaneSuite;
    if (n == kOfxTimeLineSuite && version == 1) return &kTimeLineSuite;
    return nullptr;
}

// The one host shared by every bundle. It refers to gHostProps by address, so properties changed
// later are visible to plug-ins that already have the host.
OfxHost gHost = {gHostProps.handle(), fetchSuite};

}  // namespace

void setFakeThreadCount(unsigned int count) {
    gThreadCount = count;
}

OfxHost* fakeHost() {
    return &gHost;
}

FakePropertySet& fakeHostProperties() {
    return gHostProps;
}

// Gives a new instance's parameter its starting value from the default recorded in its
// description. Without a default the parameter is left as it is. The property's type, not the
// parameter's, decides the target: strings go to the text, numbers to the values.
void initialiseFromDefault(FakeParam& p) {
    if (!p.props.has(kOfxParamPropDefault)) return;
    const FakeProperty& d = p.props.props.at(kOfxParamPropDefault);
    if (d.type == 's') {
        p.text = d.strings.empty() ? "" : d.strings[0];
    } else if (d.type == 'i') {
        // Integers widen to the doubles in which values are kept: a default of {3} is stored as
        // 3.0, and getValues hands it to an integer parameter as 3 again.
        p.values.assign(d.ints.begin(), d.ints.end());
    } else if (d.type == 'd') {
        p.values = d.doubles;
    }
}

}  // namespace Ombrix::Test
