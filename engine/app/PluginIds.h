/*
 * Gives names to the identifier strings that the engine compares plug-ins against, and declares
 * the two queries that recognise bundled readers and writers. The strings are what identifies a
 * plug-in, so changing one stops stored projects from matching it, while renaming a constant
 * affects only the code. Each constant is a character array with its own copy in every source file
 * that includes it, so compare contents, through `std::string` for example, and never addresses.
 */
#pragma once

// The identifiers of the plug-ins that the engine knows by name. Project files store them.

#include <string>

namespace Ombrix {

// The final dot is part of the prefix, which makes it 17 characters long; `sizeof` gives 18
// because it counts the terminating null. The identifiers down to `kPluginIdWrite` all start with
// it.
constexpr char kPluginIdBuiltinPrefix[] = "velkafx.built-in.";
// The string has a capital D where the constant has none, which matters to a comparison that
// respects case.
constexpr char kPluginIdBackdrop[] = "velkafx.built-in.BackDrop";
constexpr char kPluginIdDiskCache[] = "velkafx.built-in.DiskCache";
constexpr char kPluginIdDot[] = "velkafx.built-in.Dot";
constexpr char kPluginIdGroup[] = "velkafx.built-in.Group";
constexpr char kPluginIdInput[] = "velkafx.built-in.Input";
constexpr char kPluginIdJoinViews[] = "velkafx.built-in.JoinViews";
constexpr char kPluginIdOneView[] = "velkafx.built-in.OneView";
constexpr char kPluginIdOutput[] = "velkafx.built-in.Output";
constexpr char kPluginIdPrecomp[] = "velkafx.built-in.Precomp";
constexpr char kPluginIdRead[] = "velkafx.built-in.Read";
constexpr char kPluginIdRoto[] = "velkafx.built-in.Roto";
constexpr char kPluginIdRotoPaint[] = "velkafx.built-in.RotoPaint";
constexpr char kPluginIdRotoSmear[] = "velkafx.built-in.RotoSmear";
constexpr char kPluginIdTracker[] = "velkafx.built-in.Tracker";
constexpr char kPluginIdViewer[] = "velkafx.built-in.Viewer";
constexpr char kPluginIdWrite[] = "velkafx.built-in.Write";

// The middle part is "cimg" here and "openfx" in the rest of this group, so no single prefix
// covers the group.
constexpr char kPluginIdOfxBlur[] = "kelvo.cimg.CImgBlur";
constexpr char kPluginIdOfxColorCorrect[] = "kelvo.openfx.ColorCorrectPlugin";
constexpr char kPluginIdOfxColorLookup[] = "kelvo.openfx.ColorLookupPlugin";
constexpr char kPluginIdOfxConstant[] = "kelvo.openfx.ConstantPlugin";
constexpr char kPluginIdOfxCornerPin[] = "kelvo.openfx.CornerPinPlugin";
constexpr char kPluginIdOfxFrameHold[] = "kelvo.openfx.FrameHold";
constexpr char kPluginIdOfxFrameRange[] = "kelvo.openfx.FrameRange";
constexpr char kPluginIdOfxGrade[] = "kelvo.openfx.GradePlugin";
constexpr char kPluginIdOfxIDistort[] = "kelvo.openfx.IDistort";
constexpr char kPluginIdOfxMerge[] = "kelvo.openfx.MergePlugin";
// The last part of the string cannot be derived from the constant's name, so always go through the
// constant.
constexpr char kPluginIdOfxPointTracker[] = "kelvo.openfx.ZururidER";
constexpr char kPluginIdOfxRetime[] = "kelvo.openfx.Retime";
constexpr char kPluginIdOfxRoto[] = "kelvo.openfx.RotoPlugin";
constexpr char kPluginIdOfxRunScript[] = "velkafx.openfx.RunScript";
constexpr char kPluginIdOfxShuffle[] = "kelvo.openfx.ShufflePlugin";
constexpr char kPluginIdOfxSTMap[] = "kelvo.openfx.STMap";
constexpr char kPluginIdOfxTimeDissolve[] = "kelvo.openfx.TimeDissolvePlugin";
// Unlike its neighbours, the last part starts with a lower-case letter, and an exact comparison
// needs it so.
constexpr char kPluginIdOfxTimeOffset[] = "kelvo.openfx.timeOffset";
constexpr char kPluginIdOfxTransform[] = "kelvo.openfx.TransformPlugin";

// These five also appear in the lists behind `isBundledReader` and `isBundledWriter`, so a changed
// string here changes what those accept.
constexpr char kPluginIdOfxReadFFmpeg[] = "velkafx.openfx.ReadFFmpeg";
constexpr char kPluginIdOfxReadOIIO[] = "velkafx.openfx.ReadOIIO";
constexpr char kPluginIdOfxWriteFFmpeg[] = "velkafx.openfx.WriteFFmpeg";
constexpr char kPluginIdOfxWriteOIIO[] = "velkafx.openfx.WriteOIIO";
constexpr char kPluginIdOfxWritePNG[] = "velkafx.openfx.WritePNG";

/// Whether the Read node embeds this reader. Old projects store identifiers in lower case: pass `ignoreCase` for them.
bool isBundledReader(const std::string& pluginID, bool ignoreCase);
/// Whether the Write node embeds this writer.
bool isBundledWriter(const std::string& pluginID, bool ignoreCase);

// The top levels of the plug-in menus.
constexpr char kPluginGroupChannel[] = "Channel";
constexpr char kPluginGroupColor[] = "Color";
constexpr char kPluginGroupDeep[] = "Deep";
constexpr char kPluginGroupDraw[] = "Draw";
constexpr char kPluginGroupFilter[] = "Filter";
constexpr char kPluginGroupImage[] = "Image";
constexpr char kPluginGroupKeyer[] = "Keyer";
constexpr char kPluginGroupMerge[] = "Merge";
constexpr char kPluginGroupOther[] = "Other";
constexpr char kPluginGroupTime[] = "Time";
constexpr char kPluginGroupTransform[] = "Transform";
constexpr char kPluginGroupViews[] = "Views";

}  // namespace Ombrix
