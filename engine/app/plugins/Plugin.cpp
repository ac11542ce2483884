/*
 * Implements the record of one plug-in version: its effect factory, the labels made from its name
 * and version, and the orderings that the plug-in maps rely on. A built-in factory travels from
 * the description into a LibraryBinary table, from which `buildEffect` fetches it by name. The
 * version labels build on the label without suffix, which must be set beforehand.
 */
#include "engine/app/plugins/Plugin.h"

#include <algorithm>
#include <cctype>

namespace Ombrix {

namespace {

constexpr char kBuildEffectEntry[] = "BuildEffect";

// A null factory gives an empty table, so that `buildEffect` finds no entry and returns null.
std::map<std::string, LibraryBinary::Function> entryPoints(EffectBuilder buildEffect) {
    if (!buildEffect) return {};
    return {{kBuildEffectEntry, reinterpret_cast<LibraryBinary::Function>(buildEffect)}};
}

}  // namespace

// Members are initialised in the order of their declaration. `_description` must stay the first,
// since the next two read it and the parameter has been moved from by then.
Plugin::Plugin(PluginDescription description)
    : _description(std::move(description)),
      _binary(entryPoints(_description.buildEffect)),
      _renderLock(_description.needsRenderLock ? std::make_unique<std::recursive_mutex>() : nullptr) {
    if (_description.resourcesPath.isEmpty()) _description.resourcesPath = ":/Resources/";
}

EffectInstancePtr Plugin::buildEffect(const NodePtr& node) const {
    const auto [found, build] = _binary.findFunction<EffectBuilder>(kBuildEffectEntry);
    return found ? build(node) : nullptr;
}

QString Plugin::makeLabelWithoutSuffix(const QString& label) {
    // Goes by the text of the label, not by `isReader` or `isWriter`: "ReadOIIO" stays whole,
    // while "BlurCImg" becomes "Blur".
    if (label.startsWith("Read") || label.startsWith("Write")) return label;
    for (const QLatin1String suffix : {QLatin1String("OFX"), QLatin1String("CImg"), QLatin1String("OIIO")}) {
        if (label.endsWith(suffix)) return label.chopped(suffix.size());
    }
    return label;
}

QString Plugin::getLabelVersionMajorMinorEncoded() const {
    return getLabelVersionMajorEncoded() + '.' + QString::number(getMinorVersion());
}

QString Plugin::getLabelVersionMajorEncoded() const {
    return _labelWithoutSuffix + ' ' + QString::number(getMajorVersion());
}

QString Plugin::withTopGroup(const QString& label) const {
    // `value(0)` yields an empty string for a plug-in without grouping, which gives "Blur  []"
    // rather than a failed access.
    return label + "  [" + getGrouping().value(0) + ']';
}

QString Plugin::generateUserFriendlyPluginID() const {
    return withTopGroup(_labelWithoutSuffix);
}

QString Plugin::generateUserFriendlyPluginIDMajorEncoded() const {
    return withTopGroup(getLabelVersionMajorEncoded());
}

QString Plugin::getPluginShortcutGroup() const {
    return getPluginLabel() + " Viewer Interface";
}

void Plugin::getPythonModuleNameAndPath(QString* name, QString* directory) const {
    // Without a slash `lastIndexOf` returns -1, so the name starts at 0 and is the whole string.
    // For "/a/b/Glow" the slash is at 4 and the name starts at 5: "Glow" in "/a/b/".
    const int nameStart = _pythonModule.lastIndexOf('/') + 1;
    *name = _pythonModule.mid(nameStart);
    if (nameStart > 0) *directory = _pythonModule.left(nameStart);
}

OFX::Host::ImageEffect::Descriptor* Plugin::getOfxDesc(ContextEnum* context) const {
    *context = _ofxContext;
    return _ofxDescriptor;
}

void Plugin::setOfxDesc(OFX::Host::ImageEffect::Descriptor* descriptor, ContextEnum context) {
    _ofxDescriptor = descriptor;
    _ofxContext = context;
}

// Compares numbers, so 2.9 comes before 2.10. Equal versions count as duplicates, and a
// PluginVersionsOrdered set keeps only the first.
bool PluginVersionLess::operator()(const Plugin* a, const Plugin* b) const {
    return std::pair(a->getMajorVersion(), a->getMinorVersion()) <
           std::pair(b->getMajorVersion(), b->getMinorVersion());
}

bool FormatExtensionCompareCaseInsensitive::operator()(const std::string& a, const std::string& b) const {
    // `toupper` is undefined for negative values, hence the unsigned parameter. The signed result
    // gives one order whether or not the platform's `char` is signed.
    const auto upper = [](unsigned char c) { return static_cast<signed char>(std::toupper(c)); };
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [&](char x, char y) { return upper(x) < upper(y); });
}

}  // namespace Ombrix
