/*
 * Answers whether an identifier is in one of two fixed lists, one of readers and one of writers.
 * Both queries pass their list to `isOneOf`, which compares whole identifiers and not prefixes.
 */
#include "engine/app/PluginIds.h"

#include <QByteArray>
#include <algorithm>
#include <initializer_list>

namespace Ombrix {

namespace {

// Without `ignoreCase` an identifier must match to the letter: "velkafx.openfx.readpng" is found
// only when the flag is set.
bool isOneOf(const std::string& pluginID, bool ignoreCase, std::initializer_list<const char*> ids) {
    return std::any_of(ids.begin(), ids.end(), [&](const char* id) {
        return ignoreCase ? qstricmp(pluginID.c_str(), id) == 0 : pluginID == id;
    });
}

}  // namespace

bool isBundledReader(const std::string& pluginID, bool ignoreCase) {
    return isOneOf(
        pluginID, ignoreCase,
        {kPluginIdOfxReadOIIO, kPluginIdOfxReadFFmpeg, "velkafx.openfx.ReadPFM", "quorlane.openfx.ReadPSD",
         "velkafx.openfx.ReadKrita", "quorlane.openfx.ReadSVG", "velkafx.openfx.ReadMisc", "velkafx.openfx.OpenRaster",
         "velkafx.openfx.ReadCDR", "velkafx.openfx.ReadPNG", "velkafx.openfx.ReadPDF"});
}

bool isBundledWriter(const std::string& pluginID, bool ignoreCase) {
    return isOneOf(pluginID, ignoreCase,
                   {kPluginIdOfxWriteOIIO, kPluginIdOfxWriteFFmpeg, "velkafx.openfx.WritePFM", kPluginIdOfxWritePNG});
}

}  // namespace Ombrix
