/* The texts that properties take as values, and the names that a context gives its clips and parameters. */
#pragma once

/* Object types */
#define kOfxTypeClip "OfxTypeClip"
#define kOfxTypeImage "OfxTypeImage"
#define kOfxTypeImageEffect "OfxTypeImageEffect"
#define kOfxTypeParameter "OfxTypeParameter"

/* Contexts */
#define kOfxImageEffectContextFilter "OfxImageEffectContextFilter"
/* A plugin lists the contexts it supports, and the host describes it and creates instances for one
   of them at a time. */
#define kOfxImageEffectContextGeneral "OfxImageEffectContextGeneral"
/* Requires no source clip, just the output. */
#define kOfxImageEffectContextGenerator "OfxImageEffectContextGenerator"
#define kOfxImageEffectContextPaint "OfxImageEffectContextPaint"
#define kOfxImageEffectContextReader "OfxImageEffectContextReader"
/* Works with the parameter named by kOfxImageEffectRetimerParamName, which tells the source time
   to show. */
#define kOfxImageEffectContextRetimer "OfxImageEffectContextRetimer"
/* Takes its two inputs under the names SourceFrom and SourceTo instead of Source. */
#define kOfxImageEffectContextTransition "OfxImageEffectContextTransition"
#define kOfxImageEffectContextWriter "OfxImageEffectContextWriter"

/* Thread safety */
#define kOfxImageEffectRenderFullySafe "OfxImageEffectRenderFullySafe"
/* Several instances may render at once, but each one runs a single render at a time. */
#define kOfxImageEffectRenderInstanceSafe "OfxImageEffectRenderInstanceSafe"
/* One render at a time over all instances of the plugin. */
#define kOfxImageEffectRenderUnsafe "OfxImageEffectRenderUnsafe"

/* Bit depths */
#define kOfxBitDepthByte "OfxBitDepthByte"
/* 32 bits a component; values may lie below 0 or above 1. */
#define kOfxBitDepthFloat "OfxBitDepthFloat"
#define kOfxBitDepthHalf "OfxBitDepthHalf"
/* What a clip reports when it is not connected. */
#define kOfxBitDepthNone "OfxBitDepthNone"
/* Unsigned 16 bits, with white at 65535. */
#define kOfxBitDepthShort "OfxBitDepthShort"

/* Components */
#define kFnOfxImageComponentMotionVectors "uk.co.thefoundry.OfxImageComponentMotionVectors"
#define kFnOfxImageComponentStereoDisparity "uk.co.thefoundry.OfxImageComponentStereoDisparity"
#define kOfxImageComponentAlpha "OfxImageComponentAlpha"
#define kOfxImageComponentNone "OfxImageComponentNone"
#define kOfxImageComponentRGB "OfxImageComponentRGB"
/* Four components a pixel: 16 bytes as float, 4 as byte. */
#define kOfxImageComponentRGBA "OfxImageComponentRGBA"

/* Planes */
#define kFnOfxImagePlaneBackMotionVector "uk.co.thefoundry.OfxImagePlaneBackMotionVector"
#define kFnOfxImagePlaneColour "uk.co.thefoundry.OfxImagePlaneColour"
#define kFnOfxImagePlaneForwardMotionVector "uk.co.thefoundry.OfxImagePlaneForwardMotionVector"
#define kFnOfxImagePlaneStereoDisparityLeft "uk.co.thefoundry.OfxImagePlaneStereoDisparityLeft"
#define kFnOfxImagePlaneStereoDisparityRight "uk.co.thefoundry.OfxImagePlaneStereoDisparityRight"

/* Premultiplication */
#define kOfxImageAlphaPremultiplied "OfxImageAlphaPremultiplied"
/* The colour has not been multiplied by alpha: a premultiplied 0.25 at alpha 0.5 is 0.5 here. */
#define kOfxImageAlphaUnPremultiplied "OfxImageAlphaUnPremultiplied"
/* Alpha counts as 1 everywhere, so both forms of the colour are the same. */
#define kOfxImageOpaque "OfxImageOpaque"

/* Pixel order and origin */
#define kOfxImageEffectHostPropNativeOriginBottomLeft "kOfxImageEffectHostPropNativeOriginBottomLeft"
#define kOfxImagePixelOrderRGBA "OfxImagePixelOrderRGBA"

/* Fields */
#define kOfxFieldBoth "OfxFieldBoth"
/* One field with each of its lines repeated, which restores the full height. */
#define kOfxFieldDoubled "OfxFieldDoubled"
/* Rows 0, 2, 4 and so on; row 0 is the bottom one. */
#define kOfxFieldLower "OfxFieldLower"
#define kOfxFieldNone "OfxFieldNone"
/* One field packed without gaps, at half the height. */
#define kOfxFieldSingle "OfxFieldSingle"
/* Rows 1, 3, 5 and so on. */
#define kOfxFieldUpper "OfxFieldUpper"

/* Reasons for a change */
#define kOfxChangePluginEdited "OfxChangePluginEdited"
/* The value differs because the current time moved along an animation; nobody edited it. */
#define kOfxChangeTime "OfxChangeTime"
#define kOfxChangeUserEdited "OfxChangeUserEdited"

/* Message types */
#define kOfxMessageError "OfxMessageError"
#define kOfxMessageFatal "OfxMessageFatal"
#define kOfxMessageLog "OfxMessageLog"
#define kOfxMessageMessage "OfxMessageMessage"
#define kOfxMessageQuestion "OfxMessageQuestion"
#define kOfxMessageWarning "OfxMessageWarning"

