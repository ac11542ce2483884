/*
 * Fixes the integer values shared across the program. Most lists number themselves from 0 by
 * position, so inserting, removing or reordering an entry silently changes the meaning of numbers
 * already stored; new entries belong at the end. The enumerations are unscoped, which puts every
 * enumerator straight into the namespace and is why each carries the name of its type as a prefix.
 */
#pragma once

// The enumerations that scripts see and that several rooms share. Scripts and files rely on their numbers.

namespace Ombrix {

// The values aren't contiguous, so they can't serve as indices into an array.
enum StatusEnum {
    eStatusOK = 0,
    eStatusFailed = 1,
    eStatusOutOfMemory = 2,
    eStatusReplyDefault = 14,
};

// Each button has a bit of its own, so a set of them fits in one integer: Yes | No is 16384 +
// 65536 = 81920. NoButton is the empty set.
enum StandardButtonEnum {
    eStandardButtonNoButton = 0,
    eStandardButtonEscape = 1 << 9,
    eStandardButtonOk = 1 << 10,
    eStandardButtonSave = 1 << 11,
    eStandardButtonSaveAll = 1 << 12,
    eStandardButtonOpen = 1 << 13,
    eStandardButtonYes = 1 << 14,
    eStandardButtonYesToAll = 1 << 15,
    eStandardButtonNo = 1 << 16,
    eStandardButtonNoToAll = 1 << 17,
    eStandardButtonAbort = 1 << 18,
    eStandardButtonRetry = 1 << 19,
    eStandardButtonIgnore = 1 << 20,
    eStandardButtonClose = 1 << 21,
    eStandardButtonCancel = 1 << 22,
    eStandardButtonDiscard = 1 << 23,
    eStandardButtonHelp = 1 << 24,
    eStandardButtonApply = 1 << 25,
    eStandardButtonReset = 1 << 26,
    eStandardButtonRestoreDefaults = 1 << 27,
};

// None comes last, as 8. A zeroed value therefore means Constant and not the absence of a type.
enum KeyframeTypeEnum {
    eKeyframeTypeConstant,
    eKeyframeTypeLinear,
    eKeyframeTypeSmooth,
    eKeyframeTypeCatmullRom,
    eKeyframeTypeCubic,
    eKeyframeTypeHorizontal,
    eKeyframeTypeFree,
    eKeyframeTypeBroken,
    eKeyframeTypeNone,
};

enum ValueChangedReasonEnum {
    eValueChangedReasonUserEdited,
    eValueChangedReasonPluginEdited,
    eValueChangedReasonOmbrixGuiEdited,
    eValueChangedReasonOmbrixInternalEdited,
    eValueChangedReasonTimeChanged,
    eValueChangedReasonSlaveRefresh,
    eValueChangedReasonRestoreDefault,
};

enum AnimationLevelEnum {
    eAnimationLevelNone,
    eAnimationLevelInterpolatedValue,
    eAnimationLevelOnKeyframe,
};

enum ImagePremultiplicationEnum {
    eImagePremultiplicationOpaque,
    eImagePremultiplicationPremultiplied,
    eImagePremultiplicationUnPremultiplied,
};

// The stack operators repeat the order of the wipe operators, so each is its wipe counterpart plus
// 4: WipeOver is 2 and StackOver is 6.
enum ViewerCompositingOperatorEnum {
    eViewerCompositingOperatorNone,
    eViewerCompositingOperatorWipeUnder,
    eViewerCompositingOperatorWipeOver,
    eViewerCompositingOperatorWipeMinus,
    eViewerCompositingOperatorWipeOnionSkin,
    eViewerCompositingOperatorStackUnder,
    eViewerCompositingOperatorStackOver,
    eViewerCompositingOperatorStackMinus,
    eViewerCompositingOperatorStackOnionSkin,
};

enum ViewerColorSpaceEnum {
    eViewerColorSpaceSRGB,
    eViewerColorSpaceLinear,
    eViewerColorSpaceRec709,
};

enum ImageBitDepthEnum {
    eImageBitDepthNone,
    eImageBitDepthByte,
    eImageBitDepthShort,
    eImageBitDepthHalf,
    eImageBitDepthFloat,
};

// Numbered from 1, so 0 names neither orientation.
enum OrientationEnum {
    eOrientationHorizontal = 1,
    eOrientationVertical = 2,
};

enum PlaybackModeEnum {
    ePlaybackModeLoop,
    ePlaybackModeBounce,
    ePlaybackModeOnce,
};

enum DisplayChannelsEnum {
    eDisplayChannelsRGB,
    eDisplayChannelsR,
    eDisplayChannelsG,
    eDisplayChannelsB,
    eDisplayChannelsA,
    eDisplayChannelsY,
    eDisplayChannelsMatte,
};

/// Held in a choice that a script may set to any index: every int is a value of the type, and those outside the
/// list name no operator.
enum MergingFunctionEnum : int {
    // The names run alphabetically from 0 here to 38 for XOR, with Over at 28. A new operator must
    // still go after XOR, as 39, since a place in the alphabet would shift all that follow.
    eMergeATop,
    eMergeAverage,
    eMergeColor,
    eMergeColorBurn,
    eMergeColorDodge,
    eMergeConjointOver,
    eMergeCopy,
    eMergeDifference,
    eMergeDisjointOver,
    eMergeDivide,
    eMergeExclusion,
    eMergeFreeze,
    eMergeFrom,
    eMergeGeometric,
    eMergeGrainExtract,
    eMergeGrainMerge,
    eMergeHardLight,
    eMergeHue,
    eMergeHypot,
    eMergeIn,
    eMergeLuminosity,
    eMergeMask,
    eMergeMatte,
    eMergeMax,
    eMergeMin,
    eMergeMinus,
    eMergeMultiply,
    eMergeOut,
    eMergeOver,
    eMergeOverlay,
    eMergePinLight,
    eMergePlus,
    eMergeReflect,
    eMergeSaturation,
    eMergeScreen,
    eMergeSoftLight,
    eMergeStencil,
    eMergeUnder,
    eMergeXOR,
};

enum ImageFieldingOrderEnum {
    eImageFieldingOrderNone,
    eImageFieldingOrderLowerFirst,
    eImageFieldingOrderUpperFirst,
};

enum StorageModeEnum {
    eStorageModeNone,
    eStorageModeMemory,
    eStorageModeMappedFile,
    eStorageModeTexture,
};

}  // namespace Ombrix
