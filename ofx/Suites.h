/* The tables of functions that a host serves through OfxHost::fetchSuite. The order of their members is part of the
 * binary interface. */
#pragma once

#include <stdbool.h>

#include "ofx/Core.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Runs once for each index from 0 to threadCount - 1: a count of 4 gives calls with 0, 1, 2 and 3,
   in no promised order and possibly at once. All of them get the same customArg, so writes through
   it need a lock or a slot for each index. */
typedef void(OfxThreadFunctionV1)(unsigned int threadIndex, unsigned int threadCount, void* customArg);

/** The value of kOfxParamPropCustomCallbackV1: interpolates between two keyframes of a custom parameter. */
typedef OfxStatus(OfxCustomParamInterpFuncV1)(OfxParamSetHandle paramSet, OfxPropertySetHandle inArgs,
                                              OfxPropertySetHandle outArgs);

/* Stops the build when a table gains or loses a member and its count does not follow: each member
   is one pointer, so 18 members must measure 18 * sizeof(void*). Only the size is compared; the
   order and the signatures have to be kept by hand. */
#define OFX_ASSERT_SUITE_SIZE(suite, members) \
    static_assert(sizeof(suite) == (members) * sizeof(void*), #suite " layout")

/* A plugin passes this text to fetchSuite together with a version number, and the version selects
   the struct. Host and plugin are built apart and meet only through the text, so its spelling is
   fixed. */
#define kOfxPropertySuite "OfxPropertySuite"

/** A text that is read stays valid until that value is next written. */
typedef struct OfxPropertySuiteV1 {
    /* The index counts from 0 over the values of one property. Just the address is stored, so what
       it points to must outlive its use by the other side. */
    OfxStatus (*propSetPointer)(OfxPropertySetHandle properties, const char* name, int index, void* value);
    OfxStatus (*propSetString)(OfxPropertySetHandle properties, const char* name, int index, const char* value);
    OfxStatus (*propSetDouble)(OfxPropertySetHandle properties, const char* name, int index, double value);
    OfxStatus (*propSetInt)(OfxPropertySetHandle properties, const char* name, int index, int value);
    /* Sets values 0 to count - 1 in one call, so the array must hold at least count entries. */
    OfxStatus (*propSetPointerN)(OfxPropertySetHandle properties, const char* name, int count, void* const* values);
    OfxStatus (*propSetStringN)(OfxPropertySetHandle properties, const char* name, int count,
                                const char* const* values);
    OfxStatus (*propSetDoubleN)(OfxPropertySetHandle properties, const char* name, int count, const double* values);
    OfxStatus (*propSetIntN)(OfxPropertySetHandle properties, const char* name, int count, const int* values);
    /* The result comes through the last argument and the status is the return value; the result is
       to be used only after kOfxStatOK. */
    OfxStatus (*propGetPointer)(OfxPropertySetHandle properties, const char* name, int index, void** value);
    /* The caller receives the address of text it does not own: it must neither free it nor write
       through it, although the type lacks const. */
    OfxStatus (*propGetString)(OfxPropertySetHandle properties, const char* name, int index, char** value);
    OfxStatus (*propGetDouble)(OfxPropertySetHandle properties, const char* name, int index, double* value);
    OfxStatus (*propGetInt)(OfxPropertySetHandle properties, const char* name, int index, int* value);
    /* The caller provides room for count entries. Where the number is not fixed, ask
       propGetDimension first. */
    OfxStatus (*propGetPointerN)(OfxPropertySetHandle properties, const char* name, int count, void** values);
    OfxStatus (*propGetStringN)(OfxPropertySetHandle properties, const char* name, int count, char** values);
    OfxStatus (*propGetDoubleN)(OfxPropertySetHandle properties, const char* name, int count, double* values);
    OfxStatus (*propGetIntN)(OfxPropertySetHandle properties, const char* name, int count, int* values);
    /* Takes no index because the whole property goes back to its default. */
    OfxStatus (*propReset)(OfxPropertySetHandle properties, const char* name);
    /* The count is one more than the highest index: 4 means indices 0 to 3. */
    OfxStatus (*propGetDimension)(OfxPropertySetHandle properties, const char* name, int* count);
} OfxPropertySuiteV1;
/* Four value types, each with set, set N, get and get N, make 16; propReset and propGetDimension
   bring it to 18. */
OFX_ASSERT_SUITE_SIZE(OfxPropertySuiteV1, 18);

#define kOfxMemorySuite "OfxMemorySuite"

typedef struct OfxMemorySuiteV1 {
    /* The block comes from the host's allocator, so it must go back through memoryFree, not free
       or delete. */
    OfxStatus (*memoryAlloc)(void* handle, size_t byteCount, void** data);
    OfxStatus (*memoryFree)(void* data);
} OfxMemorySuiteV1;
OFX_ASSERT_SUITE_SIZE(OfxMemorySuiteV1, 2);

#define kOfxImageEffectSuite "OfxImageEffectSuite"

/** Regions are in canonical coordinates; a null region asks for the default one. */
typedef struct OfxImageEffectSuiteV1 {
    /* Among the property sets that this suite hands out, only images have a release call; those of
       effects and clips last as long as their owners. */
    OfxStatus (*getPropertySet)(OfxImageEffectHandle effect, OfxPropertySetHandle* properties);
    OfxStatus (*getParamSet)(OfxImageEffectHandle effect, OfxParamSetHandle* paramSet);
    /* Used while describing a context: it declares the clip, and the returned set takes its
       traits. On an instance, clipGetHandle finds the clip by the same name. */
    OfxStatus (*clipDefine)(OfxImageEffectHandle effect, const char* name, OfxPropertySetHandle* properties);
    OfxStatus (*clipGetHandle)(OfxImageEffectHandle effect, const char* name, OfxImageClipHandle* clip,
                               OfxPropertySetHandle* properties);
    OfxStatus (*clipGetPropertySet)(OfxImageClipHandle clip, OfxPropertySetHandle* properties);
    /* Each image fetched with success is owed one clipReleaseImage. The address of the pixels,
       their bounds and the row stride are read from the returned set, and none may be used after
       the release. */
    OfxStatus (*clipGetImage)(OfxImageClipHandle clip, OfxTime time, const OfxRectD* region,
                              OfxPropertySetHandle* image);
    OfxStatus (*clipReleaseImage)(OfxPropertySetHandle image);
    OfxStatus (*clipGetRegionOfDefinition)(OfxImageClipHandle clip, OfxTime time, OfxRectD* bounds);
    /* Returns a plain truth value, not a status: non-zero asks the render to stop. As kOfxStatOK
       is 0, reading the result as a status would turn its meaning round. */
    int (*abort)(OfxImageEffectHandle effect);
    /* Gives a handle, not an address. The data may be touched only between imageMemoryLock and
       imageMemoryUnlock, and a later lock may give another address. */
    OfxStatus (*imageMemoryAlloc)(OfxImageEffectHandle effect, size_t byteCount, OfxImageMemoryHandle* memory);
    OfxStatus (*imageMemoryFree)(OfxImageMemoryHandle memory);
    OfxStatus (*imageMemoryLock)(OfxImageMemoryHandle memory, void** data);
    OfxStatus (*imageMemoryUnlock)(OfxImageMemoryHandle memory);
} OfxImageEffectSuiteV1;
OFX_ASSERT_SUITE_SIZE(OfxImageEffectSuiteV1, 13);

#define kOfxParameterSuite "OfxParameterSuite"

/** The variable arguments are one value, or one pointer to a value, for each dimension of the parameter: int for
 * integers, booleans and choices, double, or const char*. */
typedef struct OfxParameterSuiteV1 {
    /* The type is one of the kOfxParamType texts, and the name is the key that paramGetHandle
       looks up on an instance. */
    OfxStatus (*paramDefine)(OfxParamSetHandle paramSet, const char* type, const char* name,
                             OfxPropertySetHandle* properties);
    OfxStatus (*paramGetHandle)(OfxParamSetHandle paramSet, const char* name, OfxParamHandle* param,
                                OfxPropertySetHandle* properties);
    OfxStatus (*paramSetGetPropertySet)(OfxParamSetHandle paramSet, OfxPropertySetHandle* properties);
    OfxStatus (*paramGetPropertySet)(OfxParamHandle param, OfxPropertySetHandle* properties);
    /* Takes pointers to write through: two double* for a Double2D, four for an RGBA. The compiler
       cannot check their number or type, so a float* here would let the host write past the
       variable. */
    OfxStatus (*paramGetValue)(OfxParamHandle param, ...);
    OfxStatus (*paramGetValueAtTime)(OfxParamHandle param, OfxTime time, ...);
    OfxStatus (*paramGetDerivative)(OfxParamHandle param, OfxTime time, ...);
    OfxStatus (*paramGetIntegral)(OfxParamHandle param, OfxTime time1, OfxTime time2, ...);
    /* Takes the values themselves. A float is promoted to double in the variable part, but an int
       is not: for a double parameter write 0.0, since a plain 0 would be read wrongly. */
    OfxStatus (*paramSetValue)(OfxParamHandle param, ...);
    OfxStatus (*paramSetValueAtTime)(OfxParamHandle param, OfxTime time, ...);
    OfxStatus (*paramGetNumKeys)(OfxParamHandle param, unsigned int* count);
    /* Keys are numbered from 0 to count - 1 in order of time. */
    OfxStatus (*paramGetKeyTime)(OfxParamHandle param, unsigned int nth, OfxTime* time);
    /* A direction below 0 seeks a key before the time, 0 one at the time, above 0 one after it.
       With keys at 10 and 20 and a time of 12, -1 gives index 0, 1 gives index 1, and 0 finds
       none. */
    OfxStatus (*paramGetKeyIndex)(OfxParamHandle param, OfxTime time, int direction, int* index);
    OfxStatus (*paramDeleteKey)(OfxParamHandle param, OfxTime time);
    OfxStatus (*paramDeleteAllKeys)(OfxParamHandle param);
    /* The destination comes first. The offset is added to the times of the copied keys: with 5, a
       key at 10 lands at 15. */
    OfxStatus (*paramCopy)(OfxParamHandle to, OfxParamHandle from, OfxTime offset, const OfxRangeD* range);
    /* Groups the changes up to paramEditEnd into one undo step, so each begin needs its end, also
       when an error cuts the work short. */
    OfxStatus (*paramEditBegin)(OfxParamSetHandle paramSet, const char* name);
    OfxStatus (*paramEditEnd)(OfxParamSetHandle paramSet);
} OfxParameterSuiteV1;
OFX_ASSERT_SUITE_SIZE(OfxParameterSuiteV1, 18);

#define kOfxParametricParameterSuite "OfxParametricParameterSuite"

/** On a descriptor, these edit the default curves. */
typedef struct OfxParametricParameterSuiteV1 {
    /* Two separate axes: position runs along the curve, while time picks the state of a curve that
       is animated. */
    OfxStatus (*parametricParamGetValue)(OfxParamHandle param, int curveIndex, OfxTime time, double position,
                                         double* value);
    OfxStatus (*parametricParamGetNControlPoints)(OfxParamHandle param, int curveIndex, OfxTime time, int* count);
    /* The key is the control point's position on the curve, not the time of a keyframe. */
    OfxStatus (*parametricParamGetNthControlPoint)(OfxParamHandle param, int curveIndex, OfxTime time, int nth,
                                                   double* key, double* value);
    OfxStatus (*parametricParamSetNthControlPoint)(OfxParamHandle param, int curveIndex, OfxTime time, int nth,
                                                   double key, double value, bool addAnimationKey);
    OfxStatus (*parametricParamAddControlPoint)(OfxParamHandle param, int curveIndex, OfxTime time, double key,
                                                double value, bool addAnimationKey);
    /* Later points move down by one index, so delete several from the highest index to the lowest. */
    OfxStatus (*parametricParamDeleteControlPoint)(OfxParamHandle param, int curveIndex, int nth);
    OfxStatus (*parametricParamDeleteAllControlPoints)(OfxParamHandle param, int curveIndex);
} OfxParametricParameterSuiteV1;
OFX_ASSERT_SUITE_SIZE(OfxParametricParameterSuiteV1, 7);

#define kOfxInteractSuite "OfxInteractSuite"

typedef struct OfxInteractSuiteV1 {
    OfxStatus (*interactSwapBuffers)(OfxInteractHandle interact);
    OfxStatus (*interactRedraw)(OfxInteractHandle interact);
    OfxStatus (*interactGetPropertySet)(OfxInteractHandle interact, OfxPropertySetHandle* properties);
} OfxInteractSuiteV1;
OFX_ASSERT_SUITE_SIZE(OfxInteractSuiteV1, 3);

#define kOfxMessageSuite "OfxMessageSuite"

/** The format is that of printf. The id may be null. */
typedef struct OfxMessageSuiteV1 {
    /* For kOfxMessageQuestion the status carries the user's answer, kOfxStatReplyYes or
       kOfxStatReplyNo. Text that may contain a % belongs in an argument for "%s", not in the
       format. */
    OfxStatus (*message)(void* effect, const char* type, const char* id, const char* format, ...);
} OfxMessageSuiteV1;
OFX_ASSERT_SUITE_SIZE(OfxMessageSuiteV1, 1);

typedef struct OfxMessageSuiteV2 {
    OfxStatus (*message)(void* effect, const char* type, const char* id, const char* format, ...);
    /* Unlike message, this text stays with the effect until clearPersistentMessage is called or
       another replaces it. */
    OfxStatus (*setPersistentMessage)(void* effect, const char* type, const char* id, const char* format, ...);
    OfxStatus (*clearPersistentMessage)(void* effect);
} OfxMessageSuiteV2;
OFX_ASSERT_SUITE_SIZE(OfxMessageSuiteV2, 3);

#define kOfxDialogSuite "OfxDialogSuite"

typedef struct OfxDialogSuiteV2 {
    /* Opens nothing itself: the host answers later with an action on its UI thread, and userData
       comes back with it. */
    OfxStatus (*requestDialog)(OfxImageEffectHandle effect, OfxPropertySetHandle inArgs, void* userData);
    OfxStatus (*notifyRedrawPending)(OfxImageEffectHandle effect, OfxPropertySetHandle inArgs);
} OfxDialogSuiteV2;
OFX_ASSERT_SUITE_SIZE(OfxDialogSuiteV2, 2);

#define kOfxProgressSuite "OfxProgressSuite"

/** Progress runs from 0 to 1. progressUpdate answers kOfxStatReplyNo once the user has cancelled. */
typedef struct OfxProgressSuiteV1 {
    /* Opens a run of progressUpdate calls that progressEnd must close, also after a cancel. */
    OfxStatus (*progressStart)(void* effect, const char* label);
    OfxStatus (*progressUpdate)(void* effect, double progress);
    OfxStatus (*progressEnd)(void* effect);
} OfxProgressSuiteV1;
OFX_ASSERT_SUITE_SIZE(OfxProgressSuiteV1, 3);

#define kOfxVegasProgressSuite "OfxVegasProgressSuite"

/** Also served as version 1 of kOfxVegasProgressSuite. */
typedef struct OfxProgressSuiteV2 {
    /* The slots match version 1, but this call has a third argument, so a table must be called
       through the struct of the version that was fetched. */
    OfxStatus (*progressStart)(void* effect, const char* message, const char* messageId);
    OfxStatus (*progressUpdate)(void* effect, double progress);
    OfxStatus (*progressEnd)(void* effect);
} OfxProgressSuiteV2;
OFX_ASSERT_SUITE_SIZE(OfxProgressSuiteV2, 3);

#define kOfxTimeLineSuite "OfxTimeLineSuite"

typedef struct OfxTimeLineSuiteV1 {
    OfxStatus (*getTime)(void* effect, double* time);
    OfxStatus (*gotoTime)(void* effect, double time);
    OfxStatus (*getTimeBounds)(void* effect, double* first, double* last);
} OfxTimeLineSuiteV1;
OFX_ASSERT_SUITE_SIZE(OfxTimeLineSuiteV1, 3);

#define kOfxMultiThreadSuite "OfxMultiThreadSuite"

/** multiThread returns when every call of the function has. Mutexes are recursive. */
typedef struct OfxMultiThreadSuiteV1 {
    /* The function returns void, so the status tells nothing of its work: failures inside it have
       to be carried out through customArg. */
    OfxStatus (*multiThread)(OfxThreadFunctionV1* function, unsigned int threadCount, void* customArg);
    OfxStatus (*multiThreadNumCPUs)(unsigned int* count);
    OfxStatus (*multiThreadIndex)(unsigned int* index);
    int (*multiThreadIsSpawnedThread)(void);
    /* The lockCount is the number of locks the mutex starts with; 0 creates it free. */
    OfxStatus (*mutexCreate)(OfxMutexHandle* mutex, int lockCount);
    OfxStatus (*mutexDestroy)(OfxMutexHandle mutex);
    /* Two locks by one thread need two calls of mutexUnLock before another thread can enter. */
    OfxStatus (*mutexLock)(OfxMutexHandle mutex);
    OfxStatus (*mutexUnLock)(OfxMutexHandle mutex);
    /* Does not wait. Only kOfxStatOK means that the lock is held and an unlock is owed. */
    OfxStatus (*mutexTryLock)(OfxMutexHandle mutex);
} OfxMultiThreadSuiteV1;
OFX_ASSERT_SUITE_SIZE(OfxMultiThreadSuiteV1, 9);

#define kOfxOpenGLRenderSuite "OfxImageEffectOpenGLRenderSuite"

/** A null format leaves the choice to the host. */
typedef struct OfxImageEffectOpenGLRenderSuiteV1 {
    /* Needs the host's OpenGL context, so it belongs inside a render for which OpenGL is enabled.
       Each texture is owed one clipFreeTexture. */
    OfxStatus (*clipLoadTexture)(OfxImageClipHandle clip, OfxTime time, const char* format, const OfxRectD* region,
                                 OfxPropertySetHandle* texture);
    OfxStatus (*clipFreeTexture)(OfxPropertySetHandle texture);
    OfxStatus (*flushResources)(void);
} OfxImageEffectOpenGLRenderSuiteV1;
OFX_ASSERT_SUITE_SIZE(OfxImageEffectOpenGLRenderSuiteV1, 3);

#define kOfxVegasStereoscopicImageEffectSuite "OfxVegasStereoscopicImageEffectSuite"

typedef struct OfxVegasStereoscopicImageSuiteV1 {
    OfxStatus (*clipGetStereoscopicImage)(OfxImageClipHandle clip, OfxTime time, int view, const OfxRectD* region,
                                          OfxPropertySetHandle* image);
} OfxVegasStereoscopicImageSuiteV1;
OFX_ASSERT_SUITE_SIZE(OfxVegasStereoscopicImageSuiteV1, 1);

#define kFnOfxImageEffectPlaneSuite "uk.co.thefoundry.FnOfxImageEffectPlaneSuite"

typedef struct FnOfxImageEffectPlaneSuiteV1 {
    /* This table has no release call; the image goes back through clipReleaseImage of the image
       effect suite. */
    OfxStatus (*clipGetImagePlane)(OfxImageClipHandle clip, OfxTime time, const char* plane, const OfxRectD* region,
                                   OfxPropertySetHandle* image);
} FnOfxImageEffectPlaneSuiteV1;
OFX_ASSERT_SUITE_SIZE(FnOfxImageEffectPlaneSuiteV1, 1);

typedef struct FnOfxImageEffectPlaneSuiteV2 {
    /* The view sits between time and plane, where version 1 has the plane, so the two versions
       cannot be called through each other's struct. */
    OfxStatus (*clipGetImagePlane)(OfxImageClipHandle clip, OfxTime time, int view, const char* plane,
                                   const OfxRectD* region, OfxPropertySetHandle* image);
    OfxStatus (*clipGetRegionOfDefinition)(OfxImageClipHandle clip, OfxTime time, int view, OfxRectD* bounds);
    OfxStatus (*getViewName)(OfxImageEffectHandle effect, int view, const char** name);
    /* Views are numbered from 0, so the last valid one is count - 1. */
    OfxStatus (*getViewCount)(OfxImageEffectHandle effect, int* count);
} FnOfxImageEffectPlaneSuiteV2;
OFX_ASSERT_SUITE_SIZE(FnOfxImageEffectPlaneSuiteV2, 4);

#undef OFX_ASSERT_SUITE_SIZE

#ifdef __cplusplus
}
#endif
