/*
 * Writes the statistics of a frame as plain text and works out the path of that report. For each
 * node writeStatsReport prints a heading, the render time and the region of definition, then calls
 * writeCapabilities for what the node supports and writeWork for what it did. The helpers append
 * to the same stream and end their own lines, so the order of the calls is the order of the text.
 */
#include "engine/output/StatsReport.h"

#include <ostream>

#include "engine/base/time/Timer.h"
#include "engine/node/Node.h"

namespace Ombrix {

namespace {

std::string duration(double seconds) {
    return Timer::printAsTime(seconds, false).toStdString();
}

const char* yesOrNo(bool value) {
    return value ? "Yes" : "No";
}

// A template, so that any rectangle with x1, y1, x2 and y2 will do, whatever its coordinate type.
template <typename Rect>
void writeRectLine(std::ostream& out, const Rect& rect) {
    out << "x1 = " << rect.x1 << " y1 = " << rect.y1 << " x2 = " << rect.x2 << " y2 = " << rect.y2 << '\n';
}

// An empty list leaves the title alone on its line.
template <typename Values>
void writeListLine(std::ostream& out, const char* title, const Values& values) {
    out << title;
    for (const auto& value : values) out << value << ' ';
    out << '\n';
}

void writeCapabilities(std::ostream& out, const NodeRenderStats& stats) {
    const NodePtr identity = stats.getInputImageIdentity();
    out << "Is Identity to Effect? " << (identity ? "Yes, to " + identity->getScriptName_mt_safe() : "No") << '\n';
    out << "Has render-scale support? " << yesOrNo(stats.isRenderScaleSupportEnabled()) << '\n';
    out << "Has tiles support? " << yesOrNo(stats.isTilesSupportEnabled()) << '\n';

    // The names bring their own spacing, so red and alpha together print as "red alpha".
    const char* const channels[] = {"red ", "green ", "blue ", "alpha"};
    out << "Channels processed: ";
    for (int i = 0; i < 4; ++i) out << (stats.getChannelsRendered()[i] ? channels[i] : "");
    const char* const premultiplications[] = {"opaque", "premultiplied", "unpremultiplied"};
    // As an unsigned number a negative value becomes very large, so the single test against 3
    // keeps the index within the table at both ends; anything outside prints as nothing.
    const unsigned premultiplication = stats.getOutputPremult();
    out << "\nOutput alpha premultiplication: " << (premultiplication < 3 ? premultiplications[premultiplication] : "")
        << '\n';
}

void writeWork(std::ostream& out, const NodeRenderStats& stats) {
    writeListLine(out, "Mipmap level(s) rendered: ", stats.getMipMapLevelsRendered());
    int misses = 0, hits = 0, downscaledHits = 0;
    stats.getCacheAccessInfos(&misses, &hits, &downscaledHits);
    out << "Nb cache hit: " << hits << "\nNb cache miss: " << misses
        << "\nNb cache hit requiring mipmap downscaling: " << downscaledHits << '\n';
    writeListLine(out, "Plane(s) rendered: ", stats.getPlanesRendered());

    const auto identities = stats.getIdentityRectangles();
    out << "Identity rectangles: " << identities.size() << '\n';
    // The label is streamed while the argument is evaluated, before the function body runs, so it
    // precedes the coordinates on the line.
    for (const auto& [rect, origin] : identities)
        writeRectLine(out << "Origin: " << origin->getScriptName_mt_safe() << ", rect: ", rect);
    out << "Rectangles rendered: " << stats.getRenderedRectangles().size() << '\n';
    for (const RectI& rect : stats.getRenderedRectangles()) writeRectLine(out, rect);
}

}  // namespace

void writeStatsReport(std::ostream& out, double wallTime, const RenderStatsMap& stats) {
    const std::string rule = std::string(31, '-') + ' ';
    out << "Time spent to render frame (wall clock time): " << duration(wallTime) << '\n';
    for (const auto& [node, nodeStats] : stats) {
        out << rule << node->getScriptName_mt_safe() << rule << '\n';
        out << "Time spent rendering: " << duration(nodeStats.getTotalTimeSpentRendering()) << '\n';
        writeRectLine(out << "Region of definition: ", nodeStats.getRoD());
        writeCapabilities(out, nodeStats);
        writeWork(out, nodeStats);
    }
}

std::string statsReportPath(std::string framePath) {
    // Either kind of slash ends the folder part. Without one the name starts at 0.
    const std::size_t separator = framePath.find_last_of("/\\");
    const std::size_t nameStart = separator == std::string::npos ? 0 : separator + 1;
    const std::size_t dot = framePath.rfind('.');
    // For "a/b.exr" the name starts at 2 and the dot is at 3, so the path is cut to "a/b". In
    // "v1.2/shot" the dot at 2 lies before the name at 5, and in "shot." nothing follows the dot:
    // both stay whole.
    if (dot != std::string::npos && dot >= nameStart && dot + 1 < framePath.size()) framePath.resize(dot);
    return framePath + "-stats.txt";
}

}  // namespace Ombrix
