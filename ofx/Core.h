/* The OpenFX binary interface: status codes, handles, geometry, and the two structures that a host and a plug-in
 * exchange. Plain C, shared by the host and the plug-ins. */
#pragma once

#include <assert.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int OfxStatus;

#define kOfxStatOK 0
#define kOfxStatFailed 1
#define kOfxStatErrFatal 2
#define kOfxStatErrUnknown 3
#define kOfxStatErrMissingHostFeature 4
#define kOfxStatErrUnsupported 5
#define kOfxStatErrExists 6
#define kOfxStatErrFormat 7
#define kOfxStatErrMemory 8
#define kOfxStatErrBadHandle 9
#define kOfxStatErrBadIndex 10
#define kOfxStatErrValue 11
#define kOfxStatReplyYes 12
#define kOfxStatReplyNo 13
#define kOfxStatReplyDefault 14
#define kOfxStatErrImageFormat 1000

typedef struct OfxOpaquePropertySet* OfxPropertySetHandle;
typedef struct OfxOpaqueImageEffect* OfxImageEffectHandle;
typedef struct OfxOpaqueImageClip* OfxImageClipHandle;
typedef struct OfxOpaqueImageMemory* OfxImageMemoryHandle;
typedef struct OfxOpaqueParam* OfxParamHandle;
typedef struct OfxOpaqueParamSet* OfxParamSetHandle;
typedef struct OfxOpaqueInteract* OfxInteractHandle;
typedef struct OfxOpaqueMutex* OfxMutexHandle;

/** In frames. */
typedef double OfxTime;

typedef struct OfxRangeD {
    double min, max;
} OfxRangeD;
typedef struct OfxPointI {
    int x, y;
} OfxPointI;
typedef struct OfxPointD {
    double x, y;
} OfxPointD;

/** Rectangles include x1 and y1, and exclude x2 and y2. y points up. */
typedef struct OfxRectI {
    int x1, y1, x2, y2;
} OfxRectI;
typedef struct OfxRectD {
    double x1, y1, x2, y2;
} OfxRectD;

typedef struct OfxRGBAColourD {
    double r, g, b, a;
} OfxRGBAColourD;

/** The coordinates of a side that has no bound. */
#define kOfxFlagInfiniteMax 2147483647
#define kOfxFlagInfiniteMin (-kOfxFlagInfiniteMax - 1)

/** Receives every action of a plug-in or of an interact. */
typedef OfxStatus(OfxPluginEntryPoint)(const char* action, const void* handle, OfxPropertySetHandle inArgs,
                                       OfxPropertySetHandle outArgs);

/** What the host gives a plug-in before its first action. */
typedef struct OfxHost {
    OfxPropertySetHandle host;
    /** Null when the host does not serve that suite in that version. */
    const void* (*fetchSuite)(OfxPropertySetHandle host, const char* suiteName, int suiteVersion);
} OfxHost;

/** What a binary gives the host for each of its plug-ins. */
typedef struct OfxPlugin {
    const char* pluginApi;
    int apiVersion;
    const char* pluginIdentifier;
    unsigned int pluginVersionMajor;
    unsigned int pluginVersionMinor;
    void (*setHost)(OfxHost* host);
    OfxPluginEntryPoint* mainEntry;
} OfxPlugin;

#define kOfxImageEffectPluginApi "OfxImageEffectPluginAPI"
#define kOfxImageEffectPluginApiVersion 1

/* The two functions that a plug-in binary defines. */
#define OfxExport __attribute__((visibility("default")))
OfxExport int OfxGetNumberOfPlugins(void);
OfxExport OfxPlugin* OfxGetPlugin(int nth);

static_assert(sizeof(OfxRangeD) == 16 && sizeof(OfxPointI) == 8 && sizeof(OfxPointD) == 16, "pair layout");
static_assert(sizeof(OfxRectI) == 16 && offsetof(OfxRectI, y1) == 4 && offsetof(OfxRectI, x2) == 8, "OfxRectI layout");
static_assert(sizeof(OfxRectD) == 32 && offsetof(OfxRectD, y1) == 8 && offsetof(OfxRectD, x2) == 16, "OfxRectD layout");
static_assert(sizeof(OfxRGBAColourD) == 32 && offsetof(OfxRGBAColourD, a) == 24, "OfxRGBAColourD layout");
static_assert(sizeof(OfxHost) == 16 && offsetof(OfxHost, fetchSuite) == 8, "OfxHost layout");
static_assert(sizeof(OfxPlugin) == 48 && offsetof(OfxPlugin, apiVersion) == 8 &&
                  offsetof(OfxPlugin, pluginIdentifier) == 16 && offsetof(OfxPlugin, pluginVersionMajor) == 24 &&
                  offsetof(OfxPlugin, pluginVersionMinor) == 28 && offsetof(OfxPlugin, setHost) == 32 &&
                  offsetof(OfxPlugin, mainEntry) == 40,
              "OfxPlugin layout");

#ifdef __cplusplus
}
#endif
