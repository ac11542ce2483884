/*
 * Builds the "Info" page and, on request, the HTML report shown in it. createInfoPage() makes the
 * widgets and keeps weak pointers to them in the node's HostParams; refreshInfoText() later writes
 * the report through them. The report is put together from small text helpers: one block for each
 * connected input, one for the output, then the cache occupancy and the capabilities. The values
 * are read from the effects when the report is made, so the text stays as it is until the next
 * refresh.
 */
#include "engine/node/params/InfoPage.h"

#include <QLocale>
#include <climits>

#include "engine/app/AppManager.h"
#include "engine/base/geometry/RectD.h"
#include "engine/base/system/MemoryInfo.h"
#include "engine/knobs/types/KnobButton.h"
#include "engine/knobs/types/KnobString.h"
#include "engine/node/NodeImplementation.h"
#include "engine/node/params/HostParamBuilder.h"

namespace Ombrix {

namespace {

constexpr char kLineBreak[] = "<br />";

QString field(const QString& name, const QString& value) {
    return "<b>" + name + "</b> <font color=#c8c8c8>" + value + "</font>";
}

QString fieldLine(const char* name, const QString& value) {
    return field(nodeText(name), value) + kLineBreak;
}

/// The translated name of an enumerator, from a list in the enumeration's order.
QString nameAt(int index, std::initializer_list<const char*> names) {
    // The cast turns a negative index into a huge one, so a single comparison catches both ends:
    // with three names, 2 gives the last, while 3 and -1 both give "unknown".
    return nodeText(static_cast<std::size_t>(index) < names.size() ? names.begin()[index] : "unknown");
}

QString yesOrNo(bool yes) {
    return nodeText(yes ? "Yes" : "No");
}

QString shortest(double value) {
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

/// A frame range bound; an effect without a bound on that side reports the int limit, shown as an infinity.
QString frameBound(double frame) {
    // The bounds are doubles, which hold the int limits exactly, so the comparison is exact too. A
    // frame of 1001 falls through both tests and prints as "1001".
    if (frame <= INT_MIN) return QStringLiteral("-inf");
    if (frame >= INT_MAX) return QStringLiteral("inf");
    return shortest(frame);
}

QString describeEdges(const QString& left, const QString& bottom, const QString& right, const QString& top) {
    return nodeText("left = %1 bottom = %2 right = %3 top = %4").arg(left, bottom, right, top);
}

QString describeLayers(EffectInstance& effect, double time) {
    PlaneList layers;
    // Input number -1 asks for the effect's own output layers, also when the effect described is
    // the one feeding an input.
    effect.getAvailableLayers(time, ViewIdx(0), -1, &layers);
    QStringList names;
    for (const ImagePlaneDesc& layer : layers) {
        names << QString::fromStdString(' ' + layer.getPlaneLabel() + '.' + layer.getChannelsLabel());
    }
    return names.join(", ");
}

// `depth` comes from the caller because it is the depth at which the described node receives or
// gives the images, whereas the other values are asked of `effect`, which may be the node
// upstream.
QString describeStream(EffectInstance& effect, ImageBitDepthEnum depth, double time) {
    QString text = fieldLine("Layers:", describeLayers(effect, time));
    text += fieldLine("BitDepth:", nameAt(depth, {"unknown", "8u", "16u", "16fp", "32fp"}));
    text += fieldLine("Alpha premultiplication:",
                      nameAt(effect.getPremult(), {"opaque", "premultiplied", "unpremultiplied"}));
    // A null format has no edges worth showing, so the line is left out rather than printed as
    // zeros.
    if (const RectI format = effect.getOutputFormat(); !format.isNull()) {
        text += fieldLine("Format (pixels):", describeEdges(QString::number(format.x1), QString::number(format.y1),
                                                            QString::number(format.x2), QString::number(format.y2)));
    }
    text += fieldLine("Pixel aspect ratio:", QString::number(effect.getAspectRatio(-1)));
    text += fieldLine("Frame rate:", nodeText("%1fps").arg(shortest(effect.getFrameRate())));

    double first = 1.;
    double last = 1.;
    effect.getFrameRange_public(effect.getHash(), &first, &last);
    text += fieldLine("Frame range:", frameBound(first) + " - " + frameBound(last));
    RectD rod;
    // Only an outright failure drops the line; another status still prints the rectangle. The
    // region is asked at full scale and for the first view.
    if (effect.getRegionOfDefinition_public(effect.getHash(), time, RenderScale(1.), ViewIdx(0), &rod) !=
        eStatusFailed) {
        text += field(nodeText("Region of Definition (at t=%1):").arg(shortest(time)),
                      describeEdges(shortest(rod.x1), shortest(rod.y1), shortest(rod.x2), shortest(rod.y2))) +
                kLineBreak;
    }
    return text;
}

QString describeCapabilities(const Node& node, const EffectInstance& effect) {
    return fieldLine("Supports tiles:", yesOrNo(node.getCurrentSupportTiles())) +
           fieldLine("Supports multiresolution:", yesOrNo(effect.supportsMultiResolution())) +
           fieldLine("Supports renderscale:",
                     nameAt(effect.supportsRenderScaleMaybe() - eSupportsMaybe, {"Maybe", "No", "Yes"})) +
           fieldLine("Supports multiple clip PARs:", yesOrNo(effect.supportsMultipleClipPARs())) +
           fieldLine("Supports multiple clip depths:", yesOrNo(effect.supportsMultipleClipDepths())) +
           fieldLine("Render thread safety:", nameAt(node.getCurrentRenderThreadSafety(),
                                                     {"Unsafe", "Safe", "Fully safe", "Fully safe frame"})) +
           field(nodeText("OpenGL Rendering Support:"),
                 nameAt(node.getCurrentOpenGLRenderSupport(), {"No", "Yes", "Yes but CPU rendering is not supported"}));
}

}  // namespace

void createInfoPage(Node& node) {
    const EffectInstancePtr effect = node.getEffectInstance();
    HostParams& params = stateOf(node).params;
    // The page gets no parent page, hence the null pointer; the parameters below are then added to
    // it in the order in which they are created.
    const KnobPagePtr page = createHostParam<KnobPage>(*effect, nullptr, {"Info", nodeText("Info")});
    const KnobStringPtr text = createHostParam<KnobString>(
        *effect, page.get(),
        {"nodeInfos",
         {},
         nodeText("Input and output informations, press Refresh to update them with current values"),
         eHostParamNotSaved | eHostParamNoRender});
    text->setAsMultiLine();
    text->setAsCustomHtmlText(true);
    params.infoPage = page;
    params.infoText = text;
    params.refreshInfo = createHostParam<KnobButton>(
        *effect, page.get(), {"refreshButton", nodeText("Refresh Info"), {}, eHostParamNoRender});
}

void refreshInfoText(Node& node) {
    std::string text;
    for (int i = 0; i < node.getNInputs(); ++i) {
        const std::string report = node.makeInfoForInput(i);
        // An unconnected input gives an empty report, and skipping it avoids a stray blank line.
        if (!report.empty()) text += report + kLineBreak;
    }
    text += node.makeInfoForInput(-1) + kLineBreak + node.makeCacheInfo() + kLineBreak;
    // The capabilities come last and end without a line break. If the text parameter is gone, the
    // finished report is simply dropped.
    setValueOf(stateOf(node).params.infoText,
               text + describeCapabilities(node, *node.getEffectInstance()).toStdString());
}

std::string Node::makeInfoForInput(int inputNb) const {
    const EffectInstancePtr effect = getEffectInstance();
    if (!effect) return {};
    // The stream of an input is the output of the effect connected to it, so that effect is
    // described. Without an effect here or a connection there, the result is empty.
    const EffectInstancePtr described = inputNb == -1 ? effect : effect->getInput(inputNb);
    if (!described) return {};
    const QString label = inputNb == -1 ? nodeText("Output") : QString::fromStdString(getInputLabel(inputNb));
    const QString heading = "<b><font color=\"orange\">" + nodeText("%1:").arg(label) + "</font></b>" + kLineBreak;
    // The bit depth is asked of this node's effect by input number, the rest of the upstream
    // effect at this node's current frame.
    return (heading + describeStream(*described, effect->getBitDepth(inputNb), _imp->currentFrame())).toStdString();
}

std::string Node::makeCacheInfo() const {
    // Both start at zero, so the sums are defined before the cache manager fills them in for this
    // node.
    std::size_t ram = 0;
    std::size_t disk = 0;
    appPTR->getMemoryStatsForCacheEntryHolder(this, &ram, &disk);
    return QStringLiteral(
               "<b><font color=\"green\">Cache occupancy:</font></b> RAM: <font color=#c8c8c8>%1</font> / Disk: "
               "<font color=#c8c8c8>%2</font>")
        .arg(printAsRAM(ram), printAsRAM(disk))
        .toStdString();
}

}  // namespace Ombrix
