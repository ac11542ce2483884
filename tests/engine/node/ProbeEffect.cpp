/*
 * Turns a ProbeSpec into a working plug-in for tests. Registration files the spec under its Plugin
 * pointer and names one shared builder. When a node of that plug-in is made, the builder looks the
 * spec up again and gives the effect its own copy, from which the effect answers the host. A spec
 * must therefore be registered before a node can use it, and later changes to the caller's spec
 * have no effect.
 */
#include "tests/engine/node/ProbeEffect.h"

#include <map>

#include "engine/app/AppManager.h"
#include "engine/app/plugins/Plugin.h"
#include "engine/image/Image.h"
#include "engine/image/ops/Convert.h"
#include "engine/knobs/core/KnobFactory.h"
#include "engine/knobs/types/KnobTypes.h"
#include "engine/node/Node.h"
#include "engine/node/NodeMetadata.h"

namespace Ombrix::Test {

namespace {

// Entries are never removed. Registration assigns instead of inserting, so a Plugin at a reused
// address gets its new spec.
std::map<const Plugin*, ProbeSpec> specs;

EffectInstancePtr buildProbe(const NodePtr& node) {
    return std::make_shared<ProbeEffect>(node, specs.at(node->getPlugin()));
}

}  // namespace

std::string ProbeEffect::registerPlugin(ProbeSpec spec) {
    static int count = 0;
    // The counter moves only for made-up identifiers: test.probe1, then test.probe2.
    if (spec.pluginID.empty()) spec.pluginID = "test.probe" + std::to_string(++count);
    PluginDescription description;
    description.id = QString::fromStdString(spec.pluginID);
    description.label = QString::fromStdString(spec.label);
    description.grouping = QStringList{"Tests & Co"};
    description.majorVersion = spec.majorVersion;
    description.iconFilePath = QString::fromStdString(spec.iconFilePath);
    description.buildEffect = buildProbe;
    Plugin* plugin = appPTR->registerPlugin(description);
    plugin->setOpenGLRenderSupport(spec.openGL);
    specs[plugin] = spec;
    return spec.pluginID;
}

// The base class is built before the member spec, so its arguments must come from the parameter of
// the same name.
ProbeEffect::ProbeEffect(const NodePtr& node, const ProbeSpec& spec)
    : BuiltinEffect(node, {spec.pluginID, spec.label, "See http://example.org/probe for more."}), spec(spec) {}

std::shared_ptr<RotoContextI> ProbeEffect::createRotoContext() {
    return spec.shapes;
}

bool ProbeEffect::isHostChannelSelectorSupported(bool* r, bool* g, bool* b, bool* a) const {
    *r = *g = *b = true;
    *a = false;
    return spec.hostSelectors;
}

void ProbeEffect::initializeKnobs() {
    const KnobPagePtr page = createPageKnob("controls", "Controls", false);
    gain = KnobFactory::createKnob<KnobDouble>(this, "gain");
    gain->setDefaultValue(0.5);
    page->addKnob(gain);
    if (spec.addParams) spec.addParams(*this, page);
}

StatusEnum ProbeEffect::getPreferredMetadata(NodeMetadata& metadata) {
    if (spec.frameRate) metadata.setOutputFrameRate(*spec.frameRate);
    if (spec.outputDepth) metadata.setBitDepth(-1, *spec.outputDepth);
    return eStatusOK;
}

StatusEnum ProbeEffect::getRegionOfDefinition(std::uint64_t hash, double time, const RenderScale& scale, ViewIdx view,
                                              RectD* rod) {
    if (!spec.region) return BuiltinEffect::getRegionOfDefinition(hash, time, scale, view, rod);
    *rod = *spec.region;
    return eStatusOK;
}

StatusEnum ProbeEffect::render(const RenderActionArgs& args) {
    if (spec.onRender) spec.onRender();
    // Read after the hook, so a gain that the hook sets already counts in this render.
    const auto value = static_cast<float>(gain->getValue());
    for (const auto& [plane, image] : args.outputPlanes) {
        if (image->getBitDepth() != eImageBitDepthHalf) {
            image->fill(args.roi, value, value, value, 1.f);
            continue;
        }
        // A colour fill takes no half floats: written as a plug-in of that depth writes them.
        const RectI area = args.roi.intersected(image->getBounds());
        const int channels = image->getComponentsCount();
        for (int y = area.y1; y < area.y2; ++y) {
            auto* sample = reinterpret_cast<std::uint16_t*>(image->pixelAt(area.x1, y));
            for (int i = 0; i < area.width() * channels; ++i) {
                // Each row starts on a whole pixel, so with four channels samples 3, 7, 11 and so
                // on are alpha and get 1. Other layouts get the gain throughout.
                sample[i] = floatToHalf(channels == 4 && i % 4 == 3 ? 1.f : value);
            }
        }
    }
    return eStatusOK;
}

}  // namespace Ombrix::Test