/* Parameter types */
#define kOfxParamTypeBoolean "OfxParamTypeBoolean"
/* The value is an int, the index of the option counted from 0. */
#define kOfxParamTypeChoice "OfxParamTypeChoice"
/* The value is a text that the plugin encodes itself, so the host needs the plugin's callback to
   interpolate it. */
#define kOfxParamTypeCustom "OfxParamTypeCustom"
#define kOfxParamTypeDouble "OfxParamTypeDouble"
#define kOfxParamTypeDouble2D "OfxParamTypeDouble2D"
#define kOfxParamTypeDouble3D "OfxParamTypeDouble3D"
/* Holds no value: other parameters name it as their parent. */
#define kOfxParamTypeGroup "OfxParamTypeGroup"
#define kOfxParamTypeInteger "OfxParamTypeInteger"
#define kOfxParamTypeInteger2D "OfxParamTypeInteger2D"
#define kOfxParamTypeInteger3D "OfxParamTypeInteger3D"
/* Holds no value: it lists the parameters to lay out together. */
#define kOfxParamTypePage "OfxParamTypePage"
/* Its curves are read and edited through OfxParametricParameterSuite. */
#define kOfxParamTypeParametric "OfxParamTypeParametric"
/* Holds no value: a press reaches the plugin as a change of the parameter. */
#define kOfxParamTypePushButton "OfxParamTypePushButton"
/* Read and written as three doubles; RGBA takes four. */
#define kOfxParamTypeRGB "OfxParamTypeRGB"
#define kOfxParamTypeRGBA "OfxParamTypeRGBA"
/* Stores the text of the option instead of its index, so options can be reordered without changing
   saved choices. */
#define kOfxParamTypeStrChoice "OfxParamTypeStrChoice"
#define kOfxParamTypeString "OfxParamTypeString"

/* Meanings of a double parameter */
#define kOfxParamCoordinatesCanonical "OfxParamCoordinatesCanonical"
/* Defaults are given as fractions of the project's size: 0.5 on x is half its width. */
#define kOfxParamCoordinatesNormalised "OfxParamCoordinatesNormalised"
#define kOfxParamDoubleTypeAbsoluteTime "OfxParamDoubleTypeAbsoluteTime"
/* In degrees. */
#define kOfxParamDoubleTypeAngle "OfxParamDoubleTypeAngle"
#define kOfxParamDoubleTypeNormalisedX "OfxParamDoubleTypeNormalisedX"
/* The Absolute forms mean a position, which depends on the project's origin; the forms without it
   mean a length, which does not. */
#define kOfxParamDoubleTypeNormalisedXAbsolute "OfxParamDoubleTypeNormalisedXAbsolute"
#define kOfxParamDoubleTypeNormalisedXY "OfxParamDoubleTypeNormalisedXY"
#define kOfxParamDoubleTypeNormalisedXYAbsolute "OfxParamDoubleTypeNormalisedXYAbsolute"
#define kOfxParamDoubleTypeNormalisedY "OfxParamDoubleTypeNormalisedY"
#define kOfxParamDoubleTypeNormalisedYAbsolute "OfxParamDoubleTypeNormalisedYAbsolute"
#define kOfxParamDoubleTypePlain "OfxParamDoubleTypePlain"
/* A factor, where 1 leaves the size as it is. */
#define kOfxParamDoubleTypeScale "OfxParamDoubleTypeScale"
#define kOfxParamDoubleTypeTime "OfxParamDoubleTypeTime"
#define kOfxParamDoubleTypeX "OfxParamDoubleTypeX"
#define kOfxParamDoubleTypeXAbsolute "OfxParamDoubleTypeXAbsolute"
#define kOfxParamDoubleTypeXY "OfxParamDoubleTypeXY"
#define kOfxParamDoubleTypeXYAbsolute "OfxParamDoubleTypeXYAbsolute"
#define kOfxParamDoubleTypeY "OfxParamDoubleTypeY"
#define kOfxParamDoubleTypeYAbsolute "OfxParamDoubleTypeYAbsolute"

/* Modes of a string parameter */
#define kOfxParamStringIsDirectoryPath "OfxParamStringIsDirectoryPath"
#define kOfxParamStringIsFilePath "OfxParamStringIsFilePath"
#define kOfxParamStringIsLabel "OfxParamStringIsLabel"
#define kOfxParamStringIsMultiLine "OfxParamStringIsMultiLine"
#define kOfxParamStringIsRichTextFormat "OfxParamStringIsRichTextFormat"
#define kOfxParamStringIsSingleLine "OfxParamStringIsSingleLine"

/* What a change of a parameter invalidates */
#define kOfxParamInvalidateAll "OfxParamInvalidateAll"
#define kOfxParamInvalidateValueChange "OfxParamInvalidateValueChange"
/* For results that build up over time, such as a position integrated from a speed: a change at
   frame 10 also alters the frames after it. */
#define kOfxParamInvalidateValueChangeToEnd "OfxParamInvalidateValueChangeToEnd"

/* Clips and parameters that a context requires */
#define kOfxImageEffectOutputClipName "Output"
/* The name has to match exactly, as the host looks the clip up by it in the contexts that need a
   single source. */
#define kOfxImageEffectSimpleSourceClipName "Source"
#define kOfxImageEffectTransitionSourceFromClipName "SourceFrom"
#define kOfxImageEffectTransitionSourceToClipName "SourceTo"
#define kOfxImageEffectRetimerParamName "SourceTime"
